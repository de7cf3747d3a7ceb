// SPDX-License-Identifier: MIT
#include "platform/SocketGate.h"

#include <cerrno>
#include <dlfcn.h>
#include <utility>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvelin::db::detail {

namespace {

// The gate whose attach runs on this thread, if any.
thread_local SocketGate* tCapturing = nullptr;

} // namespace

SocketGate::~SocketGate()
{
    if (fd_ >= 0)
        ::close(fd_);
}

SocketGate::Capture::Capture(SocketGate& gate) noexcept : previous_(std::exchange(tCapturing, &gate)) {}

SocketGate::Capture::~Capture()
{
    tCapturing = previous_;
}

bool SocketGate::Connecting(int fd) noexcept
{
    return tCapturing == nullptr || tCapturing->adopt(fd);
}

bool SocketGate::adopt(int fd) noexcept
{
    std::lock_guard lock(mutex_);
    if (stopped_ || cut_) {
        errno = ECONNABORTED;
        return false;
    }
    if (fd_ >= 0)
        ::close(fd_);
    // A socket the gate could not hold could not be cut either: better no attach than one that may hang.
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return fd_ >= 0;
}

void SocketGate::cut() noexcept
{
    std::lock_guard lock(mutex_);
    cut_ = true;
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void SocketGate::stop() noexcept
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cut();
}

bool SocketGate::stopped() const noexcept
{
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool SocketGate::isCut() const noexcept
{
    std::lock_guard lock(mutex_);
    return cut_;
}

void SocketGate::forget() noexcept
{
    std::lock_guard lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    cut_ = false;
}

int SocketGate::descriptor() const noexcept
{
    std::lock_guard lock(mutex_);
    return fd_;
}

} // namespace sorvelin::db::detail

// fbclient connects its socket through the C library's connect(); the program's own definition comes first
// in the dynamic linker's search, so the attaching thread's gate sees the socket before the connect starts
// (and a connect a gate has cut or stopped is refused). Every other caller passes straight through.
extern "C" __attribute__((visibility("default"))) int connect(int fd, const sockaddr* address, socklen_t length)
{
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const Connect next = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    if (next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (!sorvelin::db::detail::SocketGate::Connecting(fd))
        return -1;
    return next(fd, address, length);
}
