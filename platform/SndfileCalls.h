#pragma once

#include <string>

namespace platform {

// libsndfile is opened the first time a sound is decoded (platform/LateLibrary.h): true
// when it can be, else no file can be decoded, and SoundLibraryError says why.
bool SoundLibraryOpen();
const std::string& SoundLibraryError();

} // namespace platform
