#pragma once

#include <string>

namespace platform::pulse {

// libpulse is opened the first time it is used (platform/LateLibrary.h): true when it
// can be, else the sound layer works as with no sound server, and ClientLibraryError
// says why.
bool ClientLibraryOpen();
const std::string& ClientLibraryError();

} // namespace platform::pulse
