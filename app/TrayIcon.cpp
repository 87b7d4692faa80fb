#include "app/Unit1.h"

#include "platform/Window.h"
#include "toolkit/Dispatch.h"

#include <QApplication>
#include <QEvent>

namespace {

const QString kMinimizeCaption = QStringLiteral("Свернуть");
const QString kRestoreCaption = QStringLiteral("Развернуть");

// The main window carries the program's taskbar entry itself, so hiding it takes the
// program off the taskbar and leaves only the icon.
void hideSequence(TForm1& form) {
    form.hide();
    form.N2->SetCaption(kRestoreCaption);
}

void restoreSequence(TForm1& form) {
    form.showNormal(); // also brings a minimised window back
    form.raise();
    form.activateWindow();
    form.N2->SetCaption(kMinimizeCaption);
}

} // namespace

void TForm1::AddTrayIcon() {
    TrayIconData.cbSize = 88;
    TrayIconData.hWnd = this;
    TrayIconData.uID = 1;
    TrayIconData.uFlags = platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
    TrayIconData.uCallbackMessage = TrayCallbackMessage;
    TrayIconData.hIcon = QApplication::windowIcon();
    TrayIconData.szTip = QStringLiteral("Рассветник :)");
    platform::Shell_NotifyIcon(platform::NIM_ADD, TrayIconData);
}

void TForm1::RemoveTrayIcon() {
    TrayIconData.cbSize = 88;
    TrayIconData.hWnd = this;
    TrayIconData.uID = 1;
    platform::Shell_NotifyIcon(platform::NIM_DELETE, TrayIconData);
}

void TForm1::TrayCallback(quint32 uCallbackMessage, quint32 lParam) {
    if (uCallbackMessage == TrayCallbackMessage)
        HandleTrayMessage(lParam);
}

void TForm1::HandleTrayMessage(quint32 lParam) {
    if (lParam == WM_LBUTTONDBLCLK) {
        restoreSequence(*this);
    } else if (lParam == WM_RBUTTONDOWN) {
        const QPoint cursor = platform::GetCursorPos();
        platform::SetForegroundWindow(this);
        PopupMenu1->Popup(cursor);
    }
}

void TForm1::HandleSysCommand(quint32 wParam) {
    if (wParam != SC_MINIMIZE)
        return;
    hideSequence(*this);
    // Hidden instead of minimised: it must come back as a normal window.
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

void TForm1::Button3Click() {
    hideSequence(*this);
}

void TForm1::N2Click() {
    if (N2->Caption() == kRestoreCaption)
        restoreSequence(*this);
    else
        hideSequence(*this);
}

void TForm1::changeEvent(QEvent* event) {
    TForm::changeEvent(event);
    // Every minimise (title bar, window menu, taskbar) hides into the tray instead.
    // Hiding from inside the state change confuses some window managers, so it runs
    // once this event is done.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized())
                    toolkit::Dispatch([this] { HandleSysCommand(SC_MINIMIZE); });
            },
            Qt::QueuedConnection);
    }
}
