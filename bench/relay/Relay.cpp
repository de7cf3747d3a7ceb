// SPDX-License-Identifier: MIT
// One worker thread runs a poll loop over the listener, a wake-up pipe and every connection's two sockets;
// the public members only touch atomics and the control block, so they are safe from any thread.
#include "relay/Relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <list>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace sorvelin::relay {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ReadSize = 64 * 1024;
// Past this many bytes waiting in one direction the relay stops reading that side, so a slow reader
// pushes back on the sender as a real link does, instead of the relay's memory growing.
constexpr std::size_t MaxQueued = 1024 * 1024;

[[noreturn]] void throwErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // A zero linger makes close() send RST instead of FIN, as a link torn down by the network does.
    void reset()
    {
        if (fd_ >= 0) {
            const linger hard{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        close();
    }

private:
    int fd_ = -1;
};

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

// Nagle would hold a small chunk back until the previous one is acknowledged: a delay the relay did not set.
void noDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

struct Chunk {
    std::vector<char> bytes;
    std::size_t sent = 0;
    Clock::time_point due;
    bool fin = false; // the source closed its sending side: pass that on as shutdown(SHUT_WR)
};

struct Direction {
    std::deque<Chunk> queue;
    std::size_t queued = 0;
    bool eof = false;
    bool finSent = false;
    bool blocked = false; // the destination's send buffer is full: wait for POLLOUT
};

struct Connection {
    Fd client;
    Fd upstream;
    bool connecting = false;
    bool awaitingReply = false;
    bool dead = false;
    bool stallAfterAnswer = false; // accepted under StallAfterFirstAnswer
    bool stalled = false;          // its first answer is in: nothing more is read from either side
    Direction toServer;
    Direction toClient;
    int clientSlot = -1;
    int upstreamSlot = -1;
    short clientEvents = 0;
    short upstreamEvents = 0;

    bool upstreamReady() const { return upstream && !connecting; }
    bool finished() const { return toServer.finSent && toClient.finSent; }
    void abort()
    {
        client.reset();
        upstream.reset();
        dead = true;
    }
};

// The modes in which open connections carry data.
bool forwards(Mode mode)
{
    return mode == Mode::Pass || mode == Mode::DropFirstRequest || mode == Mode::StallAfterFirstAnswer;
}

} // namespace

struct Relay::Loop {
    Relay& owner;
    std::uint16_t targetPort;
    Fd listener;
    Fd wakeRead;
    Fd wakeWrite;
    std::list<Connection> connections;
    std::vector<pollfd> pollSet;
    std::vector<char> buffer = std::vector<char>(ReadSize);

