#pragma once
// Every modal question the program asks goes through one prompt. The program answers with
// Qt's dialogs; tests install a scripted prompt. An unanswered question means Cancel.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

class Prompt
{
public:
    virtual ~Prompt() = default;

    // Warning box with Ok and Cancel; false only when the answer is Cancel.
    virtual bool confirm(const QString& title, const QString& text, QWidget* parent = nullptr) = 0;
    virtual std::optional<int> getInt(QWidget* parent, const QString& title, const QString& label,
                                      int value, int min, int max, int step = 1) = 0;
    virtual std::optional<double> getDouble(QWidget* parent, const QString& title, const QString& label,
                                            double value, double min, double max, int decimals) = 0;
    virtual std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label,
                                           const QString& text = QString()) = 0;
    virtual std::optional<QString> getMultiLineText(QWidget* parent, const QString& title,
                                                    const QString& label, const QString& text = QString()) = 0;
    // File and folder choosers; nullopt when cancelled or nothing was chosen.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                                const QString& filter) = 0;
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                                const QString& filter) = 0;
    // Several files; by default the one file openFileName gives.
    virtual std::optional<QStringList> openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                                     const QString& filter);
    virtual std::optional<QString> existingDirectory(QWidget* parent, const QString& caption,
                                                     const QString& dir) = 0;
};

// Qt's own dialogs. Without a QApplication there is nobody to ask: every answer is Cancel.
class QtPrompt : public Prompt
{
public:
    bool confirm(const QString& title, const QString& text, QWidget* parent = nullptr) override;
    std::optional<int> getInt(QWidget* parent, const QString& title, const QString& label, int value, int min,
                              int max, int step = 1) override;
    std::optional<double> getDouble(QWidget* parent, const QString& title, const QString& label, double value,
                                    double min, double max, int decimals) override;
    std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& text = QString()) override;
    std::optional<QString> getMultiLineText(QWidget* parent, const QString& title, const QString& label,
                                            const QString& text = QString()) override;
    std::optional<QString> openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) override;
    std::optional<QString> saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) override;
    std::optional<QStringList> openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                             const QString& filter) override;
    std::optional<QString> existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
};

// Installs a prompt (not owned); null restores the Qt prompt.
void installPrompt(Prompt* prompt);
Prompt& prompt();
