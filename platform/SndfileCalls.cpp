// The libsndfile functions the program calls, passed on to libsndfile as opened at its
// first use: the program does not load it at its start.

#include "platform/SndfileCalls.h"

#include "platform/LateLibrary.h"

#include <sndfile.h>

// clang-format off
#define DAWNLING_SNDFILE_CALLS(X) \
    X(SNDFILE*, sf_open_fd, (int fd, int mode, SF_INFO* sfinfo, int close_desc), (fd, mode, sfinfo, close_desc)) \
    X(SNDFILE*, sf_open_virtual, (SF_VIRTUAL_IO* sfvirtual, int mode, SF_INFO* sfinfo, void* user_data), (sfvirtual, mode, sfinfo, user_data)) \
    X(int, sf_error, (SNDFILE* sndfile), (sndfile)) \
    X(sf_count_t, sf_seek, (SNDFILE* sndfile, sf_count_t frames, int whence), (sndfile, frames, whence)) \
    X(sf_count_t, sf_readf_float, (SNDFILE* sndfile, float* ptr, sf_count_t frames), (sndfile, ptr, frames)) \
    X(int, sf_close, (SNDFILE* sndfile), (sndfile))
// clang-format on

DAWNLING_LATE_LIBRARY("libsndfile.so.1", DAWNLING_SNDFILE_CALLS)

namespace platform {

bool SoundLibraryOpen() {
    return lateLibrary().Open();
}

const std::string& SoundLibraryError() {
    return lateLibrary().Error();
}

} // namespace platform
