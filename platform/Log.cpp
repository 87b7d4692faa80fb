#include "platform/Log.h"

namespace platform {
Q_LOGGING_CATEGORY(lcSound, "dawnling.sound", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAlarm, "dawnling.alarm", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "dawnling.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAutostart, "dawnling.autostart", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "dawnling.desktop", QtInfoMsg)
} // namespace platform
