#pragma once

#include "platform/Player.h"

#include <QString>
#include <QtGlobal>

// The program's whole contact with the sound system. A level is 0 (silence) to
// 65535 (full volume) per channel.

// The output levels found at start-up, levelled to the left channel.
extern quint16 SavedLeftVolume;
extern quint16 SavedRightVolume;
// Whether the saved levels hold what a device reported: false until a capture got an
// answer, so that nothing puts back a level that was never found.
extern bool SavedVolumeCaptured;

// True when both outputs were filled from the device; on failure they are left alone.
bool GetWaveVolume(quint16& left, quint16& right);
void SetWaveVolume(quint16 left, quint16 right);
// Starts the sound in a loop and returns at once; a named system sound comes first.
// True when it started or is on its way.
bool PlayLooped(const QString& name);
// Plays a file once and returns when it has finished (the program's events are handled
// meanwhile). False when it could not start within the call's deadline.
bool PlayOnce(const QString& fileName);
// Plays a file once without waiting for it; it starts as soon as the server lets it.
bool PlayOnceAsync(const QString& fileName);
void StopPlayback();
// What has become of the sound last asked for.
platform::PlaybackState CurrentPlayback();

// What a call to the sound server came to. NoDevice: the server answered that it has no
// output, or there is no server at all. NoAnswer: the server did not answer within the
// call's deadline, which says nothing about the device.
enum class SoundAnswer { Done, NoDevice, NoAnswer };

// GetWaveVolume with the server's answer; the outputs are filled only when Done.
SoundAnswer QueryWaveVolume(quint16& left, quint16& right);
// SetWaveVolume with the server's answer.
SoundAnswer ChangeWaveVolume(quint16 left, quint16 right);
// The output's mute switch.
SoundAnswer QueryWaveMute(bool& muted);
SoundAnswer ChangeWaveMute(bool muted);
