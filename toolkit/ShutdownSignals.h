#pragma once

namespace toolkit {

// SIGTERM, SIGINT and SIGHUP (and the end of the desktop session) end the loop like
// Close does, so the orderly shutdown still saves what it saves.
void InstallShutdownSignals();

} // namespace toolkit
