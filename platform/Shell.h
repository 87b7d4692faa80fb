#pragma once

#include <QString>
#include <functional>

namespace platform {

// Hands an address (a web page, a "mailto:" link) to the desktop's handler for its
// scheme and returns without waiting for it. Whether a handler was found is not
// reported: the caller goes on either way.
void ShellExecute(const QString& address);

// Test seam: receives the addresses in place of the desktop. An empty function
// restores the desktop.
using ShellExecuteHook = std::function<void(const QString& address)>;
void SetShellExecuteHook(ShellExecuteHook hook);

} // namespace platform
