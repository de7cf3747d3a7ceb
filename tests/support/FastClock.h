// SPDX-License-Identifier: MIT
// A steady clock sixty times faster than the real one, for the data module's rest after a dropped attach.
// A relay in front of a stopped server closes each link it has accepted, which the station rightly takes for
// a server that crashed on the attach; with this clock the minute it then leaves the server alone passes in
// a second, so tests of healing through a relay stay about healing.
#pragma once

#include <chrono>
#include <functional>

namespace sorvelin::test {

inline std::function<std::chrono::steady_clock::time_point()> FastClock()
{
    return [start = std::chrono::steady_clock::now()] {
        return start + (std::chrono::steady_clock::now() - start) * 60;
    };
}

} // namespace sorvelin::test
