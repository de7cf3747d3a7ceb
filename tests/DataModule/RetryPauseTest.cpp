// SPDX-License-Identifier: MIT
// The healer's spread pauses: their bounds, how evenly they fall, and what they mean for a lone station
// whose server comes back and for a chain whose stations lost it at the same instant.
#include "DataModule/RetryPause.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// The instants of a healer's attempts after a loss noticed at 0, up to `until`: the first at once, each
// later one a spread pause after the one before (a refused attempt on loopback takes no time).
std::vector<milliseconds> attemptInstants(const sorvelin::RandomSource& random, milliseconds until)
{
    std::vector<milliseconds> instants{0ms};
    for (int failures = 1; instants.back() < until; ++failures)
        instants.push_back(instants.back() + sorvelin::SpreadPause(failures, random()));
    return instants;
}

TEST(RetryPauseTest, shouldDrawBelowADoublingCeilingUpToTheCap)
{
    const struct {
        int failures;
        double u;
        milliseconds pause;
    } cases[] = {
        {1, 0.0, 0ms},      {1, 0.5, 1000ms},    {1, 0.9999999, 1999ms},
        {2, 0.0, 0ms},      {2, 0.5, 2000ms},    {2, 0.9999999, 3999ms},
        {3, 0.5, 2500ms},   {3, 0.9999999, 4999ms}, // 8 s capped at 5 s
        {30, 0.5, 2500ms},  {30, 1.0, 4999ms},  // never overflows, never reaches the ceiling
        {1, -0.5, 0ms},     {3, 2.0, 4999ms},   // a source out of range stays inside the bounds
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorvelin::SpreadPause(c.failures, c.u), c.pause) << c.failures << " failures, u=" << c.u;

    EXPECT_EQ(sorvelin::SpreadCeiling(1), sorvelin::kSpreadFirstCeiling);
    EXPECT_EQ(sorvelin::SpreadCeiling(1000), sorvelin::kSpreadCap);
}

// Drawn from a seeded source, the pauses at the cap fill its ten tenths about evenly, and two stations'
// sources do not draw the same.
TEST(RetryPauseTest, shouldSpreadThePausesEvenlyBelowTheCeiling)
{
    constexpr int draws = 20000;
    const sorvelin::RandomSource random = sorvelin::SeededRandomSource(24);
    std::map<long long, int> tenths;
    for (int i = 0; i < draws; ++i)
        ++tenths[sorvelin::SpreadPause(10, random()).count() * 10 / sorvelin::kSpreadCap.count()];
    ASSERT_EQ(tenths.size(), 10u);
    for (const auto& [tenth, count] : tenths) {
        EXPECT_GT(count, draws / 10 * 8 / 10) << "tenth " << tenth;
        EXPECT_LT(count, draws / 10 * 12 / 10) << "tenth " << tenth;
    }

    const sorvelin::RandomSource one = sorvelin::SeededRandomSource(1);
    const sorvelin::RandomSource other = sorvelin::SeededRandomSource(2);
    EXPECT_NE(attemptInstants(one, 30s), attemptInstants(other, 30s));
}

// A lone station is back within two seconds of its server in the median, however long the server was away.
TEST(RetryPauseTest, shouldBringALoneStationBackWithinTwoSecondsInTheMedian)
{
    const milliseconds outages[] = {500ms, 3s, 10s, 60s, 10min};
    for (const milliseconds outage : outages) {
        std::vector<milliseconds> waits;
        for (unsigned seed = 0; seed < 1001; ++seed) {
            const std::vector<milliseconds> instants = attemptInstants(sorvelin::SeededRandomSource(seed), outage);
            waits.push_back(instants.back() - outage);
        }
        std::nth_element(waits.begin(), waits.begin() + 500, waits.end());
        EXPECT_LE(waits[500], 2s) << "server away " << outage.count() << " ms";
    }
}

// 500 stations that noticed the loss at the same instant knock at most 60 times in any 100 ms.
TEST(RetryPauseTest, shouldSpreadAChainsAttemptsAfterACommonLoss)
{
    std::map<long long, int> perTenth;
    for (unsigned station = 0; station < 500; ++station)
        for (const milliseconds at : attemptInstants(sorvelin::SeededRandomSource(1000 + station), 60s))
            if (at > 0ms) // the first attempt is the loss itself, noticed at each station's own scan
                ++perTenth[at.count() / 100];
    int peak = 0;
    for (const auto& [tenth, count] : perTenth)
        peak = std::max(peak, count);
    EXPECT_LE(peak, 60);
}

} // namespace
