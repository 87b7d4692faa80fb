#include "system/SoundKeeper.h"

#include "platform/Services.h"

namespace {

// How often what the server could not give is asked for again.
constexpr int kRetryMs = 1000;
// A capture still missing after this many tries is asked for less often: a machine
// may have no sound server at all.
constexpr int kEagerCaptureTries = 30;
constexpr int kPatientRetryMs = 5000;

} // namespace

SoundWorker::SoundWorker() = default;

SoundWorker::~SoundWorker() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SoundWorker::Run(std::function<void()> work, std::function<void()> done) {
    if (const auto& inPlace = platform::CurrentServices().soundWorker) {
        inPlace(work, done);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.emplace_back(std::move(work), std::move(done));
        if (!thread_.joinable())
            thread_ = std::thread([this] { serve(); });
    }
    wake_.notify_all();
}

void SoundWorker::serve() {
    for (;;) {
        std::function<void()> work, done;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (ending_)
                return;
            std::tie(work, done) = std::move(jobs_.front());
            jobs_.pop_front();
        }
        work();
        // Handed back while the worker, and so its inbox, still exists: its end waits
        // for this thread.
        QMetaObject::invokeMethod(&inbox_, std::move(done), Qt::QueuedConnection);
    }
}

VolumeCapture::VolumeCapture(SoundWorker& worker, SetSlider setSlider)
    : worker_(worker), setSlider_(std::move(setSlider)) {
    timer_.SetInterval(kRetryMs);
    timer_.OnTimer = [this] { tick(); };
}

VolumeCapture::~VolumeCapture() = default;

void VolumeCapture::Run() {
    const SoundAnswer answer = QueryWaveVolume(SavedLeftVolume, SavedRightVolume);
    // A server too slow to answer says nothing of the output: no level is changed.
    if (answer != SoundAnswer::NoAnswer) {
        SavedRightVolume = SavedLeftVolume;
        SetWaveVolume(SavedLeftVolume, SavedRightVolume);
        show(SavedLeftVolume);
    }
    SavedVolumeCaptured = answer == SoundAnswer::Done;
    pending_ = !SavedVolumeCaptured;
    userMoved_ = false;
    tries_ = 0;
    timer_.SetEnabled(pending_);
}

void VolumeCapture::Stop() {
    pending_ = false;
    timer_.SetEnabled(false);
    // A try in flight may be about to level the output: an alarm's level set after this
    // must not be overwritten by it.
    if (auto result = inFlight_.lock())
        result->levelling.Close();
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
    auto result = std::make_shared<Result>();
    inFlight_ = result;
    worker_.Run(
        [result] {
            result->answer = QueryWaveVolume(result->left, result->right);
            // Levelled as at start-up, unless the capture has stopped meanwhile.
            if (result->answer == SoundAnswer::Done)
                result->levelling.IfOpen([&] { ChangeWaveVolume(result->left, result->left); });
        },
        [this, life = std::weak_ptr<int>(life_), result] {
            if (life.expired())
                return;
            busy_ = false;
            if (!pending_ || result->answer != SoundAnswer::Done)
                return;
            SavedLeftVolume = SavedRightVolume = result->left;
            SavedVolumeCaptured = true;
            // The user's own choice stands.
            if (!userMoved_)
                show(SavedLeftVolume);
            Stop();
        });
}

AlarmSound::AlarmSound(SoundWorker& worker, Request request)
    : worker_(worker), request_(std::move(request)) {
    timer_.SetInterval(kRetryMs);
    timer_.OnTimer = [this] { tick(); };
}

AlarmSound::~AlarmSound() = default;

