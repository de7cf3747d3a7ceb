// SPDX-License-Identifier: MIT
// A stand-in for a server met at attach time, on 127.0.0.1: one that crashes on the attach (reads the
// client's first packet and closes the link), or one that goes silent. Counts the attaches that reached it.
#pragma once

#include "support/Loopback.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvelin::test {

class AttachPeer {
public:
    enum class Mode {
        Crash,  // closes each link once the client's first packet is in, as a server that dies on it
        Silent, // reads and never answers
    };

    explicit AttachPeer(Mode mode) : mode_(mode)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = LoopbackAddress();
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(stop_) != 0)
            return;
        port_ = ntohs(address.sin_port);
        worker_ = std::thread([this] { serve(); });
    }
    ~AttachPeer()
    {
        if (worker_.joinable()) {
            [[maybe_unused]] const auto written = ::write(stop_[1], "x", 1);
            worker_.join();
        }
        for (int fd : links_)
            ::close(fd);
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    AttachPeer(const AttachPeer&) = delete;
    AttachPeer& operator=(const AttachPeer&) = delete;

    std::uint16_t port() const { return port_; }
    int attaches() const { return accepted_.load(); }

private:
    void serve()
    {
        std::vector<pollfd> watched;
        for (;;) {
            watched = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (int fd : links_)
                watched.push_back({fd, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0)
                continue;
            if (watched[0].revents != 0)
                return;
            if (watched[1].revents != 0) {
                const int link = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (link >= 0) {
                    ++accepted_;
                    links_.push_back(link);
                }
            }
            for (std::size_t i = 2; i < watched.size(); ++i) {
                if (watched[i].revents == 0)
                    continue;
                char buffer[4096];
                const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
                if (got <= 0 || mode_ == Mode::Crash) {
                    ::close(watched[i].fd);
                    std::erase(links_, watched[i].fd);
                }
            }
        }
    }

    Mode mode_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    std::vector<int> links_;
    std::thread worker_;
};

} // namespace sorvelin::test
