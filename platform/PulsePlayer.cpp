#include "platform/PulsePlayer.h"

#include "platform/Log.h"
#include "platform/PulseConnection.h"
#include "platform/SoundFile.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

namespace {

using pulse::Connection;
using pulse::Loop;

// Time for the tail of a sound to leave the server once the last byte is written.
constexpr std::chrono::milliseconds kPlayOutMargin{1500};
// The stream's buffer: enough to ride out a busy machine, where a quarter of a second
// was not (a loaded machine left the program's sound thread waiting longer, and the
// alarm had gaps). An alarm needs no low latency, and a stop is still heard at once,
// since the server drops whatever is queued.
constexpr pa_usec_t kTargetLatencyUs = 2000000;

// Where the sound of a playback comes from. A loop whose sound runs dry falls down this
// list, never back up, so a file that keeps giving nothing cannot keep it busy.
enum class SoundOrigin {
    Asked,   // the file or theme sound asked for
    Default, // the theme's default sound in its place
    BuiltIn, // the program's own tone, which never runs dry
};

// One sound on the service's connection, read from its file block by block as the stream
// asks. Its callbacks run on the loop's thread, with the loop locked, as does
// everything else that touches it.
struct Playback {
    Loop* loop = nullptr;
    Connection* connection = nullptr;
    // Told of every change of state, and of a move to another output, from the loop's
    // thread.
    const std::function<void()>* changed = nullptr;
    pa_stream* stream = nullptr;
    std::unique_ptr<SoundSource> source;
    QString name;
    bool asFile = false;
    SoundOrigin origin = SoundOrigin::Asked;
    // The source was opened again after running dry, and the frames it has given since.
    bool reopened = false;
    qint64 given = 0;
    // A loop's source ran dry: nothing is written until renew has given it a new one.
    bool dry = false;
    pa_time_event* renew = nullptr;
    std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
    // The player's: sounds have failed to start since one last started. Only the first
    // of a run of failures (a server that stays away) is a warning.
    bool* failing = nullptr;
    pa_sample_spec spec{};
    std::size_t frameBytes = 0;
    bool looping = false;
    bool endOfSound = false;
    pa_operation* drain = nullptr;
    // Times the server ran out of the sound before the next block came.
    int underflows = 0;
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
    bool failing = false;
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

void closeStream(Playback* p) {
    if (!p->stream)
        return;
    p->connection->SetPlayingSink({});
    pa_stream_set_state_callback(p->stream, nullptr, nullptr);
    pa_stream_set_write_callback(p->stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(p->stream, nullptr, nullptr);
    pa_stream_set_moved_callback(p->stream, nullptr, nullptr);
    // A stream whose connection has ended is unlinked already.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(p->stream)))
        pa_stream_disconnect(p->stream);
    pa_stream_unref(std::exchange(p->stream, nullptr));
}

// Locked: ends the sound's stream (the connection stays, for the next); the record
// itself may live on with whoever still holds it.
void teardown(Playback* p) {
    pa_mainloop_api* api = p->loop->Api();
    if (p->stall)
        api->time_free(std::exchange(p->stall, nullptr));
    if (p->renew)
        api->time_free(std::exchange(p->renew, nullptr));
    if (p->drain) {
        if (pa_operation_get_state(p->drain) == PA_OPERATION_RUNNING)
            pa_operation_cancel(p->drain);
        pa_operation_unref(std::exchange(p->drain, nullptr));
    }
    closeStream(p);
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

// Said once for a sound, the first time it is lost.
void lose(Playback* p, const char* why) {
    if (p->state == PlaybackState::Starting || p->state == PlaybackState::Playing) {
        const bool starting = p->state == PlaybackState::Starting;
        pa_context* context = p->connection->Context();
        const char* error = context ? pa_strerror(pa_context_errno(context)) : "";
        const QString line =
            QStringLiteral("sound %1: %2 (%3)")
                .arg(starting ? QStringLiteral("not started") : QStringLiteral("lost"),
                     QLatin1String(why), QString::fromUtf8(error));
        if (starting && std::exchange(*p->failing, true))
            qCDebug(lcSound).noquote() << line;
        else
            qCWarning(lcSound).noquote() << line;
    }
    setState(p, PlaybackState::Lost);
}

void drained(pa_stream*, int, void* userdata) {
    setState(static_cast<Playback*>(userdata), PlaybackState::Finished);
}

void renewed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata);

// Locked: a loop's source gave nothing more. The loop goes on with a new source, found
// outside the stream's own callback.
void runDry(Playback* p) {
    p->dry = true;
    if (p->renew)
        return;
    struct timeval now;
    pa_gettimeofday(&now);
    pa_mainloop_api* api = p->loop->Api();
    p->renew = api->time_new(api, &now, &renewed, p);
}

void fillStream(pa_stream* stream, std::size_t wanted, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    while (wanted >= p->frameBytes && !p->endOfSound && !p->dry) {
        void* buffer = nullptr;
        std::size_t size = wanted;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
            return;
        const std::size_t frames = std::min(size, wanted) / p->frameBytes;
        // A loop reads on from the file's start within the same block: no gap.
        const std::size_t got =
            frames ? p->source->Read(static_cast<qint16*>(buffer), frames, p->looping) : 0;
        p->given += qint64(got);
        // A loop ends only when asked to: a sound that runs dry under it is replaced.
        if (got < frames) {
            if (p->looping)
                runDry(p);
            else
                p->endOfSound = true;
        }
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
    lose(static_cast<Playback*>(userdata), "the server stopped playing it");
}

// A stream's volume and mute as the server gave them. Some servers (PipeWire's session
// manager) put back what a mixer last set for streams of this role or program even over
// what the stream asked for: the alarm's stream is set back to full volume, unmuted. The
// call needs nothing of the playback, which may be gone by the time the answer comes.
void checkStreamVolume(pa_context* context, const pa_sink_input_info* info, int, void*) {
    if (!info || (!info->mute && pa_cvolume_channels_equal_to(&info->volume, PA_VOLUME_NORM)))
        return;
    qCInfo(lcSound).noquote()
        << QStringLiteral("the server gave the alarm's stream a remembered %1 (%2 %); set back "
                          "to full volume, unmuted")
               .arg(info->mute ? QStringLiteral("mute") : QStringLiteral("volume"))
               .arg(qRound(100.0 * pa_cvolume_avg(&info->volume) / PA_VOLUME_NORM));
    pa_cvolume full;
    pa_cvolume_set(&full, info->volume.channels, PA_VOLUME_NORM);
    if (pa_operation* op =
            pa_context_set_sink_input_volume(context, info->index, &full, nullptr, nullptr))
        pa_operation_unref(op);
    if (pa_operation* op =
            pa_context_set_sink_input_mute(context, info->index, 0, nullptr, nullptr))
        pa_operation_unref(op);
}

// The server ran out of the sound before the next block came: a gap the user hears. The
// first of a sound's is said; the rest only in the details, as a busy machine repeats it.
void underflow(pa_stream*, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    if (p->underflows++ == 0)
        qCWarning(lcSound) << "the sound server ran out of the alarm's sound before the next "
                              "block came (a gap in the sound)";
    else
        qCDebug(lcSound) << "the sound server ran out of the alarm's sound again, gap"
                         << p->underflows;
}

// The server moved the sound to another output (the default one changed, or its output
// went away): whoever follows the sound is told.
void moved(pa_stream* stream, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    const char* device = pa_stream_get_device_name(stream);
    p->connection->SetPlayingSink(device ? device : "");
    qCInfo(lcSound).noquote() << QStringLiteral("the sound server moved the alarm's sound to %1")
                                     .arg(QString::fromUtf8(device ? device : "?"));
    wake(p);
}

void streamState(pa_stream* stream, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        const char* sink = pa_stream_get_device_name(stream);
        p->connection->SetPlayingSink(sink ? sink : "");
        if (pa_operation* op = pa_context_get_sink_input_info(pa_stream_get_context(stream),
                                                              pa_stream_get_index(stream),
                                                              &checkStreamVolume, nullptr))
            pa_operation_unref(op);
        const qint64 frames = p->source->Frames();
        if (!p->looping && !p->stall && frames >= 0) {
            struct timeval when;
            pa_gettimeofday(&when);
            pa_timeval_add(&when, playOutTime(frames, p->spec.rate));
            pa_mainloop_api* api = p->loop->Api();
            p->stall = api->time_new(api, &when, &stalled, p);
        }
        if (p->state == PlaybackState::Starting) {
            *p->failing = false;
            const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - p->asked);
            const char* device = pa_stream_get_device_name(stream);
            qCInfo(lcSound).noquote()
                << QStringLiteral("sound started on %1, %2 ms after it was asked (%3)")
                       .arg(QString::fromUtf8(device ? device : "?"))
                       .arg(after.count())
                       .arg(p->looping ? QStringLiteral("looped") : QStringLiteral("once"));
        }
        setState(p, PlaybackState::Playing);
    } else if (!PA_STREAM_IS_GOOD(state)) {
        lose(p, "its stream ended");
    }
}

void openStream(Playback* p) {
    pa_channel_map map;
    if (!pa_channel_map_init_extend(&map, p->spec.channels, PA_CHANNEL_MAP_WAVEEX)) {
        setState(p, PlaybackState::Lost);
        return;
    }
    // An alarm, not an event: the desktop's "system sounds" setting turns events down.
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "alarm");
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Alarm");
    p->stream =
        pa_stream_new_with_proplist(p->connection->Context(), "Alarm", &p->spec, &map, props);
    pa_proplist_free(props);
    if (!p->stream) {
        setState(p, PlaybackState::Lost);
        return;
    }
    pa_stream_set_state_callback(p->stream, &streamState, p);
    pa_stream_set_write_callback(p->stream, &fillStream, p);
    pa_stream_set_underflow_callback(p->stream, &underflow, p);
    pa_stream_set_moved_callback(p->stream, &moved, p);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatencyUs, &p->spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    // Full stream volume and unmuted, said outright: the server's memory of a stream
    // of this program or of this role, once muted or turned down in a mixer, would
    // otherwise silence every later alarm. The level is the output's, which the alarm sets.
    pa_cvolume volume;
    pa_cvolume_set(&volume, p->spec.channels, PA_VOLUME_NORM);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED);
    if (pa_stream_connect_playback(p->stream, nullptr, &attr, flags, &volume, nullptr) < 0)
        setState(p, PlaybackState::Lost);
}

