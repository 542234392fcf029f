#pragma once
// Plain parts of the view's files: the viewpoint text, the size of a high-resolution image
// and the kind of a dropped file. No GL, no widgets.

#include "vis/ViewMath.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <string>

// Zoom, pan and the 16 rotation values, each "%f": one line, two, then four lines of four.
std::string formatViewpoint(const ViewParameters& view);
// Reads the text written by formatViewpoint strictly: exactly that layout of finite numbers
// (trailing blank lines and "\r\n" line ends aside) and a positive zoom. On success the zoom,
// pan and rotation of `view` are replaced; otherwise it is left as it was and false returned.
bool parseViewpoint(const std::string& text, ViewParameters& view);
// Reads a viewpoint file into `view` (only a regular file is opened, without waiting on a
// FIFO). False, with `view` unchanged and the reason in `failure`: "<path> is not a regular
// file", "cannot open <path>: <reason>" or "<path> is not a view point file".
bool readViewpointFile(const std::string& path, ViewParameters& view, std::string& failure);

// Images and viewpoint files are written through a temporary file beside the target, which
// replaces it only when everything was written: a failure leaves an existing file as it was.
// False, after the error line "cannot write <what> <path>: <reason>", when it failed.
// The image's format follows the file name's suffix.
bool saveImageFile(const QImage& image, const std::string& path);
// Bytes already encoded (a PNG), or the text of a viewpoint.
bool saveFileBytes(const QByteArray& bytes, const std::string& path, const char* what);

// The largest side the GL driver lets a frame buffer have here.
constexpr int kMaxImageSide = 16384;

// Size of an image of the layout box whose shorter side is n (sides cut to multiples of 8).
// A box of no usable aspect (0 x 0, not finite) gives n x n. A side beyond maxSide is brought
// down to it and the other side follows, but never below 8; so a flat row gives maxSide x 8.
// False (w = h = 0) when n is below 8.
bool highResImageSize(double minX, double maxX, double minY, double maxY, int n, int maxSide, int& w, int& h);

enum class DropKind
{
    Data,
    Viewpoint,
    ColorScheme,
    Unknown,
};

// By the file's last suffix, in any case: "er" data, "view" and "txt" viewpoints,
// "PolyColors" colour schemes.
DropKind dropKindOf(const QString& fileName);
