#pragma once
// Shows the user manual, read from "../README.md" (relative to the working directory) each
// time the dialog is built. A file that looks like HTML is shown formatted, anything else as
// plain text.

#include <QDialog>

namespace Ui {
class HelpDialog;
}

class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HelpDialog(QWidget* parent = nullptr);
    ~HelpDialog() override;

    Ui::HelpDialog* form;
};