    Loop(Relay& relay, std::uint16_t target) : owner(relay), targetPort(target)
    {
        listener = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!listener)
            throwErrno("relay: socket");
        const auto addr = loopback(0);
        if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            throwErrno("relay: bind 127.0.0.1");
        if (::listen(listener.get(), SOMAXCONN) != 0)
            throwErrno("relay: listen");
        int pipeFds[2];
        if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0)
            throwErrno("relay: pipe");
        wakeRead = Fd(pipeFds[0]);
        wakeWrite = Fd(pipeFds[1]);
    }

    std::uint16_t listenPort() const
    {
        sockaddr_in addr{};
        socklen_t length = sizeof addr;
        if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            throwErrno("relay: getsockname");
        return ntohs(addr.sin_port);
    }

    void run()
    {
        while (!owner.stopping_.load()) {
            const Mode mode = applyControl();
            std::optional<Clock::time_point> nextDue;
            if (forwards(mode)) {
                const auto now = Clock::now();
                for (auto& c : connections) {
                    if (!c.dead && !c.upstream)
                        connectUpstream(c);
                    if (!c.dead)
                        forward(c, now, nextDue);
                }
            }
            std::erase_if(connections, [](const Connection& c) { return c.dead; });

            buildPollSet(mode);
            if (::poll(pollSet.data(), pollSet.size(), timeoutMs(nextDue)) < 0)
                continue; // EINTR, or a transient shortage: the next round retries
            if (pollSet[0].revents != 0)
                drainWake();
            if (pollSet[1].revents != 0)
                acceptAll(mode);
            for (auto& c : connections)
                handleEvents(c);
        }
        // Plain close: peers see EOF and the relay never waits for them.
        connections.clear();
        const std::lock_guard lock(owner.controlMutex_);
        owner.appliedEpoch_ = owner.requestedEpoch_;
        owner.applied_.notify_all();
    }

    Mode applyControl()
    {
        const std::lock_guard lock(owner.controlMutex_);
        if (owner.resetPending_) {
            for (auto& c : connections)
                c.abort();
            owner.resetPending_ = false;
        }
        if (owner.appliedEpoch_ != owner.requestedEpoch_) {
            owner.appliedEpoch_ = owner.requestedEpoch_;
            owner.applied_.notify_all();
        }
        return owner.mode_;
    }

    void connectUpstream(Connection& c)
    {
        c.upstream = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!c.upstream) {
            c.abort();
            return;
        }
        noDelay(c.upstream.get());
        const auto addr = loopback(targetPort);
        if (::connect(c.upstream.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            c.connecting = false;
        else if (errno == EINPROGRESS)
            c.connecting = true;
        else
            c.abort(); // nothing listens there: the client sees its link reset
    }

    void forward(Connection& c, Clock::time_point now, std::optional<Clock::time_point>& nextDue)
    {
        const bool ok = (!c.upstreamReady() || flush(c.toServer, c.upstream.get(), now, nextDue)) &&
                        flush(c.toClient, c.client.get(), now, nextDue);
        if (!ok) {
            c.abort();
        } else if (c.finished()) {
            c.client.close();
            c.upstream.close();
            c.dead = true;
        }
    }

    // Writes every chunk whose time has come, in order; false when the destination is gone.
    static bool flush(Direction& dir, int destination, Clock::time_point now,
                      std::optional<Clock::time_point>& nextDue)
    {
        while (!dir.queue.empty() && !dir.blocked) {
            Chunk& head = dir.queue.front();
            if (head.due > now) {
                if (!nextDue || head.due < *nextDue)
                    nextDue = head.due;
                break;
            }
            if (head.fin) {
                ::shutdown(destination, SHUT_WR);
                dir.finSent = true;
                dir.queue.pop_front();
                continue;
            }
            const auto n = ::send(destination, head.bytes.data() + head.sent, head.bytes.size() - head.sent,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (wouldBlock()) {
                    dir.blocked = true;
                    break;
                }
                if (errno == EINTR)
                    continue;
                return false;
            }
            head.sent += static_cast<std::size_t>(n);
            dir.queued -= static_cast<std::size_t>(n);
            if (head.sent == head.bytes.size())
                dir.queue.pop_front();
        }
        return true;
    }

    void buildPollSet(Mode mode)
    {
        pollSet.clear();
        pollSet.push_back({wakeRead.get(), POLLIN, 0});
        pollSet.push_back({listener.get(), POLLIN, 0});
        for (auto& c : connections) {
            c.clientSlot = c.upstreamSlot = -1;
            // Silent: sockets stay open but unread, so the kernel holds what arrives as a stalled link would.
            if (!forwards(mode))
                continue;
            int clientEvents = 0;
            int upstreamEvents = 0;
            if (!c.toServer.eof && c.toServer.queued < MaxQueued && !c.stalled)
                clientEvents |= POLLIN;
            if (c.toClient.blocked)
                clientEvents |= POLLOUT;
            if (c.connecting) {
                upstreamEvents |= POLLOUT;
            } else if (c.upstream) {
                if (!c.toClient.eof && c.toClient.queued < MaxQueued && !c.stalled)
                    upstreamEvents |= POLLIN;
                if (c.toServer.blocked)
                    upstreamEvents |= POLLOUT;
            }
            // Only sockets with something to wait for are polled: POLLHUP on an idle one would spin the loop.
            c.clientEvents = static_cast<short>(clientEvents);
            c.upstreamEvents = static_cast<short>(upstreamEvents);
            if (clientEvents != 0) {
                c.clientSlot = static_cast<int>(pollSet.size());
                pollSet.push_back({c.client.get(), c.clientEvents, 0});
            }
            if (upstreamEvents != 0) {
                c.upstreamSlot = static_cast<int>(pollSet.size());
                pollSet.push_back({c.upstream.get(), c.upstreamEvents, 0});
            }
        }
    }

    static int timeoutMs(const std::optional<Clock::time_point>& nextDue)
    {
        if (!nextDue)
            return -1;
        // Rounded up: a chunk is never written before its time.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*nextDue - Clock::now()).count();
        return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, INT_MAX));
    }

    void drainWake()
    {
        char sink[64];
        while (::read(wakeRead.get(), sink, sizeof sink) > 0) {
        }
    }

    void acceptAll(Mode mode)
    {
        for (;;) {
            Fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!client) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            ++owner.connections_;
            if (mode == Mode::Reset) {
                client.reset();
                continue;
            }
            if (mode == Mode::DropFirstRequest) {
                // Read what the client sends first, so the close is the answer it gets to its request.
                pollfd request{client.get(), POLLIN, 0};
                char sink[4096];
                if (::poll(&request, 1, 5000) > 0)
                    while (::recv(client.get(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
                    }
                client.reset();
                continue;
            }
            noDelay(client.get());
            Connection& accepted = connections.emplace_back();
            accepted.client = std::move(client);
            accepted.stallAfterAnswer = mode == Mode::StallAfterFirstAnswer;
        }
    }

    void handleEvents(Connection& c)
    {
        if (c.dead)
            return;
        constexpr short Trouble = POLLERR | POLLHUP;
        if (c.upstreamSlot >= 0) {
            const short revents = pollSet[static_cast<std::size_t>(c.upstreamSlot)].revents;
            if (c.connecting) {
                if (revents != 0 && !finishConnect(c))
                    return;
            } else {
                if (revents & (POLLOUT | Trouble))
                    c.toServer.blocked = false; // the next send says whether it can go on
                if ((c.upstreamEvents & POLLIN) && (revents & (POLLIN | Trouble)) && !receive(c, false))
                    return;
            }
        }
        if (c.clientSlot >= 0) {
            const short revents = pollSet[static_cast<std::size_t>(c.clientSlot)].revents;
            if (revents & (POLLOUT | Trouble))
                c.toClient.blocked = false;
            if ((c.clientEvents & POLLIN) && (revents & (POLLIN | Trouble)))
                receive(c, true);
        }
    }

    static bool finishConnect(Connection& c)
    {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(c.upstream.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            c.abort();
            return false;
        }
        c.connecting = false;
        return true;
    }

    // Reads one chunk and queues it for the other side; false when the connection ended.
    bool receive(Connection& c, bool fromClient)
    {
        const int source = fromClient ? c.client.get() : c.upstream.get();
        Direction& dir = fromClient ? c.toServer : c.toClient;
        const auto n = ::recv(source, buffer.data(), buffer.size(), MSG_DONTWAIT);
        const auto now = Clock::now();
        const auto due = now + std::chrono::microseconds(owner.delayUs_.load());
        if (n > 0) {
            if (fromClient) {
                c.awaitingReply = true;
            } else if (c.awaitingReply) {
                ++owner.exchanges_;
                c.awaitingReply = false;
                c.stalled = c.stallAfterAnswer;
            }
            dir.queue.push_back({std::vector<char>(buffer.begin(), buffer.begin() + n), 0, due, false});
            dir.queued += static_cast<std::size_t>(n);
        } else if (n == 0) {
            dir.eof = true;
            dir.queue.push_back({{}, 0, due, true});
        } else if (!wouldBlock() && errno != EINTR) {
            c.abort(); // a reset on one side resets the other
            return false;
        }
        return true;
    }
};

Relay::Relay(std::uint16_t targetPort)
{
    if (targetPort == 0)
        throw std::invalid_argument("relay: target port must not be 0");
    loop_ = std::make_unique<Loop>(*this, targetPort);
    port_ = loop_->listenPort();
    worker_ = std::thread([this] { loop_->run(); });
}

Relay::~Relay()
{
    stopping_.store(true);
    wake();
    if (worker_.joinable())
        worker_.join();
}

void Relay::wake() const
{
    const char byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const auto written = ::write(loop_->wakeWrite.get(), &byte, 1);
}

void Relay::setDelay(std::chrono::microseconds eachWay)
{
    delayUs_.store(std::max<std::int64_t>(0, eachWay.count()));
}

void Relay::setMode(Mode mode)
{
    std::unique_lock lock(controlMutex_);
    mode_ = mode;
    if (mode == Mode::Reset)
        resetPending_ = true;
    const auto epoch = ++requestedEpoch_;
    wake();
    applied_.wait(lock, [&] { return appliedEpoch_ >= epoch; });
}

void Relay::resetCounters()
{
    exchanges_.store(0);
    connections_.store(0);
}

} // namespace sorvelin::relay
