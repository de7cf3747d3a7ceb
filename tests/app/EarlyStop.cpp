// SPDX-License-Identifier: MIT
// Preloaded into the station by the stop-signal test: its initialiser sends the process SIGTERM while the
// libraries are still being initialised, long before main, as a stop that comes in a start's first
// milliseconds does.
#include <csignal>

namespace {

__attribute__((constructor)) void stopAtOnce()
{
    ::raise(SIGTERM);
}

} // namespace
