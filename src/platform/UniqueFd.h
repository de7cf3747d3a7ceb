// SPDX-License-Identifier: MIT
// The one owner of a file descriptor: closes it when it goes, moves but never copies.
#pragma once

#include <utility>

namespace sorvelin {

class UniqueFd final {
public:
    UniqueFd() noexcept = default;
    // Takes fd over; a negative fd (a failed open) holds nothing.
    explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Hands the descriptor to whoever closes it next (fdopendir, say); the owner holds nothing after.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes what is held, ignoring the result, and takes fd over.
    void reset(int fd = -1) noexcept;
    // Closes now and returns what close(2) did: 0 (also when nothing is held), or -1 with errno set. Some
    // file systems report a failed write only here. The descriptor is gone either way (Linux frees it even on
    // EINTR), so a failure is never retried.
    int close() noexcept;

private:
    int fd_ = -1;
};

} // namespace sorvelin