// Locked: the source that follows one that ran dry. The asked sound again while it gives
// sound; once it gives nothing (or less than a second since it was last opened again),
// the default sound, and after that the program's own tone.
std::unique_ptr<SoundSource> nextSource(Playback* p) {
    if (p->origin == SoundOrigin::Asked) {
        const bool barelyPlayed = p->reopened && p->given < qint64(p->spec.rate);
        if (!barelyPlayed) {
            if (auto source = OpenAskedSound(p->name, p->asFile)) {
                qCWarning(lcSound).noquote()
                    << QStringLiteral("the looped sound \"%1\" ran dry; started again from it")
                           .arg(p->name);
                p->reopened = true;
                return source;
            }
        }
        qCWarning(lcSound).noquote()
            << QStringLiteral("the looped sound \"%1\" gives no sound any more").arg(p->name);
        qCInfo(lcSound) << "the loop goes on with the default sound";
        p->origin = SoundOrigin::Default;
        p->reopened = false;
        return DefaultSound();
    }
    qCWarning(lcSound) << "the default sound ran dry; the loop goes on with the built-in tone";
    p->origin = SoundOrigin::BuiltIn;
    return PcmSound(BuiltInAlarmTone());
}

void openStream(Playback* p);

pa_sample_spec specOf(const SoundSource& source) {
    return {PA_SAMPLE_S16NE, static_cast<uint32_t>(source.SampleRate()),
            static_cast<uint8_t>(std::clamp(source.Channels(), 0, int(PA_CHANNELS_MAX) + 1))};
}

