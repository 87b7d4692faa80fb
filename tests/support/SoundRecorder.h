#pragma once

#include "platform/Player.h"
#include "platform/WaveOut.h"
#include "support/ScopedServices.h"

#include <QStringList>

namespace testing_support {

// Stands in for the wave output and the player and writes every call to a log, so
// tests can check the order and arguments of sound calls.
class SoundRecorder : public platform::WaveOut, public platform::Player {
public:
    explicit SoundRecorder(QStringList* log) : log_(log) {
        services_->waveOut = this;
        services_->player = this;
    }

    quint32 waveOutGetDevCaps(quint32 device, platform::WAVEOUTCAPS& caps) override {
        if (device != platform::WAVE_MAPPER || !deviceExists)
            return 2; // no device
        caps.dwSupport = hasVolumeControl ? platform::WAVECAPS_VOLUME : 0;
        return platform::MMSYSERR_NOERROR;
    }
    quint32 waveOutGetVolume(quint32, quint32& packed) override {
        packed = deviceVolume;
        return platform::MMSYSERR_NOERROR;
    }
    quint32 waveOutSetVolume(quint32, quint32 packed) override {
        *log_ << QStringLiteral("volume %1").arg(packed, 8, 16, QLatin1Char('0'));
        deviceVolume = packed;
        return platform::MMSYSERR_NOERROR;
    }
    bool PlaySound(const QString* name, quint32 flags) override {
        if (!name)
            *log_ << QStringLiteral("stop %1").arg(flags);
        else
            *log_ << QStringLiteral("play '%1' %2").arg(*name).arg(flags, 0, 16);
        return true;
    }

    bool deviceExists = true;
    bool hasVolumeControl = true;
    quint32 deviceVolume = 0;

private:
    QStringList* log_;
    ScopedServices services_;
};

} // namespace testing_support
