#include "support/PulseServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace testing_support {

namespace {

constexpr const char* kClientVariables[] = {"PULSE_SERVER", "PULSE_COOKIE", "PULSE_CLIENTCONFIG",
                                            "PULSE_SINK", "PULSE_SOURCE"};

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Runs a command to its end; its standard output, or nullopt when it fails.
std::optional<QString> run(const QString& program, const QStringList& arguments,
                           QString* errors = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The helpers die with this process, even when it is killed before its clean-up.
void dieWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

ScopedPulseAddress::ScopedPulseAddress(const QString& address, const QString& folder) {
    for (const char* name : kClientVariables)
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                      ? std::optional<QByteArray>(qgetenv(name))
                                      : std::nullopt);
    const QString config = folder + QStringLiteral("/client.conf");
    writeFile(config, "autospawn = no\n");
    qunsetenv("PULSE_SINK");
    qunsetenv("PULSE_SOURCE");
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(config));
    qputenv("PULSE_COOKIE", QFile::encodeName(folder + QStringLiteral("/cookie")));
    qputenv("PULSE_SERVER", address.toLocal8Bit());
}

ScopedPulseAddress::~ScopedPulseAddress() {
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

NoPulseServer::NoPulseServer() {
    // A socket file left behind by a server that is gone: connecting is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(dir_.path() + QStringLiteral("/dead"));
    if (fd >= 0 && std::size_t(path.size()) < sizeof(address.sun_path)) {
        std::copy(path.begin(), path.end(), address.sun_path);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    if (fd >= 0)
        ::close(fd);
    scope_ = std::make_unique<ScopedPulseAddress>(Address(), dir_.path());
}

QString NoPulseServer::Address() const {
    return QStringLiteral("unix:") + dir_.path() + QStringLiteral("/dead");
}

PulseServer::PulseServer(int channels) : channels_(channels) {}

PulseServer::~PulseServer() {
    Stop();
}

QString PulseServer::SocketPath() const {
    return dir_.path() + QStringLiteral("/run/pulse/native");
}

QString PulseServer::Address() const {
    return QStringLiteral("unix:") + SocketPath();
}

bool PulseServer::Running() const {
    return process_.state() == QProcess::Running;
}

bool PulseServer::Start() {
    if (Running())
        return true;
    error_.clear();
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QString run = dir_.path() + QStringLiteral("/run");
    const QString home = dir_.path() + QStringLiteral("/home");
    QDir().mkpath(run + QStringLiteral("/pulse"));
    QDir().mkpath(home);
    QFile::setPermissions(run,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Only what the server needs of this process's environment: no display, no
    // session bus, no client settings, and a home and runtime folder of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
          "XDG_DATA_HOME", "PULSE_SERVER", "PULSE_COOKIE", "PULSE_CLIENTCONFIG", "PULSE_SINK",
          "PULSE_SOURCE", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_CONFIG_PATH"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent"));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(dir_.path());
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardOutputFile(dir_.path() + QStringLiteral("/server.out"));
    process_.setStandardErrorFile(dir_.path() + QStringLiteral("/server.log"));

    QString sink = QStringLiteral("module-null-sink sink_name=%1").arg(QLatin1String(kSink));
    if (channels_ == 1)
        sink += QStringLiteral(" channels=1 channel_map=mono");
    else if (channels_ != 2)
        sink += QStringLiteral(" channels=%1").arg(channels_);
    // Root is refused only for --system; a user server runs with a warning.
    dieWithParent(process_);
    process_.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                    QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=stderr"),
                    QStringLiteral("--load=") + sink,
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                        SocketPath()});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("pulseaudio did not start: ") + process_.errorString();
        return false;
    }
    scope_ = std::make_unique<ScopedPulseAddress>(Address(), dir_.path());

    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (!Running())
            break;
        if (QFileInfo::exists(SocketPath()) && Pactl({QStringLiteral("info")})) {
            dieWithParent(keeper_);
            keeper_.start(QStringLiteral("parec"),
                          {QStringLiteral("-d"), QLatin1String(kMonitor),
                           QStringLiteral("--latency-msec=20"), QStringLiteral("--raw"),
                           QStringLiteral("/dev/null")});
            if (keeper_.waitForStarted(5000))
                return true;
            error_ = QStringLiteral("parec did not start: ") + keeper_.errorString();
            break;
        }
        QThread::msleep(20);
    }
    QFile log(dir_.path() + QStringLiteral("/server.log"));
    if (error_.isEmpty())
        error_ = QStringLiteral("pulseaudio did not answer");
    if (log.open(QIODevice::ReadOnly))
        error_ += QStringLiteral(": ") + QString::fromLocal8Bit(log.readAll());
    Stop();
    return false;
}

