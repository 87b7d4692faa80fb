// Any bytes as a sound file: opened or refused, never a crash, and what opens keeps the
// promised bounds in every block read from it, looped or not.

#include "platform/SoundFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// libsndfile leaks libvorbis' stream record when an Ogg stream breaks off inside its
// headers: a leak of the library, not of this program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbis.so\n";
}

namespace {

[[noreturn]] void outOfBounds(const char* what, long long value) {
    std::fprintf(stderr, "out of bounds: %s %lld\n", what, value);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto sound = platform::OpenSoundData(data, size);
    if (!sound)
        return 0;
    const int channels = sound->Channels();
    if (channels < 1 || channels > platform::kMaxSoundChannels)
        outOfBounds("channels", channels);
    if (sound->SampleRate() < 1000 || sound->SampleRate() > 384000)
        outOfBounds("rate", sound->SampleRate());
    constexpr std::size_t kBlock = 1000;
    std::vector<int16_t> block(kBlock * std::size_t(channels));
    // A bounded number of blocks: a loop never ends by itself.
    for (int i = 0; i < 64; ++i) {
        const std::size_t got = sound->Read(block.data(), kBlock, i % 2 == 1);
        if (got > kBlock)
            outOfBounds("frames read", static_cast<long long>(got));
    }
    return 0;
}
