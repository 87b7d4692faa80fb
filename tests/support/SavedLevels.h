#pragma once

#include "system/Sound.h"

namespace testing_support {

// Gives the program-wide saved levels a value for one scope, and puts back what they
// held before when it ends.
class ScopedSavedLevels {
public:
    ScopedSavedLevels(quint16 left, quint16 right)
        : left_(SavedLeftVolume), right_(SavedRightVolume) {
        SavedLeftVolume = left;
        SavedRightVolume = right;
    }
    ~ScopedSavedLevels() {
        SavedLeftVolume = left_;
        SavedRightVolume = right_;
    }
    ScopedSavedLevels(const ScopedSavedLevels&) = delete;
    ScopedSavedLevels& operator=(const ScopedSavedLevels&) = delete;

private:
    quint16 left_;
    quint16 right_;
};

} // namespace testing_support
