#pragma once

#include "platform/NotifyIcon.h"

#include <QtGlobal>

using platform::NotifyIconData;

// The message the icon's callbacks arrive with (WM_USER + 123).
constexpr quint32 TrayCallbackMessage = 0x047B;
constexpr quint32 WM_LBUTTONDBLCLK = platform::WM_LBUTTONDBLCLK;
constexpr quint32 WM_RBUTTONDOWN = platform::WM_RBUTTONDOWN;
constexpr quint32 SC_MINIMIZE = 0xF020;
