#pragma once

#include "platform/Player.h"
#include "platform/WaveOut.h"
#include "support/ScopedServices.h"

#include <QStringList>

#include <functional>

namespace testing_support {

// Stands in for the wave output and the player and writes every call that changes
// something to a log, so tests can check the order and arguments of sound calls. The
// calls the program makes away from the window run in place, in order.
class SoundRecorder : public platform::WaveOut, public platform::Player {
public:
    explicit SoundRecorder(QStringList* log) : log_(log) {
        services_->waveOut = this;
        services_->player = this;
        services_->soundWorker = [](const std::function<void()>& work,
                                    const std::function<void()>& done) {
            work();
            done();
        };
    }

    quint32 waveOutGetDevCaps(quint32 device, platform::WAVEOUTCAPS& caps) override {
        if (answer != platform::MMSYSERR_NOERROR)
            return answer;
        if (device != platform::WAVE_MAPPER || !deviceExists)
            return 2; // no device
        caps.dwSupport = hasVolumeControl ? platform::WAVECAPS_VOLUME : 0;
        return platform::MMSYSERR_NOERROR;
    }
    quint32 waveOutGetVolume(quint32, quint32& packed) override {
        if (answer != platform::MMSYSERR_NOERROR)
            return answer;
        packed = deviceVolume;
        return platform::MMSYSERR_NOERROR;
    }
    quint32 waveOutSetVolume(quint32, quint32 packed) override {
        *log_ << QStringLiteral("volume %1").arg(packed, 8, 16, QLatin1Char('0')) + suffix();
        if (answer == platform::MMSYSERR_NOERROR && deviceExists)
            deviceVolume = packed;
        return answer;
    }
    quint32 waveOutGetMute(quint32, bool& muted) override {
        if (answer != platform::MMSYSERR_NOERROR)
            return answer;
        muted = deviceMuted;
        return platform::MMSYSERR_NOERROR;
    }
    quint32 waveOutSetMute(quint32, bool muted) override {
        *log_ << QStringLiteral("mute %1").arg(muted ? 1 : 0) + suffix();
        if (answer == platform::MMSYSERR_NOERROR)
            deviceMuted = muted;
        return answer;
    }
    bool PlaySound(const QString* name, quint32 flags) override {
        if (!name) {
            *log_ << QStringLiteral("stop %1").arg(flags);
            state = platform::PlaybackState::Silent;
            return true;
        }
        *log_ << QStringLiteral("play '%1' %2").arg(*name).arg(flags, 0, 16) +
                     (playStarts ? QString() : QStringLiteral(" (no answer)"));
        if (!playStarts) {
            state = platform::PlaybackState::Lost;
            return false;
        }
        const bool waited = (flags & (platform::SND_ASYNC | platform::SND_LOOP)) == 0;
        state = waited ? platform::PlaybackState::Finished : platform::PlaybackState::Playing;
        return true;
    }
    platform::PlaybackState State() override { return state; }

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

private:
    QString suffix() const {
        if (answer == platform::MMSYSERR_NOERROR)
            return {};
        return answer == platform::MMSYSERR_TIMEDOUT ? QStringLiteral(" (no answer)")
                                                     : QStringLiteral(" (no device)");
    }

    QStringList* log_;
    ScopedServices services_;
};

} // namespace testing_support
