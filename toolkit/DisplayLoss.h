#pragma once

#include <QString>
#include <QtGlobal>

namespace toolkit {

// Whether a message of Qt's is its platform plugin's last word before it ends the
// program because the connection to the display broke: exit(1) after "The X11
// connection broke", _exit(1) after "The Wayland connection broke".
bool IsDisplayLossMessage(QtMsgType type, const QString& message);

// Watches Qt's messages for that last word and then runs the application's
// DisplayLost on the main thread, before Qt's exit (or _exit); installed once per
// process.
void WatchDisplayLoss();

} // namespace toolkit