bool playable(const SoundSource& source) {
    const pa_sample_spec spec = specOf(source);
    return spec.channels >= 1 && spec.channels <= PA_CHANNELS_MAX && pa_sample_spec_valid(&spec);
}

// Locked: a loop whose source ran dry goes on with the next one, in the same stream when
// the format is the same (no gap), else in a new stream on the same connection.
void renewed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* p = static_cast<Playback*>(userdata);
    pa_mainloop_api* api = p->loop->Api();
    api->time_free(std::exchange(p->renew, nullptr));
    // Ends at the built-in tone at the latest, which always plays.
    std::unique_ptr<SoundSource> next = nextSource(p);
    while (!next || !playable(*next))
        next = nextSource(p);
    p->source = std::move(next);
    p->given = 0;
    p->dry = false;
    const pa_sample_spec spec = specOf(*p->source);
    if (p->stream && pa_sample_spec_equal(&spec, &p->spec)) {
        if (pa_stream_get_state(p->stream) == PA_STREAM_READY) {
            const std::size_t writable = pa_stream_writable_size(p->stream);
            if (writable != static_cast<std::size_t>(-1))
                fillStream(p->stream, writable, p);
        }
        return;
    }
    closeStream(p);
    p->spec = spec;
    p->frameBytes = std::size_t(spec.channels) * sizeof(qint16);
    pa_context* context = p->connection->Context();
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
        openStream(p);
}

