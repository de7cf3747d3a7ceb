// SPDX-License-Identifier: MIT
// Preloaded into the arm64 test programs when they run under qemu-user (see tests/CMakeLists.txt), never
// built natively. qemu hands waitid(P_PIDFD) to the host kernel, so Qt's process launcher believes in
// pidfds, but it refuses clone(CLONE_PIDFD): every QProcess then fails to start. Answering that probe as a
// kernel without pidfds does makes Qt start processes the classic way, as on a kernel before 5.4.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/syscall.h>

namespace {

constexpr long kPidfdIdType = 3; // P_PIDFD
using SyscallFunction = long (*)(long, ...);

// The programs this one starts are the build machine's own (bash, the Firebird scripts) or go through the
// emulator again: none of them is to load this library.
[[gnu::constructor]] void forgetPreload()
{
    unsetenv("LD_PRELOAD");
}

} // namespace

extern "C" long syscall(long number, ...) noexcept
{
    std::va_list list;
    va_start(list, number);
    long args[6];
    for (long& arg : args)
        arg = va_arg(list, long);
    va_end(list);
    if (number == SYS_waitid && args[0] == kPidfdIdType) {
        errno = EINVAL;
        return -1;
    }
    static const auto next = reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
    return next(number, args[0], args[1], args[2], args[3], args[4], args[5]);
}
