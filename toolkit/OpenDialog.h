#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace toolkit {

// The modal open-file dialog. Filter uses the "Description|pattern" form.
class TOpenDialog {
public:
    explicit TOpenDialog(QWidget* owner = nullptr) : owner_(owner) {}

    QString Filter;
    QString FileName; // the file last chosen; the dialog opens with it

    // Shows the dialog; true when the user confirmed a file, whose full path is then
    // in FileName.
    bool Execute();

    // Test seam: answers in place of the real dialog. It gets the name the dialog
    // would open with and returns the chosen path, or nothing for cancel.
    using Answer = std::function<std::optional<QString>(const QString& initialFileName)>;
    static void SetAnswer(Answer answer);

private:
    QWidget* owner_;
};

} // namespace toolkit