void PulseServer::Stop() {
    Resume();
    if (keeper_.state() != QProcess::NotRunning) {
        keeper_.kill();
        keeper_.waitForFinished(5000);
    }
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    scope_.reset();
}

void PulseServer::Pause() {
    if (Running() && !paused_) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP);
        paused_ = true;
    }
}

void PulseServer::Resume() {
    if (!paused_)
        return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
    paused_ = false;
    // Until it has worked through the connections that queued up meanwhile (its
    // listening queue is short), new ones are refused.
    QElapsedTimer timer;
    timer.start();
    while (Running() && timer.elapsed() < 5000 && !Pactl({QStringLiteral("info")}))
        QThread::msleep(10);
}

std::optional<QString> PulseServer::Pactl(const QStringList& arguments) const {
    return run(QStringLiteral("pactl"),
               QStringList{QStringLiteral("--server=") + Address()} + arguments);
}

std::vector<quint32> PulseServer::SinkVolumes() const {
    // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ..."
    const std::optional<QString> out =
        Pactl({QStringLiteral("get-sink-volume"), QLatin1String(kSink)});
    std::vector<quint32> volumes;
    if (!out)
        return volumes;
    const QString firstLine = out->section(QLatin1Char('\n'), 0, 0);
    static const QRegularExpression value(QStringLiteral(":\\s*(\\d+)\\s*/"));
    for (auto it = value.globalMatch(firstLine); it.hasNext();)
        volumes.push_back(it.next().captured(1).toUInt());
    return volumes;
}

bool PulseServer::SetSinkVolumes(const std::vector<quint32>& volumes) const {
    QStringList arguments{QStringLiteral("set-sink-volume"), QLatin1String(kSink)};
    for (quint32 v : volumes)
        arguments << QString::number(v);
    return Pactl(arguments).has_value();
}

MonitorRecorder::MonitorRecorder(QString path) : path_(std::move(path)) {}

MonitorRecorder::~MonitorRecorder() {
    Stop();
}

bool MonitorRecorder::Start(int leadMs) {
    dieWithParent(process_);
    process_.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QLatin1String(PulseServer::kMonitor),
                    QStringLiteral("--latency-msec=20"), QStringLiteral("--file-format=wav"),
                    path_});
    if (!process_.waitForStarted(5000))
        return false;
    // The null sink wakes up to a new recorder only at its next turn, up to its full
    // latency later: wait for the first samples (past the 44-byte header), then a
    // little more, so the sink runs in real time before anything plays.
    QElapsedTimer timer;
    timer.start();
    while (QFileInfo(path_).size() <= 44) {
        if (timer.elapsed() > 5000 || process_.state() != QProcess::Running)
            return false;
        QThread::msleep(10);
    }
    QThread::msleep(static_cast<unsigned long>(leadMs));
    return process_.state() == QProcess::Running;
}

bool MonitorRecorder::Stop() {
    if (process_.state() == QProcess::NotRunning)
        return false;
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
        return false;
    }
    return process_.exitStatus() == QProcess::NormalExit;
}

std::optional<SoxStat> MeasureWav(const QString& path, double start, double length) {
    QStringList arguments{path, QStringLiteral("-n")};
    if (start > 0 || length >= 0) {
        arguments << QStringLiteral("trim") << QString::number(start, 'f', 3);
        if (length >= 0)
            arguments << QString::number(length, 'f', 3);
    }
    arguments << QStringLiteral("stat");
    QString report;
    if (!run(QStringLiteral("sox"), arguments, &report))
        return std::nullopt;
    const auto field = [&report](const char* name) -> std::optional<double> {
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s*(\\S+)"));
        const auto match = re.match(report);
        bool ok = false;
        const double value = match.hasMatch() ? match.captured(1).toDouble(&ok) : 0.0;
        return ok ? std::optional<double>(value) : std::nullopt;
    };
    const auto seconds = field("Length \\(seconds\\)");
    const auto rms = field("RMS\\s+amplitude");
    if (!seconds || !rms)
        return std::nullopt;
    return SoxStat{*seconds, *rms, field("Rough\\s+frequency").value_or(0)};
}

} // namespace testing_support
