#include "system/Sound.h"

#include "platform/SoundService.h"
#include "platform/WaveOut.h"

#include <memory>

quint16 SavedLeftVolume = 0;
quint16 SavedRightVolume = 0;
bool SavedVolumeCaptured = false;

namespace {

using platform::SoundService;

SoundAnswer answerOf(quint32 result) {
    using namespace platform;
    if (result == MMSYSERR_NOERROR)
        return SoundAnswer::Done;
    return result == MMSYSERR_TIMEDOUT ? SoundAnswer::NoAnswer : SoundAnswer::NoDevice;
}

SoundService::Seams inPlace() {
    return {platform::CurrentWaveOut(), platform::CurrentPlayer()};
}

// Queued on the service, or run in place where there is none (before main() made it).
void post(SoundService::Work work) {
    if (SoundService* service = SoundService::Current())
        service->Post(std::move(work));
    else
        work(inPlace());
}

// Queued and waited for; false when the application ended the wait first.
bool await(SoundService::Work work) {
    if (SoundService* service = SoundService::Current())
        return service->Await(std::move(work));
    work(inPlace());
    return true;
}

quint64 askSound() {
    SoundService* service = SoundService::Current();
    return service ? service->AskSound() : 0;
}

template <typename T> struct Answered { T value{}; };

} // namespace

namespace sound {

SoundAnswer QueryVolume(platform::WaveOut& waveOut, quint16& left, quint16& right) {
    using namespace platform;
    WAVEOUTCAPS caps;
    if (const quint32 result = waveOut.waveOutGetDevCaps(WAVE_MAPPER, caps);
        result != MMSYSERR_NOERROR)
        return answerOf(result);
    if ((caps.dwSupport & WAVECAPS_VOLUME) == 0)
        return SoundAnswer::NoDevice;
    quint32 packed = 0;
    if (const quint32 result = waveOut.waveOutGetVolume(WAVE_MAPPER, packed);
        result != MMSYSERR_NOERROR)
        return answerOf(result);
    left = static_cast<quint16>(packed & 0xFFFF);
    right = static_cast<quint16>(packed >> 16);
    return SoundAnswer::Done;
}

SoundAnswer ChangeVolume(platform::WaveOut& waveOut, quint16 left, quint16 right) {
    using namespace platform;
    const quint32 packed = quint32(left & 0xFFFF) | (quint32(right & 0xFFFF) << 16);
    return answerOf(waveOut.waveOutSetVolume(WAVE_MAPPER, packed));
}

SoundAnswer QueryMute(platform::WaveOut& waveOut, bool& muted) {
    using namespace platform;
    bool found = false;
    const SoundAnswer answer = answerOf(waveOut.waveOutGetMute(WAVE_MAPPER, found));
    if (answer == SoundAnswer::Done)
        muted = found;
    return answer;
}

SoundAnswer ChangeMute(platform::WaveOut& waveOut, bool muted) {
    return answerOf(waveOut.waveOutSetMute(platform::WAVE_MAPPER, muted));
}

void WaitPlayedOut(quint64 sound, quint64 seen, platform::PlaybackState state) {
    using platform::PlaybackState;
    SoundService* service = SoundService::Current();
    if (!service)
        return;
    while ((state == PlaybackState::Starting || state == PlaybackState::Playing) &&
           service->AskedSound() == sound) {
        // The application is ending (every loop is told to): the sound is left to the
        // service's end, which stops it.
        if (!service->WaitForSoundNews(seen))
            return;
        if (service->AskedSound() != sound) // stopped or replaced by a handler meanwhile
            return;
        seen = service->SoundNews();
        auto found = std::make_shared<Answered<PlaybackState>>();
        if (!service->Await(
                [found](const SoundService::Seams& s) { found->value = s.player.State(); }))
            return;
        state = found->value;
    }
}

} // namespace sound

SoundAnswer QueryWaveVolume(quint16& left, quint16& right) {
    struct Found {
        SoundAnswer answer = SoundAnswer::NoAnswer;
        quint16 left = 0, right = 0;
    };
    auto found = std::make_shared<Found>();
    if (!await([found](const SoundService::Seams& s) {
            found->answer = sound::QueryVolume(s.waveOut, found->left, found->right);
        }))
        return SoundAnswer::NoAnswer;
    if (found->answer == SoundAnswer::Done) {
        left = found->left;
        right = found->right;
    }
    return found->answer;
}

bool GetWaveVolume(quint16& left, quint16& right) {
    return QueryWaveVolume(left, right) == SoundAnswer::Done;
}

SoundAnswer ChangeWaveVolume(quint16 left, quint16 right) {
    auto found = std::make_shared<Answered<SoundAnswer>>();
    if (!await([found, left, right](const SoundService::Seams& s) {
            found->value = sound::ChangeVolume(s.waveOut, left, right);
        }))
        return SoundAnswer::NoAnswer;
    return found->value;
}

void SetWaveVolume(quint16 left, quint16 right) {
    post([left, right](const SoundService::Seams& s) {
        sound::ChangeVolume(s.waveOut, left, right);
    });
}

SoundAnswer QueryWaveMute(bool& muted) {
    struct Found {
        SoundAnswer answer = SoundAnswer::NoAnswer;
        bool muted = false;
    };
    auto found = std::make_shared<Found>();
    if (!await([found](const SoundService::Seams& s) {
            found->answer = sound::QueryMute(s.waveOut, found->muted);
        }))
        return SoundAnswer::NoAnswer;
    if (found->answer == SoundAnswer::Done)
        muted = found->muted;
    return found->answer;
}

SoundAnswer ChangeWaveMute(bool muted) {
    auto found = std::make_shared<Answered<SoundAnswer>>();
    if (!await([found, muted](const SoundService::Seams& s) {
            found->value = sound::ChangeMute(s.waveOut, muted);
        }))
        return SoundAnswer::NoAnswer;
    return found->value;
}

void SetWaveMute(bool muted) {
    post([muted](const SoundService::Seams& s) { sound::ChangeMute(s.waveOut, muted); });
}

bool PlayLooped(const QString& name) {
    using namespace platform;
    askSound();
    post([name](const SoundService::Seams& s) { s.player.PlaySound(&name, SND_ASYNC | SND_LOOP); });
    return true;
}

bool PlayOnce(const QString& fileName) {
    using namespace platform;
    struct Started {
        bool played = false;
        PlaybackState state = PlaybackState::Lost;
    };
    SoundService* service = SoundService::Current();
    const quint64 sound = askSound();
    const quint64 seen = service ? service->SoundNews() : 0;
    auto started = std::make_shared<Started>();
    if (!await([started, fileName](const SoundService::Seams& s) {
            started->played = s.player.PlaySound(&fileName, SND_FILENAME);
            if (started->played)
                started->state = s.player.State();
        }))
        return true; // left to the program's end
    if (!started->played)
        return false;
    sound::WaitPlayedOut(sound, seen, started->state);
    return true;
}

bool PlayOnceAsync(const QString& fileName) {
    using namespace platform;
    askSound();
    post([fileName](const SoundService::Seams& s) {
        s.player.PlaySound(&fileName, SND_ASYNC | SND_FILENAME);
    });
    return true;
}

void StopPlayback() {
    askSound();
    post([](const SoundService::Seams& s) { s.player.PlaySound(nullptr, 0); });
}

platform::PlaybackState CurrentPlayback() {
    auto found = std::make_shared<Answered<platform::PlaybackState>>();
    found->value = platform::PlaybackState::Lost;
    if (!await([found](const SoundService::Seams& s) { found->value = s.player.State(); }))
        return platform::PlaybackState::Lost;
    return found->value;
}
