// SPDX-License-Identifier: MIT
// A datagram socket of the test's own that stands in for systemd's notification socket: it records what
// arrives and which process sent it, as systemd does to enforce NotifyAccess=main.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace sorvelin::test {

class NotifySocket {
public:
    struct Message {
        QByteArray text;
        pid_t sender = 0;
    };

    NotifySocket()
    {
        if (!dir_.isValid())
            throw std::runtime_error("NotifySocket: no temporary folder");
        path_ = (dir_.path() + QStringLiteral("/notify")).toUtf8();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (static_cast<std::size_t>(path_.size()) >= sizeof address.sun_path)
            throw std::runtime_error("NotifySocket: path too long: " + path_.toStdString());
        std::copy(path_.begin(), path_.end(), address.sun_path);
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
            throw std::runtime_error("NotifySocket: cannot bind " + path_.toStdString());
    }
    ~NotifySocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    // What NOTIFY_SOCKET holds for a process that should talk to this socket.
    const QByteArray& path() const { return path_; }

    // The next message, waiting for it up to timeout; nothing when none came in that time. A datagram
    // sent before this call is already queued here: local datagram sockets deliver as the send returns.
    std::optional<Message> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(0))
    {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        char buffer[4096];
        iovec io{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd_, &header, 0);
        if (n < 0)
            return std::nullopt;
        Message message;
        message.text = QByteArray(buffer, n);
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                message.sender = credentials.pid;
            }
        }
        return message;
    }

    // Every message queued now, without waiting.
    std::vector<Message> drain()
    {
        std::vector<Message> messages;
        while (auto message = next())
            messages.push_back(*message);
        return messages;
    }

private:
    QTemporaryDir dir_;
    QByteArray path_;
    int fd_ = -1;
};

} // namespace sorvelin::test
