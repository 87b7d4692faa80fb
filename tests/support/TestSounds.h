#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace testing_support {

// Writes a sine tone with libsndfile; format is a libsndfile SF_FORMAT_* value
// (default: 16-bit PCM WAV). The tone fades in and out over 2 ms unless seamless,
// which leaves it to loop without a click (give a whole number of periods).
bool WriteTone(const QString& path, double seconds, double frequency, double amplitude = 0.5,
               int sampleRate = 44100, int channels = 2, int format = 0, bool seamless = false);

// A recording cut into short windows, each with its RMS level (0..1).
class Envelope {
public:
    static std::optional<Envelope> Load(const QString& path, double windowSeconds = 0.01);

    double Window() const { return window_; }
    double Seconds() const { return window_ * double(rms_.size()); }
    const std::vector<double>& Levels() const { return rms_; }

    // Start of the first and end of the last window above the threshold.
    std::optional<double> FirstSound(double threshold = 0.02) const;
    std::optional<double> LastSound(double threshold = 0.02) const;
    // The longest stretch of windows at or below the threshold between from and to.
    double LongestQuiet(double from, double to, double threshold = 0.02) const;
    // RMS over a stretch of the recording.
    double Rms(double from, double to) const;
    // The frequency of a tone over a stretch, from its zero crossings (first channel).
    double Frequency(double from, double to) const;

private:
    double window_ = 0;
    int rate_ = 0;
    std::vector<double> rms_;
    std::vector<float> first_;
};

} // namespace testing_support
