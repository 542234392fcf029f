#pragma once
// Helpers of the file tests.

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"
#include "io/ERDataFile.h"

#include <QDir>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace kova::test {

// The header of a two-dimensional, comma-delimited file with colours.
inline const std::string kHead2D = "Kova Relationship Data 2D\nComma Delimiter\nRelationship Colors Saved\n";

inline std::unique_ptr<ERData> readData(const std::string& path)
{
    return std::unique_ptr<ERData>(readERDataFile(path));
}

// A relationship read back from a saved file: the same label and members, each colour
// channel cut down to whole 255ths, alpha 0.5.
inline void expectRelationshipAsWritten(const Relationship* is, const Relationship* was)
{
    EXPECT_EQ(is->label, was->label);
    EXPECT_EQ(indicesOfElements(is->entityList()), indicesOfElements(was->entityList()));
    const ColorRGBA w = was->getColor();
    const ColorRGBA c = is->getColor();
    EXPECT_EQ(c.r, std::trunc(w.r * 255) / 255);
    EXPECT_EQ(c.g, std::trunc(w.g * 255) / 255);
    EXPECT_EQ(c.b, std::trunc(w.b * 255) / 255);
    EXPECT_EQ(c.a, 0.5) << "alpha is not written";
}

// The names in a folder, sorted.
inline QStringList folderEntries(const std::string& folder)
{
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// While alive, no file of this process can grow beyond the given size: a write past it fails
// as on a full disk (the signal such a write raises is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace kova::test
