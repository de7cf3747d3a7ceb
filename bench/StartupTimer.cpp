// SPDX-License-Identifier: MIT
#include "StartupTimer.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The newline is part of the marker, so a line that has arrived in part does not count yet.
const std::string kReady = "sorvelin: ready\n";
const std::string kNotReady = "sorvelin: not ready\n";

int msLeft(Clock::time_point deadline)
{
    // Never negative, because poll() takes a negative timeout as no limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads what is there; false at end of file or when the deadline passed.
bool readSome(int fd, std::string& into, Clock::time_point deadline)
{
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, msLeft(deadline));
    if (ready <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool hasLine(const std::string& output, const std::string& line)
{
    // Matches at the start of a line only, not in the middle of one.
    return output.starts_with(line) || output.find("\n" + line) != std::string::npos;
}

} // namespace

// Throws if the pipe or the process cannot be made; a timeout or an early exit returns with ready
// false. The child gets exactly the given environment and inherits nothing from this process.
StartupRun timeStartup(const std::string& executable, const std::vector<std::string>& environment,
                       int timeoutMs)
{
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made on stderr stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> argv{const_cast<char*>(executable.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    StartupRun run;
    pid_t pid = 0;
    // Taken before the spawn, so creating the process counts.
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the reads below would never see end of file.
    close(pipeFds[1]);
    // posix_spawn returns the error number itself.
    if (spawned != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + executable + ": " + std::strerror(spawned));
    }

    const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
    while (!hasLine(run.output, kReady) && !hasLine(run.output, kNotReady)) {
        if (!readSome(pipeFds[0], run.output, deadline))
            break;
    }
    // Taken before the stop, so shutting down is not measured.
    const Clock::time_point end = Clock::now();
    run.ready = hasLine(run.output, kReady);
    run.ms = std::chrono::duration<double, std::milli>(end - start).count();

    // Stopped as a session ends: the station closes its connections the ordinary way.
    kill(pid, SIGTERM);
    const Clock::time_point stopDeadline = Clock::now() + std::chrono::seconds(10);
    // Emptying the pipe keeps the child from blocking on a full one as it exits.
    while (readSome(pipeFds[0], run.output, stopDeadline)) {
    }
    close(pipeFds[0]);
    int status = 0;
    // End of file can come before the exit. The wait shares the ten seconds with the reading
    // above, then kills, and the child is reaped either way.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) != 0)
                break;
            if (msLeft(stopDeadline) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            // No descriptors: a plain 10 ms sleep.
            pollfd none{-1, 0, 0};
            poll(&none, 0, 10);
        }
    }
    return run;
}

} // namespace bench
