/*
 * Routes every modal question through one global Prompt. It starts as the file's QtPrompt, and
 * installPrompt can swap it for another. Each QtPrompt method first checks for a QApplication and
 * answers nullopt or false without one. Otherwise it opens the matching Qt dialog, and a rejected
 * dialog or an empty file choice becomes nullopt. The base openFileNames falls back to a single
 * openFileName, so other prompts need not implement it.
 */
#include "elements/Prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// Lives for the whole program, so installPrompt(nullptr) always has a prompt to restore.
QtPrompt g_qtPrompt;
// Kept non-null by installPrompt, because prompt() dereferences it without a check.
Prompt* g_prompt = &g_qtPrompt;

bool haveGui()
{
    // A console QCoreApplication, or no application at all, fails the cast, so no dialog is ever
    // shown there.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

std::optional<QString> nonEmpty(const QString& s)
{
    // Qt's file dialogs return an empty string when cancelled, so empty is treated as no answer.
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

} // namespace

void installPrompt(Prompt* p)
{
    g_prompt = p ? p : &g_qtPrompt;
}

Prompt& prompt()
{
    return *g_prompt;
}

bool QtPrompt::confirm(const QString& title, const QString& text, QWidget* parent)
{
    // Without a GUI the question counts as cancelled, so callers skip the action they warned
    // about.
    if (!haveGui())
        return false;
    // Any result other than Cancel counts as agreement.
    return QMessageBox::warning(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton)
        != QMessageBox::Cancel;
}

std::optional<int> QtPrompt::getInt(QWidget* parent, const QString& title, const QString& label, int value,
                                    int min, int max, int step)
{
    if (!haveGui())
        return std::nullopt;
    bool ok = false;
    int v = QInputDialog::getInt(parent, title, label, value, min, max, step, &ok);
    // ok is false when the user cancels, and the value Qt returns then is discarded.
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<double> QtPrompt::getDouble(QWidget* parent, const QString& title, const QString& label,
                                          double value, double min, double max, int decimals)
{
    if (!haveGui())
        return std::nullopt;
    bool ok = false;
    double v = QInputDialog::getDouble(parent, title, label, value, min, max, decimals, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<QString> QtPrompt::getText(QWidget* parent, const QString& title, const QString& label,
                                         const QString& text)
{
    if (!haveGui())
        return std::nullopt;
    bool ok = false;
    QString v = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    return ok ? std::optional<QString>(v) : std::nullopt;
}

std::optional<QString> QtPrompt::getMultiLineText(QWidget* parent, const QString& title, const QString& label,
                                                  const QString& text)
{
    if (!haveGui())
        return std::nullopt;
    bool ok = false;
    QString v = QInputDialog::getMultiLineText(parent, title, label, text, &ok);
    return ok ? std::optional<QString>(v) : std::nullopt;
}

std::optional<QString> QtPrompt::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                              const QString& filter)
{
    if (!haveGui())
        return std::nullopt;
    return nonEmpty(QFileDialog::getOpenFileName(parent, caption, dir, filter));
}

std::optional<QString> QtPrompt::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                              const QString& filter)
{
    if (!haveGui())
        return std::nullopt;
    return nonEmpty(QFileDialog::getSaveFileName(parent, caption, dir, filter));
}

std::optional<QStringList> Prompt::openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                                 const QString& filter)
{
    std::optional<QString> one = openFileName(parent, caption, dir, filter);
    if (!one)
        return std::nullopt;
    // The single chosen file becomes a one-element list.
    return QStringList{*one};
}

std::optional<QStringList> QtPrompt::openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                                   const QString& filter)
{
    if (!haveGui())
        return std::nullopt;
    const QStringList files = QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    // An empty list is how the dialog reports a cancel.
    if (files.isEmpty())
        return std::nullopt;
    return files;
}

std::optional<QString> QtPrompt::existingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    if (!haveGui())
        return std::nullopt;
    return nonEmpty(QFileDialog::getExistingDirectory(parent, caption, dir));
}
