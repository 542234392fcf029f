#pragma once
// A prompt for benchmarks that drive the window: it answers the Open command with one file and
// any other question with Cancel.

#include "elements/Prompt.h"

#include <QString>
#include <optional>

namespace kova::bench {

class FilePrompt : public Prompt
{
public:
    bool confirm(const QString&, const QString&, QWidget*) override { return false; }
    std::optional<int> getInt(QWidget*, const QString&, const QString&, int, int, int, int) override { return {}; }
    std::optional<double> getDouble(QWidget*, const QString&, const QString&, double, double, double, int) override
    {
        return {};
    }
    std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> getMultiLineText(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    std::optional<QString> openFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return file;
    }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    std::optional<QString> existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }

    QString file;
};

} // namespace kova::bench
