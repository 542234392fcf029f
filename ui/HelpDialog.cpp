/*
 * Builds the manual dialog and fills it from a file once, at construction.
 */
#include "ui/HelpDialog.h"

#include "elements/Log.h"
#include "ui_HelpDialog.h"

#include <QFile>
#include <QTextStream>

namespace {
const char* const kManualPath = "../README.md";
}

HelpDialog::HelpDialog(QWidget* parent)
    : QDialog(parent), form(new Ui::HelpDialog)
{
    form->setupUi(this);
    QFile file(kManualPath);
    // Without the file the dialog still opens, empty, after reporting the path.
    if (!file.open(QIODevice::ReadOnly)) {
        printError("Could not open the user manual %s", kManualPath);
        return;
    }
    QTextStream stream(&file);
    form->textEdit->setText(stream.readAll());
    file.close();
}

HelpDialog::~HelpDialog()
{
    delete form;
}