// Locked: opens the stream at once on a ready connection; on one still on its way the
// stream opens when it is ready (the player is told), however late that is.
bool start(Playback* p) {
    if (!playable(*p->source)) {
        qCWarning(lcSound).noquote()
            << QStringLiteral("sound not started: \"%1\" has a format the server cannot play")
                   .arg(p->name);
        return false;
    }
    p->spec = specOf(*p->source);
    p->frameBytes = std::size_t(p->spec.channels) * sizeof(qint16);
    pa_context* context = p->connection->Begin();
    if (!context) {
        qCWarning(lcSound) << "sound not started: no connection to the sound server could begin";
        return false;
    }
    if (pa_context_get_state(context) == PA_CONTEXT_READY)
        openStream(p);
    return true;
}

// The sound asked for, or the default sound in its place.
void openSource(Playback* p) {
    p->source = OpenAskedSound(p->name, p->asFile);
    if (p->source)
        return;
    if (!p->name.isEmpty())
        qCWarning(lcSound).noquote() << QStringLiteral("\"%1\" gives no sound").arg(p->name);
    qCInfo(lcSound) << "playing the default sound instead";
    p->origin = SoundOrigin::Default;
    p->source = DefaultSound();
}

bool started(const Playback& p) {
    return p.state == PlaybackState::Playing || p.state == PlaybackState::Finished;
}

class PulseAudioPlayer final : public Player, private Connection::Listener {
public:
    PulseAudioPlayer(Connection* connection, std::function<void()> changed)
        : connection_(connection), loop_(connection ? &connection->EventLoop() : nullptr),
          changed_(std::move(changed)) {}

    ~PulseAudioPlayer() override {
        if (!loop_)
            return;
        Loop::Guard guard(*loop_);
        connection_->Unlisten(this);
        stopCurrent(sounds_);
    }

    bool PlaySound(const QString* name, quint32 flags) override {
        if (!loop_)
            return false;
        {
            Loop::Guard guard(*loop_);
            // Told of the connection from the first request on: the player is made
            // before its loop runs, on the window's thread.
            if (!listening_) {
                connection_->Listen(this);
                listening_ = true;
            }
            // Every request ends the sound before it; a stop request does no more.
            stopCurrent(sounds_);
            if (!name)
                return true;
        }
        if (!loop_->Run()) {
            qCWarning(lcSound) << "sound not started: the sound server's client library cannot "
                                  "be used";
            return false;
        }
        auto p = std::make_shared<Playback>();
        p->loop = loop_;
        p->connection = connection_;
        p->changed = &changed_;
        p->failing = &sounds_.failing;
        p->name = *name;
        p->asFile = (flags & SND_FILENAME) != 0;
        openSource(p.get());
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
        if (p->state == PlaybackState::Starting)
            qCWarning(lcSound) << "sound not started: the server did not let it start in time";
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
    // A sound waiting for the connection opens its stream now.
    void ConnectionReady(pa_context*) override {
        Playback* p = sounds_.current.get();
        if (p && !p->stream && !p->dry && p->state == PlaybackState::Starting)
            openStream(p);
    }
    void ConnectionLost() override {
        if (sounds_.current)
            lose(sounds_.current.get(), "its connection to the sound server ended");
    }

    Connection* connection_;
    Loop* loop_;
    const std::function<void()> changed_;
    Sounds sounds_;
    bool listening_ = false;
};

} // namespace

std::unique_ptr<Player> MakePulsePlayer(pulse::Connection* connection,
                                        std::function<void()> changed) {
    return std::make_unique<PulseAudioPlayer>(connection, std::move(changed));
}

} // namespace platform
