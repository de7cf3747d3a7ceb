// SPDX-License-Identifier: MIT
// Times the real station executable from process start to the end of its opening sequence, which it
// reports on standard error when SORVELIN_REPORT_READY=1.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct StartupRun {
    bool ready = false; // "ready" rather than "not ready" or nothing
    double ms = 0;      // from just before the spawn to the line
    std::string output; // what the station wrote to standard error, for the error report
};

// Starts `executable` with exactly `environment`, waits for its ready line (at most timeoutMs), then
// stops it with SIGTERM and waits for it to end.
StartupRun timeStartup(const std::string& executable, const std::vector<std::string>& environment,
                       int timeoutMs);

} // namespace bench
