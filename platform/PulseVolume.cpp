#include "platform/PulseVolume.h"

#include "platform/PulseLoop.h"

#include <pulse/introspect.h>

#include <algorithm>
#include <optional>
#include <string>

namespace platform {

pa_volume_t LevelToPulse(quint16 level) {
    return static_cast<pa_volume_t>((quint64(level) * 65536 + 32767) / 65535);
}

quint16 PulseToLevel(pa_volume_t volume) {
    const quint64 level = (quint64(volume) * 65535 + 32768) / 65536;
    return static_cast<quint16>(std::min<quint64>(level, 65535));
}

namespace {

bool isLeft(pa_channel_position_t p) {
    switch (p) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
        return true;
    default:
        return false;
    }
}

bool isRight(pa_channel_position_t p) {
    switch (p) {
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
        return true;
    default:
        return false;
    }
}

} // namespace

std::pair<quint16, quint16> LevelsOf(const pa_cvolume& volume, const pa_channel_map& map) {
    pa_volume_t left = PA_VOLUME_MUTED, right = PA_VOLUME_MUTED, any = PA_VOLUME_MUTED;
    bool hasLeft = false, hasRight = false;
    const unsigned channels = std::min<unsigned>(volume.channels, map.channels);
    for (unsigned i = 0; i < channels; ++i) {
        const pa_volume_t v = volume.values[i];
        any = std::max(any, v);
        if (isLeft(map.map[i])) {
            hasLeft = true;
            left = std::max(left, v);
        } else if (isRight(map.map[i])) {
            hasRight = true;
            right = std::max(right, v);
        }
    }
    return {PulseToLevel(hasLeft ? left : any), PulseToLevel(hasRight ? right : any)};
}

pa_cvolume VolumeFor(const pa_channel_map& map, quint16 left, quint16 right) {
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = static_cast<uint8_t>(std::min<unsigned>(map.channels, PA_CHANNELS_MAX));
    for (unsigned i = 0; i < volume.channels; ++i) {
        quint16 level = std::max(left, right);
        if (isLeft(map.map[i]))
            level = left;
        else if (isRight(map.map[i]))
            level = right;
        volume.values[i] = LevelToPulse(level);
    }
    return volume;
}

namespace {

using pulse::Loop;

struct Sink {
    uint32_t index = PA_INVALID_INDEX;
    pa_channel_map map{};
    pa_cvolume volume{};
    bool muted = false;
};

void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* sink = static_cast<std::optional<Sink>*>(userdata);
    if (info && eol == 0 && !*sink)
        *sink = Sink{info->index, info->channel_map, info->volume, info->mute != 0};
}

bool late(pulse::Deadline deadline) {
    return std::chrono::steady_clock::now() >= deadline;
}

// What one call learns of the server.
enum class Found { NoServer, NoAnswer, NoSink, Sink };

// Locked: the default sink of the connected server, asked anew each time.
Found queryDefaultSink(Loop& loop, pa_context* context, pulse::Deadline deadline, Sink& sink) {
    std::optional<Sink> found;
    pa_operation* op =
        pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", &sinkInfo, &found);
    if (!loop.WaitFor(op, deadline))
        return late(deadline) ? Found::NoAnswer : Found::NoServer;
    if (!found || found->map.channels == 0 || found->volume.channels != found->map.channels)
        return Found::NoSink;
    sink = *found;
    return Found::Sink;
}

struct Success {
    bool ok = false;
};

void succeeded(pa_context*, int success, void* userdata) {
    static_cast<Success*>(userdata)->ok = success != 0;
}

// Locked: waits for a change of the sink; a server that answers "no" refused it.
quint32 await(Loop& loop, pa_operation* op, const Success& success, pulse::Deadline deadline) {
    if (loop.WaitFor(op, deadline))
        return success.ok ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
    return late(deadline) ? MMSYSERR_TIMEDOUT : MMSYSERR_ERROR;
}

class PulseAudioWaveOut final : public WaveOut {
public:
    explicit PulseAudioWaveOut(Loop* loop) : loop_(loop) {}

