#include "system/SoundKeeper.h"

#include "platform/Log.h"
#include "platform/SoundService.h"
#include "platform/WaveOut.h"

#include <utility>

namespace {

using platform::lcSound;
using platform::PlaybackState;
using platform::SoundService;

// How often what the server could not give is asked for again.
constexpr int kRetryMs = 1000;
// A capture still missing after this many tries is asked for less often: a machine
// may have no sound server at all.
constexpr int kEagerCaptureTries = 30;
constexpr int kPatientRetryMs = 5000;

// Queued on the service; done comes back on the window's thread while receiver lives.
// Without a service (before main() made it) both run in place.
void post(SoundService::Work work, QObject* receiver, std::function<void()> done) {
    if (SoundService* service = SoundService::Current()) {
        service->Post(std::move(work), receiver, std::move(done));
        return;
    }
    work({platform::CurrentWaveOut(), platform::CurrentPlayer()});
    if (done)
        done();
}

} // namespace

void VolumeCapture::logCapture(SoundAnswer answer, quint16 left, quint16 right) {
    if (answer == SoundAnswer::Done) {
        qCInfo(lcSound).noquote()
            << QStringLiteral("start-up levels found: %1/%2, levelled to %1, after %3 retries")
                   .arg(left)
                   .arg(right)
                   .arg(tries_);
        return;
    }
    // Said once at the first try, then at debug level for every retry.
    const bool first = tries_ == 0;
    if (answer == SoundAnswer::NoAnswer) {
        if (first)
            qCWarning(lcSound) << "start-up capture: the sound server did not answer; retrying";
        else
            qCDebug(lcSound) << "start-up capture: still no answer, try" << tries_;
    } else if (first) {
        qCWarning(lcSound) << "start-up capture: no output yet; retrying until one is there";
    } else {
        qCDebug(lcSound) << "start-up capture: still no output, try" << tries_;
    }
}

VolumeCapture::VolumeCapture(SetSlider setSlider) : setSlider_(std::move(setSlider)) {
    timer_.SetInterval(kRetryMs);
    timer_.OnTimer = [this] { tick(); };
}

VolumeCapture::~VolumeCapture() {
    stopped_->store(true);
}

void VolumeCapture::Run() {
    struct Found {
        SoundAnswer answer = SoundAnswer::NoAnswer;
        quint16 left = 0, right = 0;
    };
    // A device that does not answer with a level leaves the saved levels as they are,
    // and those are set back all the same.
    auto found = std::make_shared<Found>();
    found->left = SavedLeftVolume;
    found->right = SavedRightVolume;
    pending_ = true;
    userMoved_ = false;
    tries_ = 0;
    busy_ = true;
    post(
        [found](const SoundService::Seams& s) {
            found->answer = sound::QueryVolume(s.waveOut, found->left, found->right);
            // A server too slow to answer says nothing of the output: no level is changed.
            if (found->answer != SoundAnswer::NoAnswer)
                sound::ChangeVolume(s.waveOut, found->left, found->left);
            // What a restore puts back on this output from now on.
            if (found->answer == SoundAnswer::Done)
                s.waveOut.waveOutKeepLevels(platform::WAVE_MAPPER);
        },
        &inbox_,
        [this, found] {
            busy_ = false;
            logCapture(found->answer, found->left, found->right);
            if (found->answer != SoundAnswer::NoAnswer) {
                SavedLeftVolume = SavedRightVolume = found->left;
                // The user's own choice, made meanwhile, stands.
                if (!userMoved_)
                    show(SavedLeftVolume);
            }
            SavedVolumeCaptured = found->answer == SoundAnswer::Done;
            if (SavedVolumeCaptured)
                pending_ = false;
            timer_.SetEnabled(pending_);
        });
}

void VolumeCapture::Stop() {
    pending_ = false;
    timer_.SetEnabled(false);
    // A try still queued must not level the output: the alarm's level comes after it.
    stopped_->store(true);
    stopped_ = std::make_shared<std::atomic<bool>>(false);
}

void VolumeCapture::SliderChanged() {
    if (!showing_)
        userMoved_ = true;
}

void VolumeCapture::show(int position) {
    showing_ = true;
    setSlider_(position);
    showing_ = false;
}

