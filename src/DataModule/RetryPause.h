// SPDX-License-Identifier: MIT
// The healer's pauses between reconnect attempts: the fixed doubling schedule, and the spread one in which
// each pause is drawn at random below a doubling ceiling, so the stations of a chain that lost their server
// at the same instant do not all knock at the same instants when it is back.
#pragma once

#include <chrono>
#include <functional>

namespace sorvelin {

// The first ceiling and the cap of the spread schedule. The cap keeps a lone station's median wait after
// its server returns under a third of it (1.4 s), and 500 stations at about 20 attempts in each 100 ms
// while the server is away; the first ceiling keeps 500 stations that lost it at the same instant under
// 60 attempts in any 100 ms.
inline constexpr std::chrono::milliseconds kSpreadFirstCeiling{2000};
inline constexpr std::chrono::milliseconds kSpreadCap{5000};

// A random number in [0, 1); tests hand in a seeded one.
using RandomSource = std::function<double()>;
// A source seeded from the system's entropy, one per station.
RandomSource SeededRandomSource();
RandomSource SeededRandomSource(unsigned long long seed);

// The ceiling of the pause after the given number of failed attempts (1 for the first): the first
// ceiling doubled each time, at most the cap.
std::chrono::milliseconds SpreadCeiling(int failures);
// A pause drawn below the ceiling for the given failures, from u in [0, 1).
std::chrono::milliseconds SpreadPause(int failures, double u);

} // namespace sorvelin
