// SPDX-License-Identifier: MIT
// A TCP relay on loopback: slows a link down, counts its round trips, or breaks it as a bad network does.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace sorvelin::relay {

enum class Mode {
    Pass,   // forward both ways, after the set delay
    Silent, // forward nothing and accept no reply, but keep every socket open: a dropped Wi-Fi link
    Reset,  // reset every open connection on both sides, and every new one while this mode holds
    // Close each new connection once it has sent its first request, unanswered: a server that crashes
    // on an attach. Open connections go on as in Pass.
    DropFirstRequest,
    // Give each new connection its first answer, then move nothing more either way on it: a server
    // stopped in the middle of an attach. Open connections go on as in Pass.
    StallAfterFirstAnswer,
};

// Listens on 127.0.0.1 on a free port and forwards each accepted connection to 127.0.0.1:targetPort.
// The target is always the loopback address, so a test or benchmark can never reach another host.
// All members may be called from any thread; one internal thread does all the socket work.
class Relay {
public:
    explicit Relay(std::uint16_t targetPort);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Where clients connect.
    std::uint16_t port() const { return port_; }

    // Fixed delay for every chunk, in each direction, applied to chunks read from now on.
    void setDelay(std::chrono::microseconds eachWay);

    // Returns once the relay acts on the new mode: after setMode(Silent) nothing more is forwarded, after
    // setMode(Reset) every connection open before the call has been reset.
    void setMode(Mode mode);

    // Request-reply exchanges: server bytes arriving after client bytes on the same connection count one.
    std::uint64_t exchanges() const { return exchanges_.load(); }
    std::uint64_t connections() const { return connections_.load(); }
    void resetCounters();

private:
    struct Loop;

    void wake() const;

    std::uint16_t port_ = 0;

    std::atomic<std::int64_t> delayUs_{0};
    std::atomic<std::uint64_t> exchanges_{0};
    std::atomic<std::uint64_t> connections_{0};
    std::atomic<bool> stopping_{false};

    // Mode changes are handed to the worker and acknowledged, so setMode can wait until it holds.
    std::mutex controlMutex_;
    std::condition_variable applied_;
    Mode mode_ = Mode::Pass;
    bool resetPending_ = false;
    std::uint64_t requestedEpoch_ = 0;
    std::uint64_t appliedEpoch_ = 0;

    std::unique_ptr<Loop> loop_;
    std::thread worker_;
};

} // namespace sorvelin::relay