void VolumeCapture::tick() {
    if (busy_ || !pending_)
        return;
    if (++tries_ == kEagerCaptureTries)
        timer_.SetInterval(kPatientRetryMs);
    busy_ = true;
    struct Found {
        SoundAnswer answer = SoundAnswer::NoAnswer;
        quint16 left = 0, right = 0;
    };
    auto found = std::make_shared<Found>();
    post(
        [found, stopped = stopped_](const SoundService::Seams& s) {
            found->answer = sound::QueryVolume(s.waveOut, found->left, found->right);
            // Levelled as at start-up, unless the capture has stopped meanwhile.
            if (found->answer == SoundAnswer::Done && !stopped->load()) {
                sound::ChangeVolume(s.waveOut, found->left, found->left);
                s.waveOut.waveOutKeepLevels(platform::WAVE_MAPPER);
            }
        },
        &inbox_,
        [this, found] {
            busy_ = false;
            if (!pending_)
                return;
            logCapture(found->answer, found->left, found->right);
            if (found->answer != SoundAnswer::Done)
                return;
            SavedLeftVolume = SavedRightVolume = found->left;
            SavedVolumeCaptured = true;
            // The user's own choice stands.
            if (!userMoved_)
                show(SavedLeftVolume);
            Stop();
        });
}

AlarmSound::AlarmSound(Request request, std::shared_ptr<std::atomic<bool>> unmuted)
    : request_(std::move(request)), unmuted_(std::move(unmuted)) {
    timer_.SetInterval(kRetryMs);
    timer_.OnTimer = [this] { tick(); };
}

AlarmSound::~AlarmSound() {
    cancelled_->store(true);
    if (SoundService* service = SoundService::Current())
        service->Unlisten(&inbox_);
}

SoundAnswer AlarmSound::applyLevel(platform::WaveOut& waveOut, std::optional<quint16> level,
                                   std::atomic<bool>& unmuted, Progress& progress) {
    QString& output = progress.output;
    // Named first: the level below goes to the output that is the default now.
    const quint32 named = waveOut.waveOutGetName(platform::WAVE_MAPPER, output);
    if (named == platform::MMSYSERR_TIMEDOUT)
        return SoundAnswer::NoAnswer; // a second call would only wait as long again
    if (named != platform::MMSYSERR_NOERROR)
        output.clear();
    bool muted = false;
    const SoundAnswer mute = sound::QueryMute(waveOut, muted);
    if (mute == SoundAnswer::NoAnswer)
        return SoundAnswer::NoAnswer;
    const SoundAnswer volume =
        level ? sound::ChangeVolume(waveOut, *level, *level) : SoundAnswer::Done;
    if (volume == SoundAnswer::NoAnswer)
        return SoundAnswer::NoAnswer;
    SoundAnswer unmute = SoundAnswer::Done;
    if (mute == SoundAnswer::Done && muted) {
        unmute = sound::ChangeMute(waveOut, false);
        if (unmute == SoundAnswer::Done)
            unmuted.store(true);
    }
    if (unmute == SoundAnswer::NoAnswer)
        return SoundAnswer::NoAnswer;
    if (mute == SoundAnswer::Done && volume == SoundAnswer::Done && unmute == SoundAnswer::Done) {
        const QString where = output.isEmpty() ? QStringLiteral("the default output") : output;
        const QString unmuted = muted ? QStringLiteral(", unmuted") : QString();
        if (level)
            qCInfo(lcSound).noquote()
                << QStringLiteral("alarm level %1 set on %2%3").arg(*level).arg(where, unmuted);
        else
            qCInfo(lcSound).noquote()
                << QStringLiteral("alarm keeps the level of %1%2").arg(where, unmuted);
        return SoundAnswer::Done;
    }
    if (!progress.noOutputSaid)
        qCWarning(lcSound) << "alarm level: no output to set it on; retrying until there is one";
    progress.noOutputSaid = true;
    return SoundAnswer::NoDevice;
}

