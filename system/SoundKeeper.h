#pragma once

#include "platform/SoundService.h"
#include "platform/WaveOut.h"
#include "system/Sound.h"
#include "toolkit/Timer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The start-up capture (read the output's levels, level both channels to the left one,
// show it on the slider), kept trying in the background while no server with an output
// has answered. A server that did not answer in time changes nothing; one that answered
// that it has no output gets the capture's usual levels of 0 until an output answers.
// Each try is a job of the sound service; what it found comes back to the window.
class VolumeCapture {
public:
    using SetSlider = std::function<void(int position)>;

    explicit VolumeCapture(SetSlider setSlider);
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
    void show(int position);
    void tick();
    void logCapture(SoundAnswer answer, quint16 left, quint16 right);

    SetSlider setSlider_;
    bool pending_ = false;
    bool busy_ = false;
    bool showing_ = false;
    bool userMoved_ = false;
    int tries_ = 0;
    // Read by a try on the worker: once the capture has stopped, a try that has not
    // levelled the output yet leaves it alone.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    toolkit::TTimer timer_;
    QObject inbox_; // what a try found is handed back here, and dropped once it is gone
};

// The alarm's level and sound, put in place at firing and kept there while the alarm
// stays armed: what the server could not give at once is tried again every second, a
// looped sound whose server went away is started again (level first) when a server is
// back, and a muted output is unmuted with the level. A loop in place is followed by
// what the server tells of it (lost, moved to another output), never by asking.
class AlarmSound {
public:
    struct Request {
        std::optional<quint16> level; // none: keep the output's own level
        QString name;
        bool loop = false;
    };

    // unmuted: set on the worker when the alarm unmutes the output.
    AlarmSound(Request request, std::shared_ptr<std::atomic<bool>> unmuted);
    ~AlarmSound();

    // The firing's own calls, in order: the level, then the sound, one job. Returns at
    // once for a loop, and for a sound played once when it has been played out, was
    // stopped, or could not start (it is then played once the server answers).
    void Start();
    // Disarmed: nothing more is tried. A job already queued does nothing when it comes
    // to run; the disarm's own calls are queued after it.
    void Cancel();

private:
    // What the alarm knows of the server, handed to a job and back.
    struct Progress {
        bool levelSet = false;
        bool soundAsked = false;
        bool heard = false;
        platform::PlaybackState state = platform::PlaybackState::Lost; // as last found
        QString output;                                                // where the level was set
        bool noOutputSaid = false; // the journal has been told once
    };
    static SoundAnswer applyLevel(platform::WaveOut& waveOut, std::optional<quint16> level,
                                  std::atomic<bool>& unmuted, Progress& progress);
    // On the worker: one step towards the level and the sound.
    static void advance(const platform::SoundService::Seams& seams, const Request& request,
                        Progress& progress, std::atomic<bool>& unmuted);
    void apply(const Progress& progress);
    void tick();
    void news();

    Request request_;
    bool busy_ = false;
    bool levelSet_ = false;
    bool soundAsked_ = false; // a play request stands
    bool heard_ = false;      // a sound played once has started
    QString output_;
    bool noOutputSaid_ = false;
    platform::PlaybackState state_ = platform::PlaybackState::Lost;
    bool newsWhileBusy_ = false;
    std::shared_ptr<std::atomic<bool>> unmuted_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    toolkit::TTimer timer_;
    QObject inbox_;
};

// What the main window keeps of the sound: the start-up capture and the alarm now
// ringing, both served by the one sound service.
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
    // Ends the alarm's retries.
    void EndAlarm();
    // The disarm's last call, queued after the alarm's own. With restore, each output the
    // program changed gets back what it had (the output found at start-up: its start-up
    // levels), and one that an alarm unmuted (also one that fired days ago without a
    // disarm between) is muted again; either way the changes are forgotten then. A
    // server that does not answer is asked again every second until it does, or until
    // the next alarm.
    void RestoreOutputs(bool restore);
    // An alarm has fired and not been ended since: quitting now puts back what a disarm
    // would.
    bool AlarmFired() const { return alarm_ != nullptr; }

private:
    void restoreAgain();

    VolumeCapture capture_;
    std::shared_ptr<AlarmSound> alarm_;
    std::shared_ptr<std::atomic<bool>> unmuted_ = std::make_shared<std::atomic<bool>>(false);
    // The restore still to be made, while the server has not answered it.
    struct Restore {
        platform::WaveRestore what;
        bool decided = false; // whether an alarm's unmute is undone, read once on the worker
    };
    std::shared_ptr<Restore> restore_;
    bool restoring_ = false;
    toolkit::TTimer restoreTimer_;
    QObject inbox_;
};
