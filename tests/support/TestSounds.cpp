#include "support/TestSounds.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testing_support {

bool WriteTone(const QString& path, double seconds, double frequency, double amplitude,
               int sampleRate, int channels, int format, bool seamless) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format ? format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const auto frames = static_cast<sf_count_t>(std::lround(seconds * sampleRate));
    const double ramp = seamless ? 0 : 0.002 * sampleRate;
    std::vector<double> samples(std::size_t(frames) * std::size_t(channels));
    for (sf_count_t i = 0; i < frames; ++i) {
        double fade = 1.0;
        if (ramp > 0)
            fade = std::min({1.0, double(i) / ramp, double(frames - 1 - i) / ramp});
        const double s =
            amplitude * fade * std::sin(2 * std::numbers::pi * frequency * double(i) / sampleRate);
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = s;
    }
    const bool ok = sf_writef_double(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

std::optional<Envelope> Envelope::Load(const QString& path, double windowSeconds) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    Envelope envelope;
    envelope.window_ = windowSeconds;
    envelope.rate_ = info.samplerate;
    const auto frames = std::max<sf_count_t>(1, std::lround(windowSeconds * info.samplerate));
    std::vector<float> buffer(std::size_t(frames) * std::size_t(info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, buffer.data(), frames);
        if (got < frames)
            break;
        double sum = 0;
        for (float s : buffer)
            sum += double(s) * s;
        for (sf_count_t i = 0; i < got; ++i)
            envelope.first_.push_back(buffer[std::size_t(i) * std::size_t(info.channels)]);
        envelope.rms_.push_back(std::sqrt(sum / double(buffer.size())));
    }
    sf_close(file);
    return envelope;
}

std::optional<double> Envelope::FirstSound(double threshold) const {
    for (std::size_t i = 0; i < rms_.size(); ++i)
        if (rms_[i] > threshold)
            return window_ * double(i);
    return std::nullopt;
}

std::optional<double> Envelope::LastSound(double threshold) const {
    for (std::size_t i = rms_.size(); i-- > 0;)
        if (rms_[i] > threshold)
            return window_ * double(i + 1);
    return std::nullopt;
}

double Envelope::LongestQuiet(double from, double to, double threshold) const {
    std::size_t run = 0, longest = 0;
    const auto first = std::size_t(std::max(0.0, from / window_));
    const auto last = std::min(rms_.size(), std::size_t(std::max(0.0, to / window_)));
    for (std::size_t i = first; i < last; ++i) {
        run = rms_[i] <= threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return window_ * double(longest);
}

double Envelope::Rms(double from, double to) const {
    const auto first = std::size_t(std::max(0.0, from / window_));
    const auto last = std::min(rms_.size(), std::size_t(std::max(0.0, to / window_)));
    if (first >= last)
        return 0;
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += rms_[i] * rms_[i];
    return std::sqrt(sum / double(last - first));
}

double Envelope::Frequency(double from, double to) const {
    const auto first = std::size_t(std::max(0.0, from * rate_));
    const auto last = std::min(first_.size(), std::size_t(std::max(0.0, to * rate_)));
    if (first + 1 >= last)
        return 0;
    std::size_t crossings = 0;
    for (std::size_t i = first + 1; i < last; ++i)
        if ((first_[i - 1] < 0) != (first_[i] < 0))
            ++crossings;
    return double(crossings) / 2.0 / (double(last - first) / rate_);
}

} // namespace testing_support
