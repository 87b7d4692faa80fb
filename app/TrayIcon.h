#pragma once

#include <QIcon>
#include <QString>
#include <QtGlobal>

class QWidget;

// The notification-icon record, kept for the main window's whole life.
struct NotifyIconData {
    quint32 cbSize = 0;
    QWidget* hWnd = nullptr;
    quint32 uID = 0;
    quint32 uFlags = 0;
    quint32 uCallbackMessage = 0;
    QIcon hIcon;
    QString szTip;
};

constexpr quint32 TrayCallbackMessage = 0x047B;
constexpr quint32 WM_LBUTTONDBLCLK = 0x0203;
constexpr quint32 WM_RBUTTONDOWN = 0x0204;
constexpr quint32 SC_MINIMIZE = 0xF020;
