#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

// Points this process's libpulse (and every child it starts) at one server address
// for a scope, then puts the previous settings back. Nothing of the user's own
// PulseAudio setup is read: the client configuration turns autospawn off and the
// cookie lives in the given folder.
class ScopedPulseAddress {
public:
    ScopedPulseAddress(const QString& address, const QString& folder);
    ~ScopedPulseAddress();
    ScopedPulseAddress(const ScopedPulseAddress&) = delete;
    ScopedPulseAddress& operator=(const ScopedPulseAddress&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// No sound server at all: libpulse is pointed at a dead socket (a socket file that
// nobody listens on), so every sound call fails at once. For tests that must never
// reach a real server.
class NoPulseServer {
public:
    NoPulseServer();
    QString Address() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<ScopedPulseAddress> scope_;
};

// A private PulseAudio server with one null sink named "nul", in a temporary folder of
// its own (runtime folder, home, socket, cookie) and without a display or session bus,
// so no other server on the machine is touched. While it runs, this process's
// libpulse connects to it: the sound layer connects again when the address changes, so
// the address set here is the one used from then on. A silent low-latency recorder
// keeps the null sink running in real time, as a sound card would (left alone, a
// null sink renders up to two seconds ahead and wakes late for a new recorder).
class PulseServer {
public:
    static constexpr char kSink[] = "nul";
    static constexpr char kMonitor[] = "nul.monitor";

    // channels: the null sink's channel count (2: front-left, front-right; 1: mono).
    explicit PulseServer(int channels = 2);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server and waits until it answers. False with Error() on failure.
    bool Start();
    // Ends the server (resuming it first if paused) and restores the address.
    void Stop();
    bool Running() const;
    QString Error() const { return error_; }

    QString Address() const;    // unix:<socket>
    QString SocketPath() const; // the server's native socket
    QString Folder() const { return dir_.path(); }

    // SIGSTOP / SIGCONT: a server that hangs. Resume returns once it answers again.
    void Pause();
    void Resume();

    // pactl against this server: its standard output, or nullopt when it fails.
    std::optional<QString> Pactl(const QStringList& arguments) const;
    // The sink's per-channel volumes as PulseAudio values (65536 = 100 %).
    std::vector<quint32> SinkVolumes() const;
    bool SetSinkVolumes(const std::vector<quint32>& volumes) const;

private:
    int channels_;
    QTemporaryDir dir_;
    QProcess process_;
    QProcess keeper_;
    bool paused_ = false;
    QString error_;
    std::unique_ptr<ScopedPulseAddress> scope_;
};

// Records the monitor of a PulseServer's sink into a WAV file with parec. A
// low-latency recorder is also what makes the null sink play in real time, so it is
// started before the sound.
class MonitorRecorder {
public:
    explicit MonitorRecorder(QString path);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Starts parec, waits until it records, then leadMs more for the sink to settle.
    bool Start(int leadMs = 200);
    // SIGINT, so parec finishes the WAV file.
    bool Stop();
    QString Path() const { return path_; }

private:
    QString path_;
    QProcess process_;
};

// `sox FILE -n [trim START LENGTH] stat`.
struct SoxStat {
    double seconds = 0;
    double rms = 0;
    double roughFrequency = 0;
};
std::optional<SoxStat> MeasureWav(const QString& path, double start = 0, double length = -1);

} // namespace testing_support
