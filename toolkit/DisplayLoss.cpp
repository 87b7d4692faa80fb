#include "toolkit/DisplayLoss.h"

#include "toolkit/Application.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <cstdio>
#include <memory>

namespace toolkit {

namespace {

QtMessageHandler previousHandler = nullptr;
bool watching = false;

// How long the thread that met the broken connection waits for the main thread's save.
constexpr int kSaveWaitMs = 5000;

// Runs DisplayLost on the main thread, where the controls live. Qt's Wayland plugin
// meets the broken connection on its event thread and calls _exit(1) as soon as the
// message is out: that thread waits here for the save, but not for ever, should the main
// thread itself be waiting for it (the save replaces the file whole or not at all).
void SaveOnMainThread(QCoreApplication* app) {
    if (QThread::currentThread() == app->thread()) {
        if (Application)
            Application->DisplayLost();
        return;
    }
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        app,
        [done] {
            if (Application)
                Application->DisplayLost();
            done->release();
        },
        Qt::QueuedConnection);
    done->tryAcquire(1, kSaveWaitMs);
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    // The plugin ends the program right after this message, without returning to the
    // loop (X11 from the main thread, Wayland from its event thread).
    if (QCoreApplication* app = QCoreApplication::instance();
        app && IsDisplayLossMessage(type, message))
        SaveOnMainThread(app);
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
