#pragma once

#include <QLoggingCategory>

// The program's journal: standard error, which the desktop session hands to the journal.
// Info and above are on by default; debug lines are turned on with QT_LOGGING_RULES, e.g.
// QT_LOGGING_RULES="dawnling.*.debug=true".
namespace platform {
Q_DECLARE_LOGGING_CATEGORY(lcSound)     // dawnling.sound: outputs, levels, streams, retries
Q_DECLARE_LOGGING_CATEGORY(lcAlarm)     // dawnling.alarm: arming, firing, its outcome
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // dawnling.settings: sleeper.ini read and saved
Q_DECLARE_LOGGING_CATEGORY(lcAutostart) // dawnling.autostart: the session's autostart entry
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)   // dawnling.desktop: tray, notifications, display
} // namespace platform
