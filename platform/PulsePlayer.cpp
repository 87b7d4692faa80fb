#include "platform/PulsePlayer.h"

#include "platform/PulseLoop.h"
#include "platform/SoundFile.h"

#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <functional>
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

// One sound on its own connection, read from its file block by block as the stream
// asks. Its callbacks run on the loop's thread, with the loop locked, as does
// everything else that touches it.
struct Playback {
    Loop* loop = nullptr;
    // Told of every change of state, from the loop's thread.
    const std::function<void()>* changed = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::unique_ptr<SoundSource> source;
    pa_sample_spec spec{};
    std::size_t frameBytes = 0;
    bool looping = false;
    bool endOfSound = false;
    pa_operation* drain = nullptr;
    PlaybackState state = PlaybackState::Starting;
    // A sound played once whose server hangs half-way is given up after its own length
    // and a margin.
    pa_time_event* stall = nullptr;
};
using PlaybackPtr = std::shared_ptr<Playback>;

// The sound now playing, and what became of the last one; touched only with the loop
// locked.
struct Sounds {
    PlaybackPtr current;
    PlaybackState last = PlaybackState::Silent;
};

void wake(Playback* p) {
    p->loop->Signal();
    if (p->changed && *p->changed)
        (*p->changed)();
}

void setState(Playback* p, PlaybackState state) {
    // A sound played out stays played out, whatever its connection does later.
    if (p->state == PlaybackState::Finished || p->state == state)
        return;
    p->state = state;
    wake(p);
}

// Locked: ends the sound's stream and connection; the record itself may live on with
// whoever still holds it.
void teardown(Playback* p) {
    if (p->stall) {
        pa_mainloop_api* api = p->loop->Api();
        api->time_free(std::exchange(p->stall, nullptr));
    }
    if (p->drain) {
        if (pa_operation_get_state(p->drain) == PA_OPERATION_RUNNING)
            pa_operation_cancel(p->drain);
        pa_operation_unref(std::exchange(p->drain, nullptr));
    }
    if (p->stream) {
        pa_stream_set_state_callback(p->stream, nullptr, nullptr);
        pa_stream_set_write_callback(p->stream, nullptr, nullptr);
        pa_stream_disconnect(p->stream);
        pa_stream_unref(std::exchange(p->stream, nullptr));
    }
    if (p->context) {
        Loop::Release(std::exchange(p->context, nullptr));
    }
    wake(p);
}

// Locked: the current sound ends and is forgotten, keeping what became of it.
void retire(Sounds& s, PlaybackState what) {
    if (s.current) {
        teardown(s.current.get());
        s.current.reset();
    }
    s.last = what;
}

void stopCurrent(Sounds& s) {
    retire(s, PlaybackState::Silent);
}

void drained(pa_stream*, int, void* userdata) {
    setState(static_cast<Playback*>(userdata), PlaybackState::Finished);
}

