#pragma once

#include "system/Sound.h"
#include "toolkit/Timer.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Lets the GUI thread withdraw a change that a worker's call is about to make: once
// Close() has returned, no change made under Open() reaches the server, so a level put
// in place afterwards is the last one.
class SoundGate {
public:
    // Runs change (on the worker) unless the gate is closed; false when it was.
    template <typename Change> bool IfOpen(Change change) {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        change();
        return true;
    }
    // Waits for a change in progress, which its own deadline bounds.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

private:
    std::mutex mutex_;
    bool closed_ = false;
};

// Runs calls to the sound server away from the GUI thread, one at a time, and hands
// each back on the GUI thread when it is over: a server that hangs holds the worker,
// never the window. Ending it waits for the call in progress, which its own deadline
// bounds.
class SoundWorker {
public:
    SoundWorker();
    ~SoundWorker();
    SoundWorker(const SoundWorker&) = delete;
    SoundWorker& operator=(const SoundWorker&) = delete;

    // work runs on the worker's thread; done then runs on the GUI thread, unless the
    // worker has ended by then.
    void Run(std::function<void()> work, std::function<void()> done);

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
    bool ending_ = false;
    std::thread thread_;
    QObject inbox_; // on the GUI thread: what is done is handed back through it
};

// The start-up capture (read the output's levels, level both channels to the left one,
// show it on the slider), kept trying in the background while no server with an output
// has answered. A server that did not answer in time changes nothing; one that answered
// that it has no output gets the capture's usual levels of 0 until an output answers.
class VolumeCapture {
public:
    using SetSlider = std::function<void(int position)>;

    VolumeCapture(SoundWorker& worker, SetSlider setSlider);
    ~VolumeCapture();

    void Run();
    // No more tries: the output's level is no longer the one found at start-up.
    void Stop();
    // Every change of the slider's position, whoever made it.
    void SliderChanged();
    // True while the slider still shows what the capture put there without a device
    // having given it: a level no one chose.
    bool SliderFromMissingDevice() const { return pending_ && !userMoved_; }

private:
    // What one try in the background found.
    struct Result {
        SoundAnswer answer = SoundAnswer::NoAnswer;
        quint16 left = 0, right = 0;
        SoundGate levelling; // closed when the capture stops
    };

    void show(int position);
    void tick();

    SoundWorker& worker_;
    std::weak_ptr<Result> inFlight_;
    SetSlider setSlider_;
    bool pending_ = false;
    bool busy_ = false;
    bool showing_ = false;
    bool userMoved_ = false;
    int tries_ = 0;
    toolkit::TTimer timer_;
    std::shared_ptr<int> life_ = std::make_shared<int>();
};

// The alarm's level and sound, put in place at firing and kept there while the alarm
// stays armed: what the server could not give at once is tried again every second, a
// looped sound whose server went away is started again (level first) when a server is
// back, and a muted output is unmuted with the level.
class AlarmSound {
public:
    struct Request {
        std::optional<quint16> level; // none: keep the output's own level
        QString name;
        bool loop = false;
    };

    AlarmSound(SoundWorker& worker, Request request);
    ~AlarmSound();

    // The firing's own calls, in order: the level, then the sound. Returns at once for a
    // loop, and for a sound played once when it has been played out, was stopped, or could
    // not start (it is then played once the server answers).
    void Start();
    // Disarmed: nothing more is tried.
    void Cancel();
    // Whether the alarm unmuted the output, so that a restore mutes it again.
    bool UnmutedOutput() const { return unmuted_; }

private:
    struct Level {
        SoundAnswer answer = SoundAnswer::NoAnswer;
        bool unmuted = false;
    };
    static Level applyLevel(std::optional<quint16> level, SoundGate* gate = nullptr);
    void onLevel(const Level& level);
    void startSound();
    void tick();

    SoundWorker& worker_;
    Request request_;
    bool cancelled_ = false;
    bool busy_ = false;
    bool levelSet_ = false;
    bool soundAsked_ = false; // a play request stands
    bool heard_ = false;      // a sound played once has started
    bool unmuted_ = false;
    std::shared_ptr<SoundGate> retry_; // the retry in flight, if any
    toolkit::TTimer timer_;
    std::shared_ptr<int> life_ = std::make_shared<int>();
};

// What the main window keeps of the sound: the start-up capture and the alarm now
// ringing, both on one worker.
class SoundKeeper {
public:
    explicit SoundKeeper(VolumeCapture::SetSlider setSlider);
    ~SoundKeeper();

    void CaptureStartUpVolume() { capture_.Run(); }
    void SliderChanged() { capture_.SliderChanged(); }
    // The level an alarm sets for a slider position: none while the slider shows a level
    // that came from a missing device rather than from the user.
    std::optional<quint16> AlarmLevel(int position) const;
    // Puts the alarm's level and sound in place (see AlarmSound::Start).
    void FireAlarm(AlarmSound::Request request);
    // Ends the alarm's retries; true when the alarm unmuted the output.
    bool EndAlarm();

private:
    SoundWorker worker_;
    VolumeCapture capture_;
    std::shared_ptr<AlarmSound> alarm_;
    // An output that an earlier alarm unmuted, still unmuted when the next one fired
    // without a disarm between them: the disarm mutes it again all the same.
    bool unmutedEarlier_ = false;
};
