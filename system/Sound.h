#pragma once

#include <QString>
#include <QtGlobal>

// The program's whole contact with the sound system. A level is 0 (silence) to
// 65535 (full volume) per channel.

// The output levels found at start-up, levelled to the left channel.
extern quint16 SavedLeftVolume;
extern quint16 SavedRightVolume;

// True when both outputs were filled from the device; on failure they are left alone.
bool GetWaveVolume(quint16& left, quint16& right);
void SetWaveVolume(quint16 left, quint16 right);
// Starts the sound in a loop and returns at once; a named system sound comes first.
void PlayLooped(const QString& name);
// Plays a file once and returns when it has finished.
void PlayOnce(const QString& fileName);
void StopPlayback();