void fillStream(pa_stream* stream, std::size_t wanted, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    while (wanted >= p->frameBytes && !p->endOfSound) {
        void* buffer = nullptr;
        std::size_t size = wanted;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
            return;
        const std::size_t frames = std::min(size, wanted) / p->frameBytes;
        // A loop reads on from the file's start within the same block: no gap.
        const std::size_t got =
            frames ? p->source->Read(static_cast<qint16*>(buffer), frames, p->looping) : 0;
        if (got < frames)
            p->endOfSound = true;
        if (got == 0) {
            pa_stream_cancel_write(stream);
            break;
        }
        if (pa_stream_write(stream, buffer, got * p->frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        wanted -= got * p->frameBytes;
    }
    if (p->endOfSound && !p->drain && p->state != PlaybackState::Finished)
        p->drain = pa_stream_drain(stream, &drained, p);
}

// How long a sound of this many frames takes to play out, with the margin.
pa_usec_t playOutTime(qint64 frames, uint32_t rate) {
    const double us = double(frames) * 1e6 / rate + double(kPlayOutMargin.count()) * 1000.0;
    return static_cast<pa_usec_t>(std::min(us, 1e15));
}

void stalled(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    setState(static_cast<Playback*>(userdata), PlaybackState::Lost);
}

void streamState(pa_stream* stream, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        const qint64 frames = p->source->Frames();
        if (!p->looping && !p->stall && frames >= 0) {
            struct timeval when;
            pa_gettimeofday(&when);
            pa_timeval_add(&when, playOutTime(frames, p->spec.rate));
            pa_mainloop_api* api = p->loop->Api();
            p->stall = api->time_new(api, &when, &stalled, p);
        }
        setState(p, PlaybackState::Playing);
    } else if (!PA_STREAM_IS_GOOD(state)) {
        setState(p, PlaybackState::Lost);
    }
}

void openStream(Playback* p) {
    pa_channel_map map;
    if (!pa_channel_map_init_extend(&map, p->spec.channels, PA_CHANNEL_MAP_WAVEEX)) {
        setState(p, PlaybackState::Lost);
        return;
    }
    p->stream = pa_stream_new(p->context, "Alarm", &p->spec, &map);
    if (!p->stream) {
        setState(p, PlaybackState::Lost);
        return;
    }
    pa_stream_set_state_callback(p->stream, &streamState, p);
    pa_stream_set_write_callback(p->stream, &fillStream, p);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatencyUs, &p->spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(p->stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
        setState(p, PlaybackState::Lost);
}

void contextState(pa_context* context, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY && !p->stream)
        openStream(p);
    else if (!PA_CONTEXT_IS_GOOD(state))
        setState(p, PlaybackState::Lost);
}

// Locked: asks the server for a connection without waiting for it; the stream opens
// when the connection is ready, however late that is.
bool start(Playback* p) {
    const int channels = p->source->Channels();
    if (channels < 1 || channels > int(PA_CHANNELS_MAX))
        return false;
    p->spec = pa_sample_spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(p->source->SampleRate()),
                             static_cast<uint8_t>(channels)};
    if (!pa_sample_spec_valid(&p->spec))
        return false;
    p->frameBytes = std::size_t(channels) * sizeof(qint16);
    p->context = p->loop->Open(&contextState, p);
    return p->context != nullptr;
}

bool started(const Playback& p) {
    return p.state == PlaybackState::Playing || p.state == PlaybackState::Finished;
}

class PulseAudioPlayer final : public Player {
public:
    PulseAudioPlayer(Loop* loop, std::function<void()> changed)
        : loop_(loop), changed_(std::move(changed)) {}

    ~PulseAudioPlayer() override {
        if (!loop_)
            return;
        Loop::Guard guard(*loop_);
        stopCurrent(sounds_);
    }

    bool PlaySound(const QString* name, quint32 flags) override {
        if (!loop_)
            return false;
        {
            Loop::Guard guard(*loop_);
            // Every request ends the sound before it; a stop request does no more.
            stopCurrent(sounds_);
            if (!name)
                return true;
        }
        auto p = std::make_shared<Playback>();
        p->loop = loop_;
        p->changed = &changed_;
        p->source = ResolveSound(*name, (flags & SND_FILENAME) != 0);
        // A loop always returns at once: a loop waited for would never return.
        p->looping = (flags & SND_LOOP) != 0;
        const bool wait = !p->looping && (flags & SND_ASYNC) == 0;
        Loop::Guard guard(*loop_);
        if (!start(p.get())) {
            sounds_.last = PlaybackState::Lost;
            return false;
        }
        sounds_.current = p;
        if (!wait)
            return true;
        // Played once: the caller waits for the rest, but only for a sound that started
        // within the call's deadline.
        loop_->WaitUntil([&p] { return p->state != PlaybackState::Starting; },
                         pulse::DeadlineIn(pulse::kCallDeadline));
        if (started(*p))
            return true;
        retire(sounds_, PlaybackState::Lost);
        return false;
    }

    PlaybackState State() override {
        if (!loop_)
            return PlaybackState::Lost;
        Loop::Guard guard(*loop_);
        if (!sounds_.current)
            return sounds_.last;
        const PlaybackState state = sounds_.current->state;
        // Done with: its connection is closed here, outside any callback of its own.
        if (state == PlaybackState::Finished || state == PlaybackState::Lost)
            retire(sounds_, state);
        return state;
    }

private:
    Loop* loop_;
    const std::function<void()> changed_;
    Sounds sounds_;
};

} // namespace

std::unique_ptr<Player> MakePulsePlayer(pulse::Loop* loop, std::function<void()> changed) {
    return std::make_unique<PulseAudioPlayer>(loop, std::move(changed));
}

} // namespace platform
