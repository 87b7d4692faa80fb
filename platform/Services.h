#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace platform {

class Clock;
class Player;
class WaveOut;
struct NotifyIconData;

// Every point where the program meets the world outside it, in one object. An empty
// member means the real thing; a test puts its own double in for the length of a scope
// (tests/support/ScopedServices.h) and the real one is back when the scope ends.
struct Services {
    // The wall clock and the timers.
    Clock* clock = nullptr;
    // The default output's volume, and playback on it (PulseAudio).
    WaveOut* waveOut = nullptr;
    Player* player = nullptr;
    // Hands an address to the desktop's handler for its scheme.
    std::function<void(const QString& address)> shell;
    // The alarm's message box; returns when it is dismissed.
    std::function<void(const QString& text, const QString& caption)> messageBox;
    // The error box; returns when it is dismissed.
    std::function<void(const QString& caption, const QString& text)> errorBox;
    // The open-file dialog: gets the name it opens with, returns the chosen path or
    // nothing for cancel.
    std::function<std::optional<QString>(const QString& initialFileName)> openFileDialog;
    // The short warning sound of a refused key.
    std::function<void()> beep;

    // The machine-wide folder of "sleeper.ini" (/var/lib/dawnling).
    QString profileFolder;
    // The machine-wide autostart folder (the first of $XDG_CONFIG_DIRS, plus /autostart).
    QString autostartFolder;
    // The user's own autostart folder ($XDG_CONFIG_HOME, default ~/.config, plus
    // /autostart), which takes the entry where the machine-wide one may not be written.
    QString userAutostartFolder;
    // The data folders searched for the freedesktop sound theme.
    std::optional<QStringList> soundThemeDirs;

    // The atomic writer: names (without folder) it tries for its temporary file, and a
    // hook that runs once the temporary file is complete, just before it replaces the
    // target.
    std::function<QString()> temporaryNames;
    std::function<void(const QString& temporaryPath)> beforeReplace;
    // Sees every call of the notification-icon stand-in before it acts.
    std::function<void(quint32 message, const NotifyIconData& data)> notifyIconObserver;
    // Whether a notification area is there to show the icon.
    std::function<bool()> systemTrayAvailable;
    // The system bus of the login manager: unset for the machine's, an address for another,
    // empty for none.
    std::optional<QString> systemBus;
    // The helper that wakes the machine from suspend (dawnling-wake); empty for the one
    // beside the program or the installed one.
    QString wakeHelper;
    // The folder of the session's own files (the running copy's socket): $XDG_RUNTIME_DIR.
    QString runtimeFolder;
};

// The program's one services object.
Services& CurrentServices();

} // namespace platform
