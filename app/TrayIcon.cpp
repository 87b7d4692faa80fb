#include "app/Unit1.h"

#include <QEvent>

// Filled in with the notification-area icon.

void TForm1::AddTrayIcon() {}

void TForm1::RemoveTrayIcon() {}

void TForm1::HandleTrayMessage(quint32) {}

void TForm1::HandleSysCommand(quint32) {}

void TForm1::Button3Click() {}

void TForm1::N2Click() {}

void TForm1::changeEvent(QEvent* event) {
    TForm::changeEvent(event);
}
