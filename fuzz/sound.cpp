// Any bytes as a sound file: decoded or refused, never a crash, and what decodes
// keeps the promised bounds.

#include "platform/SoundFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libsndfile leaks libvorbis' stream record when an Ogg stream breaks off inside its
// headers: a leak of the library, not of this program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbis.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<platform::Pcm> pcm = platform::DecodeSoundData(data, size);
    if (!pcm)
        return 0;
    const bool ok = pcm->channels >= 1 && pcm->channels <= platform::kMaxSoundChannels &&
                    pcm->sampleRate > 0 && pcm->samples.size() % std::size_t(pcm->channels) == 0 &&
                    pcm->Frames() > 0 && pcm->Seconds() <= platform::kMaxSoundSeconds;
    if (!ok) {
        std::fprintf(stderr, "decoded out of bounds: %d channels, %d Hz, %zu samples\n",
                     pcm->channels, pcm->sampleRate, pcm->samples.size());
        std::abort();
    }
    return 0;
}