void AlarmSound::advance(const SoundService::Seams& s, const Request& request, Progress& progress,
                         std::atomic<bool>& unmuted) {
    using namespace platform;
    if (progress.soundAsked) {
        const PlaybackState before = std::exchange(progress.state, s.player.State());
        if (progress.state == PlaybackState::Lost && before == PlaybackState::Playing)
            qCWarning(platform::lcSound) << "the alarm's sound was lost while it played; it "
                                            "is started again (level first) once a server "
                                            "takes it";
        if (progress.state == PlaybackState::Lost) {
            // Its server went away (or never let it start): a new one is given the level
            // again before the sound.
            progress.soundAsked = false;
            progress.levelSet = false;
        } else if (!request.loop && (progress.state == PlaybackState::Playing ||
                                     progress.state == PlaybackState::Finished)) {
            progress.heard = true;
        }
    }
    // A sound played once that has been heard is done with; a loop is watched on.
    if (progress.heard && !request.loop)
        return;
    // A loop follows its stream to a new default output (headphones plugged in): the
    // level and the unmute go there too, and that output is then restored as well.
    if (progress.levelSet && progress.soundAsked && progress.state == PlaybackState::Playing) {
        QString now;
        if (s.waveOut.waveOutGetName(WAVE_MAPPER, now) == MMSYSERR_NOERROR && !now.isEmpty() &&
            now != progress.output) {
            qCInfo(lcSound).noquote() << "the alarm moved from" << progress.output << "to" << now;
            progress.levelSet = false;
        }
    }
    if (!progress.levelSet) {
        const SoundAnswer answer = applyLevel(s.waveOut, request.level, unmuted, progress);
        progress.levelSet = answer == SoundAnswer::Done;
        // A server that did not answer for the level would hold the sound as long again:
        // both are left to the next try.
        if (answer == SoundAnswer::NoAnswer)
            return;
    }
    if (!progress.soundAsked) {
        const quint32 flags = request.loop ? (SND_ASYNC | SND_LOOP) : (SND_ASYNC | SND_FILENAME);
        progress.soundAsked = s.player.PlaySound(&request.name, flags);
        if (progress.soundAsked)
            progress.state = s.player.State();
    }
}

void AlarmSound::Start() {
    using namespace platform;
    auto progress = std::make_shared<Progress>();
    const auto firing = [progress, request = request_, cancelled = cancelled_,
                         unmuted = unmuted_](const SoundService::Seams& s) {
        if (cancelled->load())
            return;
        const SoundAnswer answer = applyLevel(s.waveOut, request.level, *unmuted, *progress);
        progress->levelSet = answer == SoundAnswer::Done;
        if (answer == SoundAnswer::NoAnswer)
            return;
        if (request.loop) {
            progress->soundAsked = s.player.PlaySound(&request.name, SND_ASYNC | SND_LOOP);
            if (progress->soundAsked)
                progress->state = s.player.State();
            return;
        }
        progress->soundAsked = s.player.PlaySound(&request.name, SND_FILENAME);
        progress->heard = progress->soundAsked;
        if (progress->soundAsked)
            progress->state = s.player.State();
    };
    SoundService* service = SoundService::Current();
    if (request_.loop || !service) {
        if (service) {
            service->AskSound();
            // A loop is followed for as long as it is armed.
            if (request_.loop)
                service->Listen(&inbox_, [this] { news(); });
        }
        busy_ = true;
        // What the firing found decides what comes next (apply).
        post(firing, &inbox_, [this, progress] {
            busy_ = false;
            if (!cancelled_->load())
                apply(*progress);
        });
        return;
    }
    // Played once: the firing holds until the sound has been played out.
    const quint64 asked = service->AskSound();
    const quint64 seen = service->SoundNews();
    if (!service->Await(firing))
        return;
    apply(*progress);
    if (progress->heard)
        sound::WaitPlayedOut(asked, seen, progress->state);
    // A handler that ran while the sound played may have disarmed.
    if (!cancelled_->load() && !heard_)
        timer_.SetEnabled(true);
}

void AlarmSound::Cancel() {
    cancelled_->store(true);
    timer_.SetEnabled(false);
    if (SoundService* service = SoundService::Current())
        service->Unlisten(&inbox_);
}

