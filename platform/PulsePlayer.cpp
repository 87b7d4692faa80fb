#include "platform/PulsePlayer.h"

#include "platform/PulseLoop.h"
#include "platform/SoundFile.h"

#include <pulse/stream.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace platform {

namespace {

using pulse::Loop;

// Time for the tail of a sound to leave the server once the last byte is written.
constexpr std::chrono::milliseconds kPlayOutMargin{1500};
// The stream's buffer: enough to ride out a busy machine. A stop is still heard at
// once, since the server drops whatever is queued.
constexpr pa_usec_t kTargetLatencyUs = 250000;

// One sound on its own connection. Its callbacks run on the loop's thread, with the
// loop locked, as does everything else that touches it.
struct Playback {
    Loop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::vector<qint16> samples;
    std::size_t frameBytes = 0;
    std::size_t pos = 0; // in bytes
    bool looping = false;
    bool drained = false;
    pa_operation* drain = nullptr;

    std::size_t Bytes() const { return samples.size() * sizeof(qint16); }
    const char* Data() const { return reinterpret_cast<const char*>(samples.data()); }
};

// The sound now playing; touched only with the loop locked.
Playback* current = nullptr;

void teardown(Playback* p) {
    if (!p)
        return;
    if (p->drain) {
        if (pa_operation_get_state(p->drain) == PA_OPERATION_RUNNING)
            pa_operation_cancel(p->drain);
        pa_operation_unref(p->drain);
    }
    if (p->stream) {
        pa_stream_set_state_callback(p->stream, nullptr, nullptr);
        pa_stream_set_write_callback(p->stream, nullptr, nullptr);
        pa_stream_disconnect(p->stream);
        pa_stream_unref(p->stream);
    }
    Loop::Release(p->context);
    delete p;
}

// Owns a sound not yet handed to `current`; takes the (recursive) loop lock to end it.
struct Discard {
    void operator()(Playback* p) const {
        Loop::Guard guard(*p->loop);
        teardown(p);
    }
};
using PlaybackPtr = std::unique_ptr<Playback, Discard>;

void stopCurrent() {
    teardown(std::exchange(current, nullptr));
}

void drained(pa_stream*, int, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    p->drained = true;
    p->loop->Signal();
}

void fillStream(pa_stream* stream, std::size_t wanted, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    const std::size_t total = p->Bytes();
    while (wanted >= p->frameBytes && (p->looping || p->pos < total)) {
        void* buffer = nullptr;
        std::size_t size = wanted;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
            return;
        size = std::min(size, wanted);
        size -= size % p->frameBytes;
        std::size_t filled = 0;
        while (filled < size) {
            if (p->pos >= total) {
                if (!p->looping)
                    break;
                p->pos = 0; // seamless: the start follows the end in the same buffer
            }
            const std::size_t n = std::min(size - filled, total - p->pos);
            std::memcpy(static_cast<char*>(buffer) + filled, p->Data() + p->pos, n);
            filled += n;
            p->pos += n;
        }
        if (filled == 0) {
            pa_stream_cancel_write(stream);
            break;
        }
        if (pa_stream_write(stream, buffer, filled, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        wanted -= filled;
    }
    if (!p->looping && p->pos >= total && !p->drained && !p->drain)
        p->drain = pa_stream_drain(stream, &drained, p);
}

void streamState(pa_stream*, void* userdata) {
    static_cast<Playback*>(userdata)->loop->Signal();
}

bool failed(const Playback* p) {
    return !PA_CONTEXT_IS_GOOD(pa_context_get_state(p->context)) ||
           !PA_STREAM_IS_GOOD(pa_stream_get_state(p->stream));
}

// Locked: opens the stream of a sound on a connected context.
bool startStream(Playback* p, int sampleRate, int channels, pulse::Deadline deadline) {
    if (channels < 1 || channels > int(PA_CHANNELS_MAX) || p->samples.empty())
        return false;
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(sampleRate),
                              static_cast<uint8_t>(channels)};
    if (!pa_sample_spec_valid(&spec))
        return false;
    pa_channel_map map;
    if (!pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX))
        return false;
    p->stream = pa_stream_new(p->context, "Alarm", &spec, &map);
    if (!p->stream)
        return false;
    pa_stream_set_state_callback(p->stream, &streamState, p);
    pa_stream_set_write_callback(p->stream, &fillStream, p);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatencyUs, &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(p->stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
        return false;
    return p->loop->WaitUntil(
               [p] { return failed(p) || pa_stream_get_state(p->stream) == PA_STREAM_READY; },
               deadline) &&
           !failed(p);
}

class PulseAudioPlayer final : public Player {
public:
    bool PlaySound(const QString* name, quint32 flags) override {
        Loop* loop = Loop::Get();
        if (!loop)
            return false;
        PlaybackPtr p(new Playback);
        p->loop = loop;
        {
            Loop::Guard guard(*loop);
            loop->SetTeardown(&stopCurrent);
            // Every request ends the sound before it; a stop request does no more.
            stopCurrent();
            if (!name)
                return true;
            // The server first: without one the call fails at once, before decoding.
            p->context = loop->Connect(pulse::DeadlineIn(pulse::kCallDeadline));
            if (!p->context)
                return false;
        }
        Pcm pcm = ResolveSound(*name, (flags & SND_FILENAME) != 0);
        // A loop always returns at once: a loop waited for would never return.
        p->looping = (flags & SND_LOOP) != 0;
        const bool wait = !p->looping && (flags & SND_ASYNC) == 0;
        const auto playOut = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(pcm.Seconds())) +
                             kPlayOutMargin;
        p->frameBytes = std::size_t(pcm.channels) * sizeof(qint16);
        p->samples = std::move(pcm.samples);

        Loop::Guard guard(*loop);
        stopCurrent();
        if (!startStream(p.get(), pcm.sampleRate, pcm.channels,
                         pulse::DeadlineIn(pulse::kCallDeadline))) {
            return false;
        }
        if (!wait) {
            current = p.release();
            return true;
        }
        Playback* once = p.get();
        loop->WaitUntil([once] { return once->drained || failed(once); },
                        pulse::DeadlineIn(playOut));
        return once->drained;
    }
};

} // namespace

Player& PulsePlayer() {
    // Never destroyed: its sound is ended by the loop's own teardown at exit.
    static auto* player = new PulseAudioPlayer;
    return *player;
}

} // namespace platform
