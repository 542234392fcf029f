/*
 * Moves a view's camera parameters and images between memory and files. formatViewpoint and
 * parseViewpoint are a round trip over six text lines, and readViewpointFile puts a bounded read
 * in front of parseViewpoint. Both save functions go through writeSafely, which reports a failed
 * commit with one error line. highResImageSize derives the pixel size of an off-screen render from
 * the layout box, and dropKindOf sorts a dropped file by its suffix.
 */
#include "vis/ViewFiles.h"

#include "elements/Log.h"
#include "elements/NumberParse.h"
#include "elements/TextFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

std::string formatViewpoint(const ViewParameters& view)
{
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "%f\n%f %f\n", view.zoom, view.panX, view.panY);
    text += line;
    for (int row = 0; row < 4; ++row) {
        // The rotation is written in flat index order, four values a line, and parseViewpoint
        // reads it back in the same order, whatever the matrix's major order.
        const float* r = view.rotation + 4 * row;
        std::snprintf(line, sizeof line, "%f %f %f %f\n", r[0], r[1], r[2], r[3]);
        text += line;
    }
    return text;
}

bool parseViewpoint(const std::string& text, ViewParameters& view)
{
    QStringList lines = QString::fromStdString(text).split('\n');
    // Lines may end in "\r\n", as a file saved on Windows has them.
    for (QString& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    // Trailing blank lines go, so a final newline, which split leaves as an empty last element, is
    // not counted as a seventh line; a blank line elsewhere makes the count or field checks fail.
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    // Fields expected on each line: zoom, then panX and panY, then four rotation rows, 1 + 2 + 4 *
    // 4 = 19 values in all.
    static const int expected[6] = {1, 2, 4, 4, 4, 4};
    if (lines.size() != 6)
        return false;
    std::vector<float> values;
    for (int i = 0; i < 6; ++i) {
        // Only spaces separate fields; several spaces in a row count as one.
        const QStringList fields = lines[i].split(' ', Qt::SkipEmptyParts);
        if (fields.size() != expected[i])
            return false;
        for (const QString& field : fields) {
            const QByteArray bytes = field.toUtf8();
            std::size_t used = 0;
            const std::optional<float> v = parseFloatPrefix(std::string_view(bytes.constData(), bytes.size()), &used);
            // used must cover the whole field, so "1.5x" fails, and a value that is not finite is
            // refused too.
            if (!v || used != std::size_t(bytes.size()) || !std::isfinite(*v))
                return false;
            values.push_back(*v);
        }
    }
    if (!(values[0] > 0.0f))
        return false;
    // Nothing is written into view until all 19 values have passed, so a failure leaves it
    // untouched.
    view.zoom = values[0];
    view.panX = values[1];
    view.panY = values[2];
    for (int k = 0; k < 16; ++k)
        view.rotation[k] = values[3 + k];
    return true;
}

bool readViewpointFile(const std::string& path, ViewParameters& view, std::string& failure)
{
    QFile file;
    if (openRegularFile(file, path, failure) != OpenResult::Opened)
        return false;
    // A viewpoint is a few hundred bytes; anything much larger is not one.
    constexpr qint64 kLargest = 64 * 1024;
    // Reading one byte past the limit tells a file of exactly 64 KiB from a longer one without
    // reading the rest.
    const QByteArray bytes = file.read(kLargest + 1);
    if (bytes.size() > kLargest || !parseViewpoint(bytes.toStdString(), view)) {
        failure = path + " is not a view point file";
        return false;
    }
    return true;
}

namespace {

// Runs write on an open writer and commits; one error line on failure.
template <typename Write>
bool writeSafely(const std::string& path, const char* what, Write write)
{
    SafeFileWriter file(path);
    if (file.open())
        write(file);
    if (!file.commit()) {
        printError("cannot write %s %s: %s", what, path.c_str(), file.errorString().c_str());
        return false;
    }
    return true;
}

} // namespace

bool saveImageFile(const QImage& image, const std::string& path)
{
    // The lower-cased suffix names the writer's format: "shot.PNG" asks for "png".
    const QByteArray format =
        QFileInfo(QString::fromUtf8(path.data(), int(path.size()))).suffix().toLower().toLatin1();
    // Encoded in memory first: the file then only takes bytes, and a failing write keeps
    // the system's reason.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Encoding runs before the file is opened; a failure is handed to the writer with fail instead
    // of returning early, so it is reported through writeSafely's single error line.
    const bool encoded = !image.isNull() && writer.write(image);
    return writeSafely(path, "the image", [&](SafeFileWriter& file) {
        if (!encoded)
            file.fail(image.isNull() ? "no image" : writer.errorString().toStdString());
        else
            file.write(bytes.constData(), bytes.size());
    });
}

bool saveFileBytes(const QByteArray& bytes, const std::string& path, const char* what)
{
    return writeSafely(path, what, [&](SafeFileWriter& file) { file.write(bytes.constData(), bytes.size()); });
}

bool highResImageSize(double minX, double maxX, double minY, double maxY, int n, int maxSide, int& w, int& h)
{
    w = h = 0;
    // n is capped first, so an n above maxSide starts at maxSide; below 8 not even one 8-pixel
    // block fits.
    n = std::min(n, maxSide);
    if (n < 8)
        return false;
    const double boxW = maxX - minX;
    const double boxH = maxY - minY;
    double width = n;
    double height = n;
    // A flat row or column (one side 0) is the limit of a near-flat one: as long as allowed and
    // as thin as allowed. A box of no usable aspect stays square.
    if (std::isfinite(boxW) && std::isfinite(boxH) && boxW >= 0.0 && boxH >= 0.0 && boxW + boxH > 0.0) {
        // A 300 x 100 box with n 1000 gives 3000 x 1000; with maxSide 2000 that becomes 2000 x
        // 666.67, cut to 2000 x 664.
        if (boxW > boxH)
            width = boxH > 0.0 ? n * (boxW / boxH) : HUGE_VAL;
        else if (boxH > boxW)
            height = boxW > 0.0 ? n * (boxH / boxW) : HUGE_VAL;
    }
    // The longer side within the limit, the other in proportion.
    if (width > maxSide) {
        // An infinite width from a flat box makes the other side 0 here, which the max with 8
        // below raises to 8.
        height = std::isfinite(width) ? height * maxSide / width : 0.0;
        width = maxSide;
    }
    if (height > maxSide) {
        width = std::isfinite(height) ? width * maxSide / height : 0.0;
        height = maxSide;
    }
    // Each side is rounded down to a multiple of 8 and never goes below 8.
    w = std::max(8, int(width) - int(width) % 8);
    h = std::max(8, int(height) - int(height) % 8);
    return true;
}

DropKind dropKindOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    // suffix() is the part after the last dot, so "a.tar.er" is data and "a.er.bak" is Unknown.
    if (suffix.compare("er", Qt::CaseInsensitive) == 0)
        return DropKind::Data;
    if (suffix.compare("view", Qt::CaseInsensitive) == 0 || suffix.compare("txt", Qt::CaseInsensitive) == 0)
        return DropKind::Viewpoint;
    if (suffix.compare("PolyColors", Qt::CaseInsensitive) == 0)
        return DropKind::ColorScheme;
    return DropKind::Unknown;
}
