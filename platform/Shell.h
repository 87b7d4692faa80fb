#pragma once

#include <QString>

namespace platform {

// Hands an address (a web page, a "mailto:" link) to the desktop's handler for its
// scheme and returns without waiting for it. Whether a handler was found is not
// reported: the caller goes on either way.
void ShellExecute(const QString& address);

} // namespace platform
