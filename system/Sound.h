#pragma once

#include "platform/Player.h"

#include <QString>
#include <QtGlobal>

namespace platform {
class WaveOut;
}

// The program's whole contact with the sound system. A level is 0 (silence) to
// 65535 (full volume) per channel. Every call reaches the server as a job of the sound
// service, in the order asked; the window's thread waits only where a call's result is
// needed, in a local event loop.

// The output levels found at start-up, levelled to the left channel.
extern quint16 SavedLeftVolume;
extern quint16 SavedRightVolume;
// Whether the saved levels hold what a device reported: false until a capture got an
// answer, so that nothing puts back a level that was never found.
extern bool SavedVolumeCaptured;

// True when both outputs were filled from the device; on failure they are left alone.
// Waits for the answer.
bool GetWaveVolume(quint16& left, quint16& right);
// Asks for the levels and returns at once.
void SetWaveVolume(quint16 left, quint16 right);
// Asks for the output's mute switch and returns at once.
void SetWaveMute(bool muted);
// Starts the sound in a loop and returns at once; a named system sound comes first.
// True when it is on its way.
bool PlayLooped(const QString& name);
// Plays a file once and returns when it has finished (the program's events are handled
// meanwhile). False when it could not start within the call's deadline.
bool PlayOnce(const QString& fileName);
// Plays a file once without waiting for it; it starts as soon as the server lets it.
bool PlayOnceAsync(const QString& fileName);
void StopPlayback();
// What has become of the sound last asked for; waits for the answer.
platform::PlaybackState CurrentPlayback();

// What a call to the sound server came to. NoDevice: the server answered that it has no
// output, or there is no server at all. NoAnswer: the server did not answer within the
// call's deadline, which says nothing about the device.
enum class SoundAnswer { Done, NoDevice, NoAnswer };

// The calls above with the server's answer, each waited for; the outputs are filled
// only when Done.
SoundAnswer QueryWaveVolume(quint16& left, quint16& right);
SoundAnswer ChangeWaveVolume(quint16 left, quint16 right);
SoundAnswer QueryWaveMute(bool& muted);
SoundAnswer ChangeWaveMute(bool muted);

// The same calls made by a job on the sound service's worker, on the output it was given.
namespace sound {
SoundAnswer QueryVolume(platform::WaveOut& waveOut, quint16& left, quint16& right);
SoundAnswer ChangeVolume(platform::WaveOut& waveOut, quint16 left, quint16 right);
SoundAnswer QueryMute(platform::WaveOut& waveOut, bool& muted);
SoundAnswer ChangeMute(platform::WaveOut& waveOut, bool muted);

// Waits, handling events, until the sound asked as `sound` (SoundService::AskSound) has
// been played out, was stopped or replaced, or was lost. `state` is what a job found
// after starting it, and `seen` the service's SoundNews() from before that job.
void WaitPlayedOut(quint64 sound, quint64 seen, platform::PlaybackState state);
} // namespace sound
