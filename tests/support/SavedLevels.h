#pragma once

#include "system/Sound.h"

namespace testing_support {

// Gives the program-wide saved levels a value for one scope, as a capture that found
// them (or none, with captured false), and puts back what they held before when it ends.
class ScopedSavedLevels {
public:
    ScopedSavedLevels(quint16 left, quint16 right, bool captured = true)
        : left_(SavedLeftVolume), right_(SavedRightVolume), captured_(SavedVolumeCaptured) {
        SavedLeftVolume = left;
        SavedRightVolume = right;
        SavedVolumeCaptured = captured;
    }
    ~ScopedSavedLevels() {
        SavedLeftVolume = left_;
        SavedRightVolume = right_;
        SavedVolumeCaptured = captured_;
    }
    ScopedSavedLevels(const ScopedSavedLevels&) = delete;
    ScopedSavedLevels& operator=(const ScopedSavedLevels&) = delete;

private:
    quint16 left_;
    quint16 right_;
    bool captured_;
};

} // namespace testing_support
