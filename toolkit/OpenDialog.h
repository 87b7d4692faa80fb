#pragma once

#include <QString>

class QWidget;

namespace toolkit {

// The open-file dialog, modal to its owner window. Filter uses the "Description|pattern"
// form.
class TOpenDialog {
public:
    explicit TOpenDialog(QWidget* owner = nullptr) : owner_(owner) {}

    QString Filter;
    QString FileName; // the file last chosen; the dialog opens with it

    // Shows the dialog; true when the user confirmed a file, whose full path is then
    // in FileName.
    bool Execute();

private:
    QWidget* owner_;
};

} // namespace toolkit
