/*
 * Converts between 16-bit left/right levels and PulseAudio's per-channel volumes, and drives
 * volume and mute of one sink behind the WaveOut calls. Apart from waveOutRestore, a call goes
 * through withDefaultSink, which sets a deadline, takes the loop's lock, gets the connection and
 * asks for the sink afresh; setters pass an action that runs under that same lock. Answers arrive
 * in callbacks that write into locals of the waiting call. Before a change the old state goes into
 * kept_, and waveOutRestore writes it back by sink name. kept_ belongs to one server and is
 * emptied when the connection names another.
 */
#include "platform/PulseVolume.h"

#include "platform/Log.h"
#include "platform/PulseConnection.h"

#include <pulse/introspect.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Rounds to the nearest step, in 64 bits because the product overflows 32. Level 65535 gives 65536
// (PA_VOLUME_NORM), 32767 stays 32767 and 32768 gives 32769. PulseToLevel undoes this exactly for
// each level, which the "already as asked" test in LevelledVolume relies on.
pa_volume_t LevelToPulse(quint16 level) {
    return static_cast<pa_volume_t>((quint64(level) * 65536 + 32767) / 65535);
}

// Volumes above 65536 (over 100 %) are cut to 65535, so 65536 and 98304 both read as full level.
quint16 PulseToLevel(pa_volume_t volume) {
    const quint64 level = (quint64(volume) * 65535 + 32768) / 65536;
    return static_cast<quint16>(std::min<quint64>(level, 65535));
}