    quint32 waveOutGetDevCaps(quint32 device, WAVEOUTCAPS& caps) override {
        Sink sink;
        const auto [code, found] = withDefaultSink(device, sink);
        if (found != Found::Sink && found != Found::NoSink)
            return code;
        caps.dwSupport = 0;
        if (found == Found::Sink)
            caps.dwSupport = WAVECAPS_VOLUME | (sink.map.channels > 1 ? WAVECAPS_LRVOLUME : 0);
        return MMSYSERR_NOERROR;
    }

    quint32 waveOutGetVolume(quint32 device, quint32& packed) override {
        Sink sink;
        const auto [code, found] = withDefaultSink(device, sink);
        if (found != Found::Sink)
            return noSink(code);
        const auto [left, right] = LevelsOf(sink.volume, sink.map);
        packed = quint32(left) | (quint32(right) << 16);
        return MMSYSERR_NOERROR;
    }

    quint32 waveOutSetVolume(quint32 device, quint32 packed) override {
        return setOnDefaultSink(
            device, [packed](pa_context* context, const Sink& s, Success& success) {
                const pa_cvolume volume = VolumeFor(s.map, static_cast<quint16>(packed & 0xFFFF),
                                                    static_cast<quint16>(packed >> 16));
                return pa_context_set_sink_volume_by_index(context, s.index, &volume, &succeeded,
                                                           &success);
            });
    }

    quint32 waveOutGetMute(quint32 device, bool& muted) override {
        Sink sink;
        const auto [code, found] = withDefaultSink(device, sink);
        if (found != Found::Sink)
            return noSink(code);
        muted = sink.muted;
        return MMSYSERR_NOERROR;
    }

    quint32 waveOutSetMute(quint32 device, bool muted) override {
        return setOnDefaultSink(device, [muted](pa_context* context, const Sink& s,
                                                Success& success) {
            return pa_context_set_sink_mute_by_index(context, s.index, muted, &succeeded, &success);
        });
    }

private:
    using Action = std::function<quint32(Loop&, pa_context*, const Sink&, pulse::Deadline)>;

    // One change to the default sink, answered by the server before the deadline.
    template <typename Start> quint32 setOnDefaultSink(quint32 device, Start start) {
        Sink sink;
        const auto [code, found] = withDefaultSink(
            device, sink,
            [&start](Loop& loop, pa_context* context, const Sink& s, pulse::Deadline deadline) {
                Success success;
                return await(loop, start(context, s, success), success, deadline);
            });
        return found == Found::Sink ? code : noSink(code);
    }

    // A server that answered without a default sink has no device.
    static quint32 noSink(quint32 code) {
        return code == MMSYSERR_NOERROR ? MMSYSERR_NODRIVER : code;
    }

    // One connection for one call, all of it within the call's deadline: nothing is
    // kept between calls, so each call asks the server anew. A server that is there
    // but silent until the deadline gives MMSYSERR_TIMEDOUT, never "no device".
    std::pair<quint32, Found> withDefaultSink(quint32 device, Sink& sink,
                                              const Action& action = {}) {
        if (device != WAVE_MAPPER && device != 0)
            return {MMSYSERR_BADDEVICEID, Found::NoServer};
        const pulse::Deadline deadline = pulse::DeadlineIn(pulse::kCallDeadline);
        Loop* loop = loop_;
        if (!loop)
            return {MMSYSERR_NODRIVER, Found::NoServer};
        Loop::Guard guard(*loop);
        bool timedOut = false;
        pa_context* context = loop->Connect(deadline, &timedOut);
        const Found found = context ? queryDefaultSink(*loop, context, deadline, sink)
                                    : (timedOut ? Found::NoAnswer : Found::NoServer);
        quint32 code = MMSYSERR_NOERROR;
        if (found == Found::NoServer)
            code = MMSYSERR_NODRIVER;
        else if (found == Found::NoAnswer)
            code = MMSYSERR_TIMEDOUT;
        else if (found == Found::Sink && action)
            code = action(*loop, context, sink, deadline);
        Loop::Release(context); // nothing for no context
        return {code, found};
    }

    Loop* loop_;
};

} // namespace

std::unique_ptr<WaveOut> MakePulseWaveOut(pulse::Loop* loop) {
    return std::make_unique<PulseAudioWaveOut>(loop);
}

} // namespace platform
