#pragma once
// Reading and writing the user's text files: only regular files are opened for reading (a
// FIFO or a device would block or never end), lines are read as bytes up to a length limit,
// and a writer replaces its target only when everything was written.

#include <QFile>
#include <QSaveFile>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class OpenResult
{
    Opened,
    // Missing or not readable.
    CannotOpen,
    // A folder, FIFO, socket or device.
    NotRegular,
};

// Opens path read-only when it is a regular file. Opening does not block, also on a FIFO
// without a writer, and the test is made on the file that was opened, not on the name.
// Otherwise failure says why: "<path> is not a regular file" or "cannot open <path>: <reason>".
OpenResult openRegularFile(QFile& file, const std::string& path, std::string& failure);

// Reads a device line by line. A line is handed out without its end ("\n" or "\r\n") as a
// view that stays valid until the next call. A UTF-8 byte-order mark at the start is dropped.
// A line longer than g_lineLengthLimit bytes ends the reading as a failure, so that no input
// makes the buffer grow beyond about twice that.
class LineReader
{
public:
    explicit LineReader(QIODevice& device);

    // False at the end of the data or after a failure (see failed()).
    bool next(std::string_view& line);
    bool failed() const { return readError || tooLong; }
    // The failure is a line beyond the limit, numbered by lineNumber().
    bool lineTooLong() const { return tooLong; }
    // Why the reading failed: the line that was too long, or the device's reason.
    std::string failure() const;
    // Number of the line handed out last, from 1.
    long long lineNumber() const { return lines; }

private:
    bool fill();

    QIODevice& device;
    std::vector<char> buffer;
    size_t begin = 0;
    size_t end = 0;
    size_t limit = 0;
    long long lines = 0;
    bool atEnd = false;
    bool readError = false;
    bool tooLong = false;
};

// Writes a file through a temporary file beside the target, which replaces the target only
// when every write and the close succeeded: a failure leaves an existing file as it was. Only
// a regular file is replaced (a device or a FIFO in its place is refused), and the reason of
// the first failure is kept as the system gave it.
class SafeFileWriter
{
public:
    explicit SafeFileWriter(const std::string& path);
    virtual ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    bool open();
    // Writes all the bytes, once open() succeeded; false after a failure.
    bool write(const char* data, qint64 size);
    // What was to be written could not be made, for this reason: the target will not be
    // replaced.
    void fail(const std::string& why);
    // Replaces the target; false when anything failed since open().
    virtual bool commit();
    // The reason of the first failure.
    std::string errorString() const;

protected:
    // Takes the file's own error as the reason.
    void failWithFileError();
    bool hasFailed() const { return failed; }

private:
    QSaveFile file;
    std::string path;
    std::string reason;
    bool failed = false;
};

// Collects text and writes it through a SafeFileWriter.
class SafeTextWriter : public SafeFileWriter
{
public:
    using SafeFileWriter::SafeFileWriter;

    // Text to write; hand it over with flushIfLarge() now and then.
    std::string& text() { return pending; }
    void flushIfLarge();
    // Writes the rest and replaces the target; false when anything failed since open().
    bool commit() override;

private:
    void flush();

    std::string pending;
};