// With a gate, each change is made only while it is open; a closed gate leaves the
// answer at NoAnswer, which nobody acts on.
AlarmSound::Level AlarmSound::applyLevel(std::optional<quint16> level, SoundGate* gate) {
    const auto change = [gate](auto call) { return gate ? gate->IfOpen(call) : (call(), true); };
    Level result;
    bool muted = false;
    const SoundAnswer mute = QueryWaveMute(muted);
    if (mute == SoundAnswer::NoAnswer)
        return result;
    SoundAnswer volume = SoundAnswer::Done;
    if (level && !change([&] { volume = ChangeWaveVolume(*level, *level); }))
        return result;
    if (volume == SoundAnswer::NoAnswer)
        return result;
    SoundAnswer unmute = SoundAnswer::Done;
    if (mute == SoundAnswer::Done && muted) {
        if (!change([&] { unmute = ChangeWaveMute(false); }))
            return result;
        result.unmuted = unmute == SoundAnswer::Done;
    }
    if (unmute == SoundAnswer::NoAnswer)
        result.answer = SoundAnswer::NoAnswer;
    else if (mute == SoundAnswer::Done && volume == SoundAnswer::Done &&
             unmute == SoundAnswer::Done)
        result.answer = SoundAnswer::Done;
    else
        result.answer = SoundAnswer::NoDevice;
    return result;
}

void AlarmSound::Start() {
    const Level level = applyLevel(request_.level);
    onLevel(level);
    // A server that did not answer for the level would hold the firing once more for
    // the sound: both are left to the retries, and the message comes now.
    if (level.answer != SoundAnswer::NoAnswer) {
        soundAsked_ = request_.loop ? PlayLooped(request_.name) : PlayOnce(request_.name);
        heard_ = soundAsked_ && !request_.loop;
    }
    // A handler that ran while the sound played may have disarmed. A loop is watched
    // for as long as it is armed.
    if (!cancelled_ && (request_.loop || !heard_))
        timer_.SetEnabled(true);
}

void AlarmSound::Cancel() {
    cancelled_ = true;
    timer_.SetEnabled(false);
    // The disarm's restore comes next: a retry in flight must not set the alarm's level
    // after it.
    if (retry_)
        retry_->Close();
}

void AlarmSound::onLevel(const Level& level) {
    unmuted_ = unmuted_ || level.unmuted;
    levelSet_ = level.answer == SoundAnswer::Done;
}

void AlarmSound::startSound() {
    soundAsked_ = request_.loop ? PlayLooped(request_.name) : PlayOnceAsync(request_.name);
}

void AlarmSound::tick() {
    if (cancelled_ || busy_)
        return;
    if (soundAsked_) {
        const platform::PlaybackState state = CurrentPlayback();
        if (state == platform::PlaybackState::Lost) {
            // Its server went away (or never let it start): a new one is given the level
            // again before the sound.
            soundAsked_ = false;
            levelSet_ = false;
        } else if (!request_.loop && (state == platform::PlaybackState::Playing ||
                                      state == platform::PlaybackState::Finished)) {
            heard_ = true;
        }
    }
    // A sound played once that has been heard is done with; a loop is watched on.
    if (heard_ && !request_.loop) {
        timer_.SetEnabled(false);
        return;
    }
    if (!levelSet_) {
        busy_ = true;
        auto result = std::make_shared<Level>();
        retry_ = std::make_shared<SoundGate>();
        worker_.Run([result, level = request_.level,
                     gate = retry_] { *result = applyLevel(level, gate.get()); },
                    [this, life = std::weak_ptr<int>(life_), result] {
                        if (life.expired())
                            return;
                        busy_ = false;
                        retry_.reset();
                        if (cancelled_)
                            return;
                        onLevel(*result);
                        // The server answers: the sound follows its level at once.
                        if (result->answer != SoundAnswer::NoAnswer && !soundAsked_)
                            startSound();
                    });
        return;
    }
    if (!soundAsked_)
        startSound();
}

SoundKeeper::SoundKeeper(VolumeCapture::SetSlider setSlider)
    : capture_(worker_, std::move(setSlider)) {}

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
    const bool unmutedBefore = EndAlarm();
    // Once the alarm has set a level of its own, a capture would find that one.
    if (request.level)
        capture_.Stop();
    auto alarm = std::make_shared<AlarmSound>(worker_, std::move(request));
    alarm_ = alarm;
    unmutedEarlier_ = unmutedBefore;
    alarm->Start(); // kept alive here, whatever a handler does to alarm_ meanwhile
}

bool SoundKeeper::EndAlarm() {
    const bool unmuted =
        std::exchange(unmutedEarlier_, false) || (alarm_ && alarm_->UnmutedOutput());
    if (alarm_) {
        alarm_->Cancel();
        alarm_.reset();
    }
    return unmuted;
}
