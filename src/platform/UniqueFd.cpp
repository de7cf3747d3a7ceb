// SPDX-License-Identifier: MIT
#include "platform/UniqueFd.h"

#include <unistd.h>

namespace sorvelin {

void UniqueFd::reset(int fd) noexcept
{
    if (fd_ >= 0)
        (void)::close(fd_);
    fd_ = fd < 0 ? -1 : fd;
}

int UniqueFd::close() noexcept
{
    if (fd_ < 0)
        return 0;
    return ::close(std::exchange(fd_, -1));
}

} // namespace sorvelin
