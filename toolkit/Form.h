#pragma once

#include "toolkit/Event.h"

#include <QWidget>

namespace toolkit {

// A top-level window. The application runs OnCreate once the form is built and
// OnDestroy at shutdown while its controls still exist.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // The main window's Close ends the program at the loop's next turn; any other
    // form is hidden.
    void Close();
    // Shows the form un-minimised, on top and active, whatever its state was.
    void Show();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace toolkit