void AlarmSound::apply(const Progress& progress) {
    levelSet_ = progress.levelSet;
    soundAsked_ = progress.soundAsked;
    output_ = progress.output;
    noOutputSaid_ = progress.noOutputSaid;
    heard_ = progress.heard;
    state_ = progress.state;
    const bool news = std::exchange(newsWhileBusy_, false);
    if (!request_.loop) {
        timer_.SetEnabled(!heard_);
        return;
    }
    // A loop with its level, playing or on its way, waits for the server's news; what is
    // still missing is asked for again every second.
    const bool inPlace = levelSet_ && soundAsked_ &&
                         (state_ == PlaybackState::Playing || state_ == PlaybackState::Starting);
    timer_.SetEnabled(!inPlace);
    if (inPlace && news)
        tick();
}

void AlarmSound::news() {
    if (cancelled_->load())
        return;
    if (busy_) {
        newsWhileBusy_ = true;
        return;
    }
    // While something is missing, the timer asks at its own pace: a server that refuses
    // at once must not be asked as fast as it refuses.
    if (!timer_.Enabled())
        tick();
}

void AlarmSound::tick() {
    if (cancelled_->load() || busy_)
        return;
    busy_ = true;
    auto progress = std::make_shared<Progress>();
    progress->levelSet = levelSet_;
    progress->soundAsked = soundAsked_;
    progress->heard = heard_;
    progress->output = output_;
    progress->noOutputSaid = noOutputSaid_;
    progress->state = state_;
    post(
        [progress, request = request_, cancelled = cancelled_,
         unmuted = unmuted_](const SoundService::Seams& s) {
            if (!cancelled->load())
                advance(s, request, *progress, *unmuted);
        },
        &inbox_,
        [this, progress] {
            busy_ = false;
            if (!cancelled_->load())
                apply(*progress);
        });
}

SoundKeeper::SoundKeeper(VolumeCapture::SetSlider setSlider) : capture_(std::move(setSlider)) {
    restoreTimer_.SetInterval(kRetryMs);
    restoreTimer_.OnTimer = [this] {
        restoreTimer_.SetEnabled(false);
        restoreAgain();
    };
}

SoundKeeper::~SoundKeeper() {
    if (alarm_)
        alarm_->Cancel();
}

std::optional<quint16> SoundKeeper::AlarmLevel(int position) const {
    if (capture_.SliderFromMissingDevice())
        return std::nullopt;
    return static_cast<quint16>(position);
}

void SoundKeeper::FireAlarm(AlarmSound::Request request) {
    EndAlarm();
    // A restore the server has not taken yet would undo this alarm's level.
    restore_.reset();
    restoreTimer_.SetEnabled(false);
    // Once the alarm has set a level of its own, a capture would find that one.
    if (request.level)
        capture_.Stop();
    auto alarm = std::make_shared<AlarmSound>(std::move(request), unmuted_);
    alarm_ = alarm;
    alarm->Start(); // kept alive here, whatever a handler does to alarm_ meanwhile
}

void SoundKeeper::EndAlarm() {
    if (alarm_) {
        alarm_->Cancel();
        alarm_.reset();
    }
}

void SoundKeeper::RestoreOutputs(bool restore) {
    auto pending = std::make_shared<Restore>();
    pending->what.levels = restore;
    // Never a level that was not found.
    if (SavedVolumeCaptured)
        pending->what.saved = quint32(SavedLeftVolume) | (quint32(SavedRightVolume) << 16);
    restore_ = pending;
    restoreTimer_.SetEnabled(false);
    restoreAgain();
}

void SoundKeeper::restoreAgain() {
    if (!restore_ || restoring_)
        return;
    restoring_ = true;
    auto pending = restore_;
    auto answer = std::make_shared<quint32>(platform::MMSYSERR_NOERROR);
    post(
        [pending, answer, unmuted = unmuted_](const SoundService::Seams& s) {
            if (!pending->decided) {
                pending->what.unmutes = unmuted->exchange(false) && pending->what.levels;
                pending->decided = true;
            }
            *answer = s.waveOut.waveOutRestore(platform::WAVE_MAPPER, pending->what);
        },
        &inbox_,
        [this, pending, answer] {
            restoring_ = false;
            if (restore_ != pending)
                return restoreAgain(); // a newer one was asked meanwhile
            if (*answer == platform::MMSYSERR_TIMEDOUT) {
                qCWarning(lcSound)
                    << "restore: asking the sound server again in" << kRetryMs << "ms";
                restoreTimer_.SetEnabled(true);
                return;
            }
            restore_.reset();
        });
}
