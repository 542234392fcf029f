#include "elements/TextFile.h"

#include "elements/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kChunk = 1 << 20;

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening

OpenResult openRegularFile(QFile& file, const std::string& path, std::string& failure)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. The type is
    // then taken from what was opened, so a name swapped meanwhile changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure = "cannot open " + path + ": " + std::strerror(errno);
        return OpenResult::CannotOpen;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        failure = path + " is not a regular file";
        return OpenResult::NotRegular;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failure = "cannot open " + path + ": " + file.errorString().toStdString();
        return OpenResult::CannotOpen;
    }
    return OpenResult::Opened;
}

// ---------------------------------------------------------------------------------------------
// Reading

LineReader::LineReader(QIODevice& device)
    : device(device)
{
    limit = static_cast<size_t>(std::clamp<long long>(g_lineLengthLimit, 1, 1LL << 40));
    // Sized from the file, so that a small file costs no large buffer; a file that cannot say
    // its size, or a large one, is read in chunks.
    constexpr qint64 kSmallest = 256;
    const qint64 left = device.isSequential() ? qint64(kChunk) : device.size() - device.pos() + 1;
    buffer.resize(static_cast<size_t>(std::clamp(left, kSmallest, qint64(kChunk))));
}

bool LineReader::fill()
{
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    // A line longer than the buffer makes it grow, up to what the longest allowed line needs.
    if (end == buffer.size())
        buffer.resize(std::min(buffer.size() * 2, limit + 2));
    qint64 got = device.read(buffer.data() + end, static_cast<qint64>(buffer.size() - end));
    if (got < 0) {
        readError = true;
        atEnd = true;
        return false;
    }
    if (got == 0) {
        atEnd = true;
        return false;
    }
    end += static_cast<size_t>(got);
    return true;
}

bool LineReader::next(std::string_view& line)
{
    if (failed())
        return false;
    for (;;) {
        const char* start = buffer.data() + begin;
        const void* newline = std::memchr(start, '\n', end - begin);
        if (newline || (atEnd && begin < end)) {
            size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : end - begin;
            begin += newline ? length + 1 : length;
            if (length > 0 && start[length - 1] == '\r')
                --length;
            ++lines;
            if (length > limit) {
                tooLong = true;
                return false;
            }
            line = std::string_view(start, length);
            if (lines == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
                line.remove_prefix(3);
            return true;
        }
        if (atEnd)
            return false;
        // What is there of this line already cannot end within the limit: "\r\n" aside.
        if (end - begin > limit + 1) {
            ++lines;
            tooLong = true;
            return false;
        }
        fill();
    }
}

std::string LineReader::failure() const
{
    if (tooLong)
        return "line " + std::to_string(lines) + " is longer than " + std::to_string(limit) + " bytes";
    if (readError)
        return device.errorString().toStdString();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Writing

SafeFileWriter::SafeFileWriter(const std::string& path)
    : file(QString::fromUtf8(path.data(), static_cast<int>(path.size())))
    , path(path)
{
}

SafeFileWriter::~SafeFileWriter()
{
    // An uncommitted temporary is discarded; the target stays as it was.
    if (file.isOpen())
        file.cancelWriting();
}

void SafeFileWriter::failWithFileError()
{
    // Taken at once: closing and discarding the temporary later put other texts in its place.
    if (!failed)
        reason = file.errorString().toStdString();
    failed = true;
}

void SafeFileWriter::fail(const std::string& why)
{
    if (!failed)
        reason = why;
    failed = true;
}

bool SafeFileWriter::write(const char* data, qint64 size)
{
    // A write that stops short (a full disk, a file size limit) sets no error: the rest is
    // written again, and that write fails with the system's reason.
    while (!failed && size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0) {
            failWithFileError();
            break;
        }
        data += written;
        size -= written;
    }
    return !failed;
}

bool SafeFileWriter::open()
{
    // The temporary would take the place of a device or a FIFO, not write to it.
    struct stat info;
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        fail("not a regular file");
        return false;
    }
    // Unbuffered: a write that fails must fail in write(), where it is seen. A buffered tail
    // is written by the close inside commit(), and QSaveFile does not notice a failure there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        failWithFileError();
        return false;
    }
    // The replacement takes the replaced file's mode. QSaveFile gives it the permissions the
    // process has on that file instead, so a read-only file saved by root came back writable.
    // Where the file system keeps no modes this changes nothing, and the save goes on.
    if (exists && S_ISREG(info.st_mode))
        ::fchmod(file.handle(), info.st_mode & 0777);
    return !failed;
}

bool SafeFileWriter::commit()
{
    if (!failed && !file.flush())
        failWithFileError();
    if (failed) {
        if (file.isOpen()) {
            file.cancelWriting();
            file.commit();
        }
        return false;
    }
    if (!file.commit()) {
        failWithFileError();
        return false;
    }
    return true;
}

std::string SafeFileWriter::errorString() const
{
    return failed ? reason : file.errorString().toStdString();
}

void SafeTextWriter::flush()
{
    if (!pending.empty())
        write(pending.data(), static_cast<qint64>(pending.size()));
    pending.clear();
}

void SafeTextWriter::flushIfLarge()
{
    if (pending.size() >= kChunk)
        flush();
}

bool SafeTextWriter::commit()
{
    flush();
    return SafeFileWriter::commit();
}
