// The libpulse functions the sound layer calls, passed on to libpulse as opened at its
// first use, on the sound service's thread: the program does not load it at its start.

#include "platform/PulseCalls.h"

#include "platform/LateLibrary.h"

#include <pulse/pulseaudio.h>

// clang-format off
#define DAWNLING_PULSE_CALLS(X) \
    X(pa_channel_map*, pa_channel_map_init_extend, (pa_channel_map* m, unsigned channels, pa_channel_map_def_t def), (m, channels, def)) \
    X(int, pa_context_connect, (pa_context* c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api), (c, server, flags, api)) \
    X(void, pa_context_disconnect, (pa_context* c), (c)) \
    X(int, pa_context_errno, (const pa_context* c), (c)) \
    X(pa_operation*, pa_context_get_sink_info_by_name, (pa_context* c, const char* name, pa_sink_info_cb_t cb, void* userdata), (c, name, cb, userdata)) \
    X(pa_operation*, pa_context_get_sink_input_info, (pa_context* c, uint32_t idx, pa_sink_input_info_cb_t cb, void* userdata), (c, idx, cb, userdata)) \
    X(pa_context_state_t, pa_context_get_state, (const pa_context* c), (c)) \
    X(pa_context*, pa_context_new, (pa_mainloop_api* mainloop, const char* name), (mainloop, name)) \
    X(pa_operation*, pa_context_set_sink_input_mute, (pa_context* c, uint32_t idx, int mute, pa_context_success_cb_t cb, void* userdata), (c, idx, mute, cb, userdata)) \
    X(pa_operation*, pa_context_set_sink_input_volume, (pa_context* c, uint32_t idx, const pa_cvolume* volume, pa_context_success_cb_t cb, void* userdata), (c, idx, volume, cb, userdata)) \
    X(pa_operation*, pa_context_set_sink_mute_by_index, (pa_context* c, uint32_t idx, int mute, pa_context_success_cb_t cb, void* userdata), (c, idx, mute, cb, userdata)) \
    X(pa_operation*, pa_context_set_sink_mute_by_name, (pa_context* c, const char* name, int mute, pa_context_success_cb_t cb, void* userdata), (c, name, mute, cb, userdata)) \
    X(pa_operation*, pa_context_set_sink_volume_by_index, (pa_context* c, uint32_t idx, const pa_cvolume* volume, pa_context_success_cb_t cb, void* userdata), (c, idx, volume, cb, userdata)) \
    X(pa_operation*, pa_context_set_sink_volume_by_name, (pa_context* c, const char* name, const pa_cvolume* volume, pa_context_success_cb_t cb, void* userdata), (c, name, volume, cb, userdata)) \
    X(void, pa_context_set_state_callback, (pa_context* c, pa_context_notify_cb_t cb, void* userdata), (c, cb, userdata)) \
    X(void, pa_context_unref, (pa_context* c), (c)) \
    X(pa_volume_t, pa_cvolume_avg, (const pa_cvolume* a), (a)) \
    X(int, pa_cvolume_channels_equal_to, (const pa_cvolume* a, pa_volume_t v), (a, v)) \
    X(int, pa_cvolume_equal, (const pa_cvolume* a, const pa_cvolume* b), (a, b)) \
    X(pa_cvolume*, pa_cvolume_init, (pa_cvolume* a), (a)) \
    X(pa_cvolume*, pa_cvolume_set, (pa_cvolume* a, unsigned channels, pa_volume_t v), (a, channels, v)) \
    X(char*, pa_cvolume_snprint_verbose, (char* s, size_t l, const pa_cvolume* c, const pa_channel_map* map, int print_dB), (s, l, c, map, print_dB)) \
    X(struct timeval*, pa_gettimeofday, (struct timeval* tv), (tv)) \
    X(void, pa_operation_cancel, (pa_operation* o), (o)) \
    X(pa_operation_state_t, pa_operation_get_state, (const pa_operation* o), (o)) \
    X(void, pa_operation_set_state_callback, (pa_operation* o, pa_operation_notify_cb_t cb, void* userdata), (o, cb, userdata)) \
    X(void, pa_operation_unref, (pa_operation* o), (o)) \
    X(void, pa_proplist_free, (pa_proplist* p), (p)) \
    X(pa_proplist*, pa_proplist_new, (), ()) \
    X(int, pa_proplist_sets, (pa_proplist* p, const char* key, const char* value), (p, key, value)) \
    X(int, pa_sample_spec_equal, (const pa_sample_spec* a, const pa_sample_spec* b), (a, b)) \
    X(int, pa_sample_spec_valid, (const pa_sample_spec* spec), (spec)) \
    X(int, pa_stream_begin_write, (pa_stream* p, void** data, size_t* nbytes), (p, data, nbytes)) \
    X(int, pa_stream_cancel_write, (pa_stream* p), (p)) \
    X(int, pa_stream_connect_playback, (pa_stream* s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags, const pa_cvolume* volume, pa_stream* sync_stream), (s, dev, attr, flags, volume, sync_stream)) \
    X(int, pa_stream_disconnect, (pa_stream* s), (s)) \
    X(pa_operation*, pa_stream_drain, (pa_stream* s, pa_stream_success_cb_t cb, void* userdata), (s, cb, userdata)) \
    X(pa_context*, pa_stream_get_context, (const pa_stream* p), (p)) \
    X(const char*, pa_stream_get_device_name, (const pa_stream* s), (s)) \
    X(uint32_t, pa_stream_get_index, (const pa_stream* s), (s)) \
    X(pa_stream_state_t, pa_stream_get_state, (const pa_stream* p), (p)) \
    X(pa_stream*, pa_stream_new_with_proplist, (pa_context* c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map, pa_proplist* p), (c, name, ss, map, p)) \
    X(void, pa_stream_set_moved_callback, (pa_stream* p, pa_stream_notify_cb_t cb, void* userdata), (p, cb, userdata)) \
    X(void, pa_stream_set_state_callback, (pa_stream* s, pa_stream_notify_cb_t cb, void* userdata), (s, cb, userdata)) \
    X(void, pa_stream_set_underflow_callback, (pa_stream* p, pa_stream_notify_cb_t cb, void* userdata), (p, cb, userdata)) \
    X(void, pa_stream_set_write_callback, (pa_stream* p, pa_stream_request_cb_t cb, void* userdata), (p, cb, userdata)) \
    X(void, pa_stream_unref, (pa_stream* s), (s)) \
    X(size_t, pa_stream_writable_size, (const pa_stream* p), (p)) \
    X(int, pa_stream_write, (pa_stream* p, const void* data, size_t nbytes, pa_free_cb_t free_cb, int64_t offset, pa_seek_mode_t seek), (p, data, nbytes, free_cb, offset, seek)) \
    X(const char*, pa_strerror, (int error), (error)) \
    X(void, pa_threaded_mainloop_free, (pa_threaded_mainloop* m), (m)) \
    X(pa_mainloop_api*, pa_threaded_mainloop_get_api, (pa_threaded_mainloop* m), (m)) \
    X(void, pa_threaded_mainloop_lock, (pa_threaded_mainloop* m), (m)) \
    X(pa_threaded_mainloop*, pa_threaded_mainloop_new, (), ()) \
    X(void, pa_threaded_mainloop_signal, (pa_threaded_mainloop* m, int wait_for_accept), (m, wait_for_accept)) \
    X(int, pa_threaded_mainloop_start, (pa_threaded_mainloop* m), (m)) \
    X(void, pa_threaded_mainloop_stop, (pa_threaded_mainloop* m), (m)) \
    X(void, pa_threaded_mainloop_unlock, (pa_threaded_mainloop* m), (m)) \
    X(void, pa_threaded_mainloop_wait, (pa_threaded_mainloop* m), (m)) \
    X(struct timeval*, pa_timeval_add, (struct timeval* tv, pa_usec_t v), (tv, v)) \
    X(size_t, pa_usec_to_bytes, (pa_usec_t t, const pa_sample_spec* spec), (t, spec))
// clang-format on

DAWNLING_LATE_LIBRARY("libpulse.so.0", DAWNLING_PULSE_CALLS)

namespace platform::pulse {

// Loop::start asks this before its first libpulse call. On false it makes no main loop, so
// Loop::Run answers false, Loop::Lock and Loop::Unlock do nothing, and Connection::Begin returns
// nullptr before it touches a context. That early answer keeps the pa_ functions listed above from
// being called with no library behind them, so new code that calls one of them must first have had
// true from here or from Loop::Run.
bool ClientLibraryOpen() {
    return lateLibrary().Open();
}

// Loop::start reads this for its log line right after ClientLibraryOpen has returned false. Keep
// that order, as the text explains a failed attempt to open and means nothing before one. The
// reference is passed straight through from the library object, so a caller that wants to keep the
// text copies it.
const std::string& ClientLibraryError() {
    return lateLibrary().Error();
}

} // namespace platform::pulse