namespace {

// Centre, LFE and mono positions are neither left nor right: LevelsOf counts them just in its
// fallback, while VolumeFor and LevelledVolume give them the louder of the two levels.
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

// Each side reads as its loudest channel. A side without channels falls back to the loudest of
// all, so a mono sink at 32768 gives {32768, 32768} rather than silence.
std::pair<quint16, quint16> LevelsOf(const pa_cvolume& volume, const pa_channel_map& map) {
    pa_volume_t left = PA_VOLUME_MUTED, right = PA_VOLUME_MUTED, any = PA_VOLUME_MUTED;
    bool hasLeft = false, hasRight = false;
    // The smaller count keeps the loop within the channels that have both a value and a position.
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

// Builds a volume from nothing, with all channels of a side equal; LevelledVolume is the one that
// keeps the differences between channels.
pa_cvolume VolumeFor(const pa_channel_map& map, quint16 left, quint16 right) {
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    // The cap keeps the writes below inside the fixed values array.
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

pa_volume_t scaled(pa_volume_t value, pa_volume_t target, pa_volume_t loudest) {
    // From silence there is no ratio to keep, so each channel takes the target; this also avoids
    // dividing by zero.
    if (loudest == PA_VOLUME_MUTED)
        return target;
    // Half the divisor is added to round to nearest, and the loudest channel lands exactly on the
    // target. With loudest 40000 and target 32769, a channel at 20000 becomes (20000 * 32769 +
    // 20000) / 40000 = 16385, still half as loud.
    const quint64 v = (quint64(value) * target + loudest / 2) / loudest;
    return static_cast<pa_volume_t>(std::min<quint64>(v, PA_VOLUME_MAX));
}

} // namespace

// Moves each side to the asked level while keeping the proportions of its channels. It needs two
// passes: the loudest of each group must be known before a channel can be scaled against it.
pa_cvolume LevelledVolume(const pa_cvolume& current, const pa_channel_map& map, quint16 left,
                          quint16 right) {
    // Starting from a copy leaves channels without a position in the map at their current value.
    pa_cvolume volume = current;
    const unsigned channels = std::min<unsigned>(current.channels, map.channels);
    pa_volume_t loudestLeft = PA_VOLUME_MUTED, loudestRight = PA_VOLUME_MUTED;
    pa_volume_t loudest = PA_VOLUME_MUTED;
    for (unsigned i = 0; i < channels; ++i) {
        const pa_volume_t v = current.values[i];
        loudest = std::max(loudest, v);
        if (isLeft(map.map[i]))
            loudestLeft = std::max(loudestLeft, v);
        else if (isRight(map.map[i]))
            loudestRight = std::max(loudestRight, v);
    }
    const auto level = [&](pa_volume_t v, pa_volume_t groupLoudest, quint16 asked) {
        // A side that already reads as asked keeps every channel as it is.
        if (PulseToLevel(groupLoudest) == asked)
            return v;
        return scaled(v, LevelToPulse(asked), groupLoudest);
    };
    for (unsigned i = 0; i < channels; ++i) {
        const pa_volume_t v = current.values[i];
        if (isLeft(map.map[i]))
            volume.values[i] = level(v, loudestLeft, left);
        else if (isRight(map.map[i]))
            volume.values[i] = level(v, loudestRight, right);
        else
            volume.values[i] = level(v, loudest, std::max(left, right));
    }
    return volume;
}

// One match is enough. A null name or description counts as no match and never reaches strcmp.
bool IsPlaceholderSink(const char* name, const char* description) {
    return (name && std::strcmp(name, "auto_null") == 0) ||
           (description && std::strcmp(description, "Dummy Output") == 0);
}

namespace {

using pulse::Connection;
using pulse::Loop;

// A copy of what is needed from pa_sink_info, whose memory is valid only during the callback.
struct Sink {
    uint32_t index = PA_INVALID_INDEX;
    std::string name;
    bool placeholder = false;
    pa_channel_map map{};
    pa_cvolume volume{};
    bool muted = false;
};

// Called with the entry and eol 0, then with a null info at the end of the list, or with a
// negative eol on error. For an unknown sink the optional stays empty, which is how
// queryDefaultSink tells "no such sink" from a failed wait.
void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* sink = static_cast<std::optional<Sink>*>(userdata);
    if (info && eol == 0 && !*sink)
        *sink = Sink{info->index,
                     info->name ? info->name : "",
                     IsPlaceholderSink(info->name, info->description),
                     info->channel_map,
                     info->volume,
                     info->mute != 0};
}

// Asked after a failed wait, to tell a silent server (deadline passed) from a wait that ended
// early for another reason.
bool late(pulse::Deadline deadline) {
    return std::chrono::steady_clock::now() >= deadline;
}

QString describe(const pa_cvolume& volume, const pa_channel_map& map) {
    char text[PA_CVOLUME_SNPRINT_VERBOSE_MAX];
    return QString::fromUtf8(pa_cvolume_snprint_verbose(text, sizeof text, &volume, &map, 0));
}

// What one call learns of the server.
enum class Found { NoServer, NoAnswer, NoSink, Sink };

struct Success {
    // Starts as false, so an operation that ends without a confirming callback counts as refused.
    bool ok = false;
};

void succeeded(pa_context*, int success, void* userdata) {
    static_cast<Success*>(userdata)->ok = success != 0;
}

// Locked: waits for a change of the sink; a server that answers "no" refused it.
quint32 await(Loop& loop, pa_operation* op, const Success& success, pulse::Deadline deadline) {
    if (loop.WaitFor(op, deadline))
        return success.ok ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
    // Keeping timeout apart from error matters to waveOutRestore, which stops at a timeout with
    // kept_ untouched so that the call can be repeated.
    return late(deadline) ? MMSYSERR_TIMEDOUT : MMSYSERR_ERROR;
}

// What an output had before the program first changed it, to put back.
struct Kept {
    // The name is the key, and restore addresses the sink by it, because an index does not survive
    // a server restart.
    std::string sink;
    // Empty until the volume is first changed or the start-up levels are kept; restore skips an
    // empty one. The mute below is tracked separately, so changing one does not put back the
    // other.
    std::optional<pa_cvolume> volume;
    pa_channel_map map{};
    std::optional<bool> muted;
    bool startUp = false; // the start-up levels: put back at every restore
};

class PulseAudioWaveOut final : public WaveOut {
public:
    // Without a connection loop_ is null too; the checks of loop_ in withDefaultSink and
    // waveOutRestore then end the call before connection_ is used.
    explicit PulseAudioWaveOut(Connection* connection)
        : connection_(connection), loop_(connection ? &connection->EventLoop() : nullptr) {}

    quint32 waveOutGetDevCaps(quint32 device, WAVEOUTCAPS& caps) override {
        Sink sink;
        const auto [code, found] = withDefaultSink(device, sink);
        // A server without a usable sink is still a success here, with no volume support reported;
        // the other calls turn that case into MMSYSERR_NODRIVER through noSink.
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
        // Left is in the low word and right in the high word: left 65535 with right 32768 packs to
        // 0x8000FFFF.
        packed = quint32(left) | (quint32(right) << 16);
        return MMSYSERR_NOERROR;
    }

    quint32 waveOutSetVolume(quint32 device, quint32 packed) override {
        return setOnDefaultSink(
            device,
            [this, packed](pa_context* context, const Sink& s, Success& success) -> pa_operation* {
                const auto left = static_cast<quint16>(packed & 0xFFFF);
                const auto right = static_cast<quint16>(packed >> 16);
                const pa_cvolume volume = LevelledVolume(s.volume, s.map, left, right);
                // Nothing is sent and no Kept entry is made, so a later restore does not touch an
                // output on this call's account. Setting ok with a null operation tells
                // setOnDefaultSink that the work is done.
                if (pa_cvolume_equal(&volume, &s.volume)) {
                    qCDebug(lcSound) << "output" << s.name.c_str() << "already at" << left << right;
                    success.ok = true;
                    return nullptr;
                }
                Kept& kept = keptFor(s.name);
                // Just the first change saves the volume; saving on later ones would replace the
                // original with the program's own setting. Levels stored by waveOutKeepLevels stay
                // for the same reason.
                if (!kept.volume) {
                    kept.volume = s.volume;
                    kept.map = s.map;
                }
                qCDebug(lcSound).noquote()
                    << "output" << s.name.c_str() << "set to" << describe(volume, s.map);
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
        return setOnDefaultSink(
            device,
            [this, muted](pa_context* context, const Sink& s, Success& success) -> pa_operation* {
                // As with the volume, a state that already fits counts as success and leaves
                // nothing to restore.
                if (s.muted == muted) {
                    success.ok = true;
                    return nullptr;
                }
                Kept& kept = keptFor(s.name);
                if (!kept.muted)
                    kept.muted = s.muted;
                qCDebug(lcSound) << "output" << s.name.c_str() << (muted ? "muted" : "unmuted");
                return pa_context_set_sink_mute_by_index(context, s.index, muted, &succeeded,
                                                         &success);
            });
    }

    quint32 waveOutGetName(quint32 device, QString& name) override {
        Sink sink;
        const auto [code, found] = withDefaultSink(device, sink);
        if (found != Found::Sink)
            return noSink(code);
        name = QString::fromStdString(sink.name);
        return MMSYSERR_NOERROR;
    }

    // Makes the present volume of the current output the one to return to, overwriting a volume
    // saved by an earlier change. A saved mute state is left as it is.
    quint32 waveOutKeepLevels(quint32 device) override {
        Sink sink;
        const auto [code, found] = withDefaultSink(device, sink);
        if (found != Found::Sink)
            return noSink(code);
        // One output at most holds start-up levels. An entry that loses the flag is still put back
        // at the next restore and then dropped.
        for (Kept& kept : kept_)
            kept.startUp = false;
        Kept& kept = keptFor(sink.name);
        kept.volume = sink.volume;
        kept.map = sink.map;
        kept.startUp = true;
        qCInfo(lcSound).noquote() << QStringLiteral("start-up levels of output %1: %2")
                                         .arg(QString::fromStdString(sink.name),
                                              describe(sink.volume, sink.map));
        return MMSYSERR_NOERROR;
    }

    // Puts back the outputs in kept_ under one lock and one shared deadline. If neither levels nor
    // unmutes is asked for, nothing is sent, but the saved states are still pruned at the end.
    quint32 waveOutRestore(quint32 device, const WaveRestore& what) override {
        if (device != WAVE_MAPPER && device != 0)
            return MMSYSERR_BADDEVICEID;
        if (!loop_)
            return MMSYSERR_NODRIVER;
        const pulse::Deadline deadline = pulse::DeadlineIn(pulse::kCallDeadline);
        Loop::Guard guard(*loop_);
        quint32 result = MMSYSERR_NOERROR;
        if (what.levels || what.unmutes) {
            bool timedOut = false;
            pa_context* context = connection(deadline, timedOut);
            // Returns before the pruning, so kept_ is complete for the next try. A connection that
            // fails without a timeout instead gives MMSYSERR_NODRIVER and does reach the pruning.
            if (!context && timedOut) {
                qCWarning(lcSound) << "restore: the sound server did not answer; trying again";
                return MMSYSERR_TIMEDOUT;
            }
            for (const Kept& kept : kept_) {
                if (!context)
                    break;
                const quint32 code = restore(*context, kept, what, deadline);
                // Stops at once, since the deadline is shared and the remaining outputs would have
                // no time left. The next try repeats outputs already done, which just sets the
                // same values again.
                if (code == MMSYSERR_TIMEDOUT) {
                    qCWarning(lcSound) << "restore: the sound server did not answer; trying again";
                    return code;
                }
                // Other errors do not stop the loop, so one refused output does not keep the rest
                // from being restored; the last error is returned.
                if (code != MMSYSERR_NOERROR)
                    result = code;
            }
            if (!context)
                result = MMSYSERR_NODRIVER;
        }
        // Only the start-up levels are kept for the next restore.
        std::erase_if(kept_, [](const Kept& kept) { return !kept.startUp; });
        // The start-up entry keeps its volume but forgets the mute, so the next waveOutSetMute
        // that changes something saves the state afresh.
        for (Kept& kept : kept_)
            kept.muted.reset();
        return result;
    }

private:
    using Action = std::function<quint32(Loop&, pa_context*, const Sink&, pulse::Deadline)>;

    // Finds the entry or adds an empty one. The reference points into the vector and is good until
    // the next entry is added or removed.
    Kept& keptFor(const std::string& sink) {
        for (Kept& kept : kept_)
            if (kept.sink == sink)
                return kept;
        Kept kept;
        kept.sink = sink;
        kept_.push_back(std::move(kept));
        return kept_.back();
    }

    // Locked: puts one output back; a sink that has gone meanwhile is passed over.
    quint32 restore(pa_context& context, const Kept& kept, const WaveRestore& what,
                    pulse::Deadline deadline) {
        quint32 result = MMSYSERR_NOERROR;
        if (what.levels && kept.volume) {
            Success success;
            result = await(*loop_,
                           pa_context_set_sink_volume_by_name(&context, kept.sink.c_str(),
                                                              &*kept.volume, &succeeded, &success),
                           success, deadline);
            if (result == MMSYSERR_NOERROR)
                qCInfo(lcSound).noquote() << "restored output" << kept.sink.c_str() << "to"
                                          << describe(*kept.volume, kept.map);
            else if (result != MMSYSERR_TIMEDOUT)
                qCWarning(lcSound) << "could not restore the levels of output" << kept.sink.c_str();
        }
        // After a timeout there is no time for the mute, but a refused volume does not prevent it.
        if (result == MMSYSERR_TIMEDOUT || !what.unmutes || !kept.muted)
            return result;
        Success success;
        const quint32 mute =
            await(*loop_,
                  pa_context_set_sink_mute_by_name(&context, kept.sink.c_str(), *kept.muted,
                                                   &succeeded, &success),
                  success, deadline);
        if (mute == MMSYSERR_NOERROR)
            qCInfo(lcSound) << "restored output" << kept.sink.c_str()
                            << (*kept.muted ? "muted" : "unmuted");
        else if (mute != MMSYSERR_TIMEDOUT)
            qCWarning(lcSound) << "could not restore the mute of output" << kept.sink.c_str();
        // A mute failure takes precedence; otherwise the result of the volume stands.
        return mute == MMSYSERR_NOERROR ? result : mute;
    }

    // Locked: the one connection, made again when the server went away (or another
    // server was named meanwhile).
    pa_context* connection(pulse::Deadline deadline, bool& timedOut) {
        // Must come before Server() is read, since getting the connection ready may switch
        // servers. Clearing kept_ afterwards prevents a sink of the same name on the new server
        // from receiving the old one's levels.
        pa_context* context = connection_->Ready(deadline, &timedOut);
        // Another server's outputs are not the ones changed.
        if (connection_->Server() != server_) {
            kept_.clear();
            server_ = connection_->Server();
        }
        return context;
    }

    // Locked: the output the alarm's sound plays on while one plays, else the default
    // sink of the connected server, asked anew each time. A placeholder counts as none.
    Found queryDefaultSink(pa_context* context, pulse::Deadline deadline, Sink& sink) {
        std::optional<Sink> found;
        const std::string playing = connection_->PlayingSink();
        if (!playing.empty()) {
            if (!loop_->WaitFor(
                    pa_context_get_sink_info_by_name(context, playing.c_str(), &sinkInfo, &found),
                    deadline))
                return late(deadline) ? Found::NoAnswer : Found::NoServer;
            // The wait succeeded but no entry came, so the sink no longer exists, and the query
            // below falls back to the default one.
            if (!found)
                qCDebug(lcSound) << "the output" << playing.c_str()
                                 << "of the alarm's sound has gone; the default output then";
        }
        if (!found) {
            pa_operation* op =
                pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", &sinkInfo, &found);
            if (!loop_->WaitFor(op, deadline))
                return late(deadline) ? Found::NoAnswer : Found::NoServer;
        }
        // Rejecting an empty or mismatched channel layout means callers get a sink whose volume
        // and map describe the same channels.
        if (!found || found->map.channels == 0 || found->volume.channels != found->map.channels)
            return Found::NoSink;
        if (found->placeholder) {
            // The flag limits the warning to one per spell on a placeholder, though the sink is
            // asked for at each call; a real sink resets it.
            if (!placeholderSeen_)
                qCWarning(lcSound) << "the default output" << found->name.c_str()
                                   << "is a placeholder: waiting for a real output";
            placeholderSeen_ = true;
            return Found::NoSink;
        }
        if (placeholderSeen_)
            qCInfo(lcSound) << "a real output is there:" << found->name.c_str();
        placeholderSeen_ = false;
        // Written on this path alone, so callers must see Found::Sink before they read the sink.
        sink = *found;
        return Found::Sink;
    }

    // One change to the default sink, answered by the server before the deadline. The
    // change may find nothing to do and start no operation.
    template <typename Start> quint32 setOnDefaultSink(quint32 device, Start start) {
        Sink sink;
        const auto [code, found] = withDefaultSink(
            device, sink,
            [&start](Loop& loop, pa_context* context, const Sink& s, pulse::Deadline deadline) {
                Success success;
                pa_operation* op = start(context, s, success);
                // A null operation means either that start had nothing to do and set ok, or that
                // libpulse could not begin the request and ok is still false.
                if (!op)
                    return success.ok ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
                return await(loop, op, success, deadline);
            });
        return found == Found::Sink ? code : noSink(code);
    }

    // A server that answered without a default sink has no device.
    static quint32 noSink(quint32 code) {
        return code == MMSYSERR_NOERROR ? MMSYSERR_NODRIVER : code;
    }

    // One call on the one connection, all of it within the call's deadline; each call
    // asks the server anew for its default sink. A server that is there but silent until
    // the deadline gives MMSYSERR_TIMEDOUT, never "no device".
    std::pair<quint32, Found> withDefaultSink(quint32 device, Sink& sink,
                                              const Action& action = {}) {
        // WAVE_MAPPER and 0 both mean the same single output.
        if (device != WAVE_MAPPER && device != 0)
            return {MMSYSERR_BADDEVICEID, Found::NoServer};
        // Taken before the lock, so time spent waiting for the lock counts against the call as
        // well.
        const pulse::Deadline deadline = pulse::DeadlineIn(pulse::kCallDeadline);
        if (!loop_)
            return {MMSYSERR_NODRIVER, Found::NoServer};
        // Held until the return, so the sink's state cannot be changed by another call on this
        // loop between the query and the action.
        Loop::Guard guard(*loop_);
        bool timedOut = false;
        pa_context* context = connection(deadline, timedOut);
        Found found = context ? queryDefaultSink(context, deadline, sink)
                              : (timedOut ? Found::NoAnswer : Found::NoServer);
        // The server went away since the last call (a restart): once more on a new
        // connection.
        if (found == Found::NoServer && context &&
            pa_context_get_state(context) != PA_CONTEXT_READY) {
            // One retry, within the same deadline. The action has not run yet at this point, so a
            // change is not sent twice.
            context = connection(deadline, timedOut);
            found = context ? queryDefaultSink(context, deadline, sink)
                            : (timedOut ? Found::NoAnswer : Found::NoServer);
        }
        // Found::NoSink also leaves this at MMSYSERR_NOERROR, so callers must look at found and
        // not at the code alone.
        quint32 code = MMSYSERR_NOERROR;
        if (found == Found::NoServer)
            code = MMSYSERR_NODRIVER;
        else if (found == Found::NoAnswer)
            code = MMSYSERR_TIMEDOUT;
        else if (found == Found::Sink && action)
            code = action(*loop_, context, sink, deadline);
        if (code == MMSYSERR_TIMEDOUT)
            qCWarning(lcSound) << "the sound server did not answer within"
                               << pulse::kCallDeadline.count() << "ms";
        return {code, found};
    }

    // Not owned: the connection and its loop must outlive this object.
    Connection* connection_;
    Loop* loop_;
    // Worker only (and under the loop's lock).
    std::string server_;
    bool placeholderSeen_ = false;
    std::vector<Kept> kept_;
};

} // namespace

std::unique_ptr<WaveOut> MakePulseWaveOut(pulse::Connection* connection) {
    return std::make_unique<PulseAudioWaveOut>(connection);
}

} // namespace platform
