#include "toolkit/Form.h"

#include "toolkit/Application.h"

#include <QCloseEvent>

namespace toolkit {

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

void TForm::Close() {
    if (Application && Application->MainForm() == this)
        Application->Terminate(); // the window stays on screen until the loop ends
    else
        hide();
}

void TForm::Show() {
    // Also a form the window manager minimised comes back, as a restore brings it back.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm::closeEvent(QCloseEvent* event) {
    // Close box, Alt+F4, the window menu and the taskbar all arrive here.
    event->ignore();
    Close();
}

} // namespace toolkit
