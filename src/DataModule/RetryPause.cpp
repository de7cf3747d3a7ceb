// SPDX-License-Identifier: MIT
#include "DataModule/RetryPause.h"

#include <algorithm>
#include <memory>
#include <random>

namespace sorvelin {

// Turns a count of failures into a wait: the ceiling doubles up to the cap, and a number from the
// random source picks a point below it.
RandomSource SeededRandomSource(unsigned long long seed)
{
    // Copies of the returned function share this engine, so they continue one sequence.
    auto engine = std::make_shared<std::mt19937_64>(seed);
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

RandomSource SeededRandomSource()
{
    std::random_device device;
    return SeededRandomSource((static_cast<unsigned long long>(device()) << 32) ^ device());
}

std::chrono::milliseconds SpreadCeiling(int failures)
{
    std::chrono::milliseconds ceiling = kSpreadFirstCeiling;
    // Stopping at the cap also prevents overflow: 2000, 4000, then 8000 cut to 5000 ms.
    for (int i = 1; i < failures && ceiling < kSpreadCap; ++i)
        ceiling *= 2;
    return std::min(ceiling, kSpreadCap);
}

std::chrono::milliseconds SpreadPause(int failures, double u)
{
    const auto ceiling = SpreadCeiling(failures);
    const double clamped = std::clamp(u, 0.0, 1.0);
    const auto pause = std::chrono::milliseconds(static_cast<long long>(clamped * static_cast<double>(ceiling.count())));
    // With u = 1 the product equals the ceiling; this holds it to 1999 ms after one failure.
    return std::min(pause, ceiling - std::chrono::milliseconds(1));
}

} // namespace sorvelin
