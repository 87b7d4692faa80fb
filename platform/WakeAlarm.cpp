#include "platform/WakeAlarm.h"

#include "platform/Log.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <utility>

namespace platform {

namespace {
#ifndef DAWNLING_WAKE_HELPER_FROM_BIN
#define DAWNLING_WAKE_HELPER_FROM_BIN "../libexec/dawnling-wake"
#endif

bool isProgramFile(const QString& path) {
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}
} // namespace

QString WakeHelperPath() {
    const QString& chosen = CurrentServices().wakeHelper;
    if (!chosen.isEmpty())
        return isProgramFile(chosen) ? chosen : QString();
    // Never from PATH or the environment: beside the program itself (a build folder), or
    // where the installation puts it relative to the program (/usr/bin/dawnling finds
    // /usr/libexec/dawnling-wake).
    const QDir folder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absoluteDir();
    for (const QString& place :
         {QStringLiteral("dawnling-wake"), QStringLiteral(DAWNLING_WAKE_HELPER_FROM_BIN)}) {
        const QString path = QDir::cleanPath(folder.absoluteFilePath(place));
        if (isProgramFile(path))
            return path;
    }
    return {};
}

WakeAlarm::WakeAlarm(QObject* parent) : QObject(parent) {}

WakeAlarm::~WakeAlarm() {
    // Every helper still running, also one whose pipe was closed a moment ago, ends on its
    // closed pipe at once; its QProcess would kill it otherwise.
    for (QProcess* helper : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        helper->disconnect(this);
        helper->closeWriteChannel();
        helper->waitForFinished(500);
    }
}

void WakeAlarm::Set(const std::optional<QDateTime>& moment) {
    const qint64 seconds = moment && moment->isValid() ? moment->toSecsSinceEpoch() : -1;
    if (seconds == moment_)
        return;
    moment_ = seconds;
    QProcess* previous = std::exchange(helper_, nullptr);
    if (seconds >= 0 && !unavailable_)
        start(seconds);
    // The new wake is set before the old one ends: no moment without one.
    if (previous)
        finish(previous);
}

void WakeAlarm::start(qint64 seconds) {
    const QString program = WakeHelperPath();
    if (program.isEmpty()) {
        cannotWake(QStringLiteral("its helper dawnling-wake is not installed"));
        return;
    }
    auto* helper = new QProcess(this);
    // Nothing of this program's environment reaches it.
    helper->setProcessEnvironment(QProcessEnvironment());
    helper->setProcessChannelMode(QProcess::SeparateChannels);
    helper->setStandardErrorFile(QProcess::nullDevice());
    connect(helper, &QProcess::readyReadStandardOutput, this, [this, helper] { replied(helper); });
    connect(helper, &QProcess::errorOccurred, this, [this, helper](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            cannotWake(QStringLiteral("its helper %1 cannot be started: %2")
                           .arg(helper->program(), helper->errorString()));
            if (helper_ == helper)
                helper_ = nullptr;
            helper->deleteLater();
        }
    });
    connect(helper, &QProcess::finished, this, [this, helper](int exitCode) {
        replied(helper);
        qCDebug(lcAlarm, "the wake helper ended (exit status %d)", exitCode);
        if (helper_ == helper)
            helper_ = nullptr;
        helper->deleteLater();
    });
    helper->start(program, {});
    helper->write(QByteArray::number(seconds) + '\n');
    helper_ = helper;
}

void WakeAlarm::finish(QProcess* helper) {
    helper->closeWriteChannel();
}

void WakeAlarm::replied(QProcess* helper) {
    while (helper->canReadLine()) {
        const QString line = QString::fromUtf8(helper->readLine()).trimmed();
        if (line.startsWith(QLatin1String("armed "))) {
            const QString rest = line.mid(6);
            const qint64 at = rest.section(QLatin1Char(' '), 0, 0).toLongLong();
            qCDebug(lcAlarm, "the machine is set to wake at %s",
                    qPrintable(QDateTime::fromSecsSinceEpoch(at).toString(Qt::ISODate)));
            if (rest.contains(QLatin1String("without a wake clock")) && !noWakeClockSaid_) {
                noWakeClockSaid_ = true;
                qCInfo(lcAlarm, "the machine will not wake from suspend for the alarm: it has "
                                "no real-time clock that can wake it");
            }
        } else if (line.startsWith(QLatin1String("unavailable "))) {
            cannotWake(line.mid(12) == QLatin1String("no CAP_WAKE_ALARM")
                           ? QStringLiteral("its helper %1 lacks the capability cap_wake_alarm")
                                 .arg(helper->program())
                           : line.mid(12));
        } else if (line.startsWith(QLatin1String("refused "))) {
            qCWarning(lcAlarm, "the wake helper refused the wake moment: %s",
                      qPrintable(line.mid(8)));
        }
    }
}

void WakeAlarm::cannotWake(const QString& why) {
    if (unavailable_)
        return;
    unavailable_ = true;
    qCInfo(lcAlarm, "the machine will not wake from suspend for the alarm: %s", qPrintable(why));
}

} // namespace platform
