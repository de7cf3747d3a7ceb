// SPDX-License-Identifier: MIT
// Command-line front of the relay, so a shell script can slow or break a link and read the exchange count.
#include "relay/Relay.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Runs a Relay as a process steered by text. main checks the arguments, starts the relay, prints
// the port it listens on, then waits in one poll loop for a stop signal or for input. Each
// complete input line goes to execute, which calls the relay from the main thread while the
// relay's own worker moves the data. The exit code is 2 for bad arguments, 1 when setup fails and
// 0 after a stop signal.
constexpr std::string_view Usage =
    "usage: sorvelin_relay --target-port N [--delay-ms D]\n"
    "Listens on 127.0.0.1, prints port=<n>, forwards to 127.0.0.1:N until SIGTERM or SIGINT.\n"
    "Commands on stdin, one a line: pass | silent | reset | stall (new connections get one answer, then\n"
    "nothing) | delay <ms> | count (prints exchanges=<n>).\n";

std::optional<long> parseNumber(std::string_view text, long low, long high)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "50ms" stops at the m and is refused, as are empty text
    // and a value too big for long.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Answers one command line; false when the line is not a command.
bool execute(sorvelin::relay::Relay& relay, std::string_view line)
{
    using sorvelin::relay::Mode;
    if (line == "pass") {
        // setMode returns only once the worker has taken the mode over, so the next command line
        // already runs under it.
        relay.setMode(Mode::Pass);
    } else if (line == "silent") {
        relay.setMode(Mode::Silent);
    } else if (line == "reset") {
        relay.setMode(Mode::Reset);
    } else if (line == "stall") {
        relay.setMode(Mode::StallAfterFirstAnswer);
    } else if (line == "count") {
        // endl flushes, so a script reading through a pipe gets the answer at once.
        std::cout << "exchanges=" << relay.exchanges() << std::endl;
    } else if (line.starts_with("delay ")) {
        // Skips the six characters of "delay ": "delay 50" leaves "50", while a second space would
        // stay in front of the number and be refused.
        const auto ms = parseNumber(line.substr(6), 0, 600000);
        if (!ms)
            return false;
        relay.setDelay(std::chrono::milliseconds(*ms));
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<long> targetPort;
    long delayMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--target-port" && hasValue) {
            targetPort = parseNumber(argv[++i], 1, 65535);
            if (!targetPort) {
                std::cerr << "sorvelin_relay: --target-port needs a port from 1 to 65535\n";
                return 2;
            }
        } else if (arg == "--delay-ms" && hasValue) {
            const auto ms = parseNumber(argv[++i], 0, 600000);
            if (!ms) {
                std::cerr << "sorvelin_relay: --delay-ms needs a number of milliseconds from 0 to 600000\n";
                return 2;
            }
            delayMs = *ms;
        } else {
            std::cerr << Usage;
            return 2;
        }
    }
    if (!targetPort) {
        std::cerr << Usage;
        return 2;
    }

    // Signals come through a descriptor; blocked before the relay's thread starts, which inherits the mask.
    sigset_t stopSignals;
    // signalfd reports only blocked signals dependably; unblocked, their default action would end
    // the process first.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN); // a reader of stdout that went away must not kill the relay
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("sorvelin_relay: signalfd");
        return 1;
    }

    try {
        sorvelin::relay::Relay relay(static_cast<std::uint16_t>(*targetPort));
        // Set before the port is printed, so a client that learns the port from that line meets
        // the delay from its first chunk.
        relay.setDelay(std::chrono::milliseconds(delayMs));
        std::cout << "port=" << relay.port() << std::endl;

        pollfd watched[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        std::string pending;
        for (;;) {
            if (::poll(watched, 2, -1) < 0)
                continue;
            // Checked before stdin: a stop signal wins over commands that arrive in the same
            // round.
            if (watched[0].revents != 0)
                break;
            if (watched[1].revents == 0)
                continue;
            char chunk[512];
            const auto n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                // poll skips a negative descriptor and zeroes its revents; left in place, a closed
                // stdin would wake the loop endlessly.
                watched[1].fd = -1; // stdin closed: keep relaying until a signal
                continue;
            }
            pending.append(chunk, static_cast<std::size_t>(n));
            // A read can end inside a line: "del" waits in pending until "ay 50" and its newline
            // arrive, and one read can also bring several commands.
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty() && !execute(relay, line))
                    std::cerr << "sorvelin_relay: unknown command: " << line << '\n';
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "sorvelin_relay: " << e.what() << '\n';
        ::close(signalFd);
        return 1;
    }
    ::close(signalFd);
    return 0;
}
