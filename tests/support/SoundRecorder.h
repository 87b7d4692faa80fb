#pragma once

#include "platform/Player.h"
#include "platform/SoundService.h"
#include "platform/WaveOut.h"
#include "support/ScopedServices.h"
#include "support/SoundQueue.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testing_support {

// Stands in for the wave output and the player and writes every call that changes
// something to a log, so tests can check the order and arguments of sound calls. The
// calls reach it on the sound service's worker, in the order they were asked; a call made
// anywhere else is logged as such. With settling (the default) each job the window asks
// for is waited for at once, and its answer handed back, as if it ran in place; without
// it the test waits for the queue itself with Drain().
class SoundRecorder : public platform::WaveOut, public platform::Player {
public:
    enum class Settle { EachJob, Manual };

    explicit SoundRecorder(QStringList* log, Settle settle = Settle::EachJob)
        : log_(log), settling_(settle == Settle::EachJob) {
        services_->waveOut = this;
        services_->player = this;
        service().SetSettling(settling_);
    }
    ~SoundRecorder() override {
        // No job may reach this double once it is gone.
        Drain();
        service().SetSettling(false);
    }
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Waits until every job asked so far has reached the server and its answer has been
    // handed back.
    static bool Drain() { return DrainSound(); }
    static platform::SoundService& service() { return *platform::SoundService::Current(); }

    // A server that stops answering: every call waits on the worker until Release (or,
    // so a test never hangs, for 20 s, when the call is logged as held too long).
    void Hold() {
        std::lock_guard lock(holdMutex_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(holdMutex_);
            held_ = false;
        }
        holdChanged_.notify_all();
    }
    // Waits (bounded) until a call is waiting on the hold; true when one is.
    bool WaitUntilStalled() {
        std::unique_lock lock(holdMutex_);
        return holdChanged_.wait_for(lock, std::chrono::seconds(20),
                                     [this] { return waiting_ > 0; });
    }

    quint32 waveOutGetDevCaps(quint32 device, platform::WAVEOUTCAPS& caps) override {
        gate();
        if (answer != platform::MMSYSERR_NOERROR)
            return answer;
        if (device != platform::WAVE_MAPPER || !deviceExists)
            return 2; // no device
        caps.dwSupport = hasVolumeControl ? platform::WAVECAPS_VOLUME : 0;
        return platform::MMSYSERR_NOERROR;
    }
    quint32 waveOutGetVolume(quint32, quint32& packed) override {
        gate();
        if (answer != platform::MMSYSERR_NOERROR)
            return answer;
        packed = deviceVolume;
        return platform::MMSYSERR_NOERROR;
    }
    quint32 waveOutSetVolume(quint32, quint32 packed) override {
        gate();
        write(QStringLiteral("volume %1").arg(packed, 8, 16, QLatin1Char('0')) + suffix());
        if (answer == platform::MMSYSERR_NOERROR && deviceExists)
            deviceVolume = packed;
        return answer;
    }
    quint32 waveOutGetMute(quint32, bool& muted) override {
        gate();
        if (answer != platform::MMSYSERR_NOERROR)
            return answer;
        muted = deviceMuted;
        return platform::MMSYSERR_NOERROR;
    }
    quint32 waveOutSetMute(quint32, bool muted) override {
        gate();
        write(QStringLiteral("mute %1").arg(muted ? 1 : 0) + suffix());
        if (answer == platform::MMSYSERR_NOERROR)
            deviceMuted = muted;
        return answer;
    }
    bool PlaySound(const QString* name, quint32 flags) override {
        gate();
        if (!name) {
            write(QStringLiteral("stop %1").arg(flags));
            state = platform::PlaybackState::Silent;
            return true;
        }
        write(QStringLiteral("play '%1' %2").arg(*name).arg(flags, 0, 16) +
              (playStarts ? QString() : QStringLiteral(" (no answer)")));
        if (!playStarts) {
            state = platform::PlaybackState::Lost;
            return false;
        }
        const bool waited = (flags & (platform::SND_ASYNC | platform::SND_LOOP)) == 0;
        state = waited ? platform::PlaybackState::Finished : platform::PlaybackState::Playing;
        return true;
    }
    platform::PlaybackState State() override {
        gate();
        ++stateAsked;
        return state;
    }
    // What became of the sound changes, and the player says so, as the real one does.
    void SetState(platform::PlaybackState now) {
        state = now;
        Tell();
    }
    // The player tells of a change (its sound lost, ended or moved to another output).
    // With settling, what the news brings is run at once; without it the news waits for
    // the window's events.
    void Tell() {
        service().PlayerChanged();
        if (settling_)
            Drain();
    }

    // What the wave-output calls come to: MMSYSERR_TIMEDOUT for a server that does not
    // answer in time, MMSYSERR_NODRIVER for none at all.
    quint32 answer = platform::MMSYSERR_NOERROR;
    bool deviceExists = true;
    bool hasVolumeControl = true;
    quint32 deviceVolume = 0;
    bool deviceMuted = false;
    // Whether a play request starts; what became of the last one.
    bool playStarts = true;
    platform::PlaybackState state = platform::PlaybackState::Silent;
    // How often the state has been asked for.
    std::atomic<int> stateAsked{0};

private:
    void gate() {
        std::unique_lock lock(holdMutex_);
        if (!held_)
            return;
        ++waiting_;
        holdChanged_.notify_all();
        const bool released =
            holdChanged_.wait_for(lock, std::chrono::seconds(20), [this] { return !held_; });
        --waiting_;
        if (!released)
            *log_ << QStringLiteral("(held too long)");
    }
    void write(const QString& line) {
        *log_ << line + (service().OnWorker() ? QString() : QStringLiteral(" (not on the worker)"));
    }
    QString suffix() const {
        if (answer == platform::MMSYSERR_NOERROR)
            return {};
        return answer == platform::MMSYSERR_TIMEDOUT ? QStringLiteral(" (no answer)")
                                                     : QStringLiteral(" (no device)");
    }

    QStringList* log_;
    const bool settling_;
    std::mutex holdMutex_;
    std::condition_variable holdChanged_;
    bool held_ = false;
    int waiting_ = 0;
    ScopedServices services_;
};

} // namespace testing_support
