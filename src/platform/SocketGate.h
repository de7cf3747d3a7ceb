// SPDX-License-Identifier: MIT
// The socket under one connection's attachment, held so that a call to the server can be cut from another
// thread without ever touching another connection's socket. Internal to the data layer.
#pragma once

#include <mutex>

namespace sorvelin::db::detail {

// fbclient opens the socket and closes it, on the thread that calls it. The gate holds a second
// descriptor of the same socket, taken when that thread connects it. Shutting the socket down wakes a
// call waiting on it in fbclient, which returns with a lost link; fbclient closes its own descriptor later,
// on its own thread. fbclient's own abort (fb_cancel_abort) closed that descriptor from the aborting
// thread instead: within milliseconds another connection got the same number, and the call, polling it
// without a limit, waited on a stranger's socket for minutes.
class SocketGate {
public:
    SocketGate() = default;
    ~SocketGate();
    SocketGate(const SocketGate&) = delete;
    SocketGate& operator=(const SocketGate&) = delete;

    // While a Capture lives, a socket its thread connects is taken as the gate's (the last one, when an
    // attach tries several addresses). A connect while the gate is cut or stopped is refused.
    class Capture {
    public:
        explicit Capture(SocketGate& gate) noexcept;
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

    private:
        SocketGate* previous_;
    };

    // Any thread: shuts the socket down, so a call waiting on it returns at once and every later one fails
    // at once, until forget(); a connect under a Capture is refused meanwhile.
    void cut() noexcept;
    // Any thread, for good: cut, and no connect from now on.
    void stop() noexcept;
    bool stopped() const noexcept;
    // True from a cut() until forget().
    bool isCut() const noexcept;
    // The owning thread, once fbclient has let go of the attachment: the gate's descriptor is closed and
    // a cut is forgotten (not a stop).
    void forget() noexcept;
    // The gate's own descriptor of the socket, -1 when none; for reading the link's state only.
    int descriptor() const noexcept;

    // Called from the connect() that fbclient makes: takes the socket when the calling thread captures
    // for a gate. False (errno set) when that connect must not go ahead.
    static bool Connecting(int fd) noexcept;

private:
    bool adopt(int fd) noexcept;

    mutable std::mutex mutex_;
    int fd_ = -1;
    bool cut_ = false;
    bool stopped_ = false;
};

} // namespace sorvelin::db::detail
