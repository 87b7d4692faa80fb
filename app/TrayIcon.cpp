#include "app/Unit1.h"

#include "platform/Window.h"
#include "toolkit/Dispatch.h"

#include <QApplication>
#include <QEvent>
#include <QWindowStateChangeEvent>

namespace {

const QString kMinimizeCaption = QStringLiteral("Свернуть");
const QString kRestoreCaption = QStringLiteral("Развернуть");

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
    // Hosts that draw an icon's menu themselves show this one.
    platform::SetNotifyIconMenu(this, TrayIconData.uID, PopupMenu1);
}

void TForm1::RemoveTrayIcon() {
    TrayIconData.cbSize = 88;
    TrayIconData.hWnd = this;
    TrayIconData.uID = 1;
    platform::Shell_NotifyIcon(platform::NIM_DELETE, TrayIconData);
}

// The main window carries the program's taskbar entry itself, so hiding it takes the
// program off the taskbar and leaves only the icon. Where no notification area shows the
// icon, nothing could bring a hidden window back: it is minimised to the taskbar instead.
void TForm1::HideSequence() {
    focusBeforeHide_ = focusWidget();
    platform::ShowWindow(this, platform::SystemTrayAvailable() ? platform::SW_HIDE
                                                               : platform::SW_MINIMIZE);
    N2->SetCaption(kRestoreCaption);
}

void TForm1::RestoreSequence() {
    platform::ShowWindow(this, platform::SW_RESTORE);
    RestoreFocus();
    N2->SetCaption(kMinimizeCaption);
}

// Hiding and activating again would otherwise leave the focus wherever the toolkit puts
// it when the window comes back.
void TForm1::RestoreFocus() {
    QWidget* control = focusBeforeHide_;
    focusBeforeHide_ = nullptr;
    if (control && control->isEnabled() && control->isVisibleTo(this))
        control->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm1::TrayCallback(quint32 uCallbackMessage, quint32 lParam) {
    if (uCallbackMessage == TrayCallbackMessage)
        HandleTrayMessage(lParam);
}

// A window hidden into a notification area that has gone (the panel quit or crashed) could
// not be brought back but by another start: it goes to the taskbar, minimised, as where
// there never was an area. One that went to the taskbar for want of an area goes into the
// area that comes.
void TForm1::TrayAreaChange() {
    if (N2->Caption() != kRestoreCaption)
        return;
    if (!platform::SystemTrayAvailable()) {
        if (isHidden())
            platform::ShowWindow(this, platform::SW_MINIMIZE);
    } else if (isVisible() && isMinimized()) {
        platform::ShowWindow(this, platform::SW_HIDE);
    }
}

void TForm1::HandleTrayMessage(quint32 lParam) {
    if (lParam == WM_LBUTTONDBLCLK) {
        RestoreSequence();
    } else if (lParam == WM_RBUTTONDOWN) {
        const QPoint cursor = platform::GetCursorPos();
        platform::SetForegroundWindow(this);
        PopupMenu1->Popup(cursor);
    }
}

void TForm1::HandleSysCommand(quint32 wParam) {
    if (wParam == SC_MINIMIZE)
        HideSequence(); // the window never stays minimised where a notification area is
}

void TForm1::RestoreFromAnotherStart(const QString& activationToken) {
    platform::UseActivationToken(activationToken);
    RestoreSequence();
}

void TForm1::Button3Click() {
    HideSequence();
}

void TForm1::N2Click() {
    if (N2->Caption() == kRestoreCaption)
        RestoreSequence();
    else
        HideSequence();
}

void TForm1::changeEvent(QEvent* event) {
    TForm::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        // Every minimise (title bar, window menu, taskbar) is the minimise command. The
        // state change arrives from inside Qt's handling of the window manager's WM_STATE
        // change (QXcbWindow::handlePropertyNotifyEvent, Qt 6.4): the hide waits until
        // that handling is over rather than unmapping the window in the middle of it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized())
                    toolkit::Dispatch([this] { HandleSysCommand(SC_MINIMIZE); });
            },
            Qt::QueuedConnection);
        return;
    }
    // Back from the taskbar, where the window went for want of a notification area.
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && isVisible() &&
        N2->Caption() == kRestoreCaption) {
        toolkit::Dispatch([this] {
            RestoreFocus();
            N2->SetCaption(kMinimizeCaption);
        });
    }
}
