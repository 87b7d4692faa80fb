#include "toolkit/DisplayLoss.h"

#include "toolkit/Application.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace toolkit {

namespace {

QtMessageHandler previousHandler = nullptr;
bool watching = false;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    // The plugin ends the program right after this message, without returning to the
    // loop. The controls live on the main thread: only there can their values be read.
    const QCoreApplication* app = QCoreApplication::instance();
    if (Application && app && QThread::currentThread() == app->thread() &&
        IsDisplayLossMessage(type, message))
        Application->DisplayLost();
}

} // namespace

bool IsDisplayLossMessage(QtMsgType type, const QString& message) {
    return type == QtWarningMsg &&
           (message.startsWith(QLatin1String("The X11 connection broke")) ||
            message.startsWith(QLatin1String("The Wayland connection broke")) ||
            message.startsWith(QLatin1String("The Wayland connection experienced a fatal error")));
}

void WatchDisplayLoss() {
    if (watching)
        return;
    watching = true;
    previousHandler = qInstallMessageHandler(OnQtMessage);
}

} // namespace toolkit
