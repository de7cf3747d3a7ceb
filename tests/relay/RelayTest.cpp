// SPDX-License-Identifier: MIT
// The relay between a test client and a tiny server of the test's own, both on 127.0.0.1; no database.
#include "relay/Relay.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sorvelin::relay::Mode;
using sorvelin::relay::Relay;
using Clock = std::chrono::steady_clock;

// Deadline for anything that must happen; generous, as the machine is busy. Never an upper bound on speed.
constexpr auto Patience = 10s;
// How long a held link must stay quiet before the test believes it holds.
constexpr auto Quiet = 300ms;

// Move-only owner of one descriptor, with -1 for none. Tests end a link by closing or destroying
// one of these, so how long an object lives decides when the relay sees that peer go.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept
    {
        // Without this check a self-move would close the descriptor and then exchange -1 with
        // itself, losing the connection.
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void close()
    {
        // Dropping to -1 makes a second call harmless: the destructor runs after an explicit close
        // and must not close a number the process may have reused since.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    void reset()
    {
        // Linger on with a zero timeout makes the close discard unsent data and send RST instead
        // of FIN, so the peer's read fails with ECONNRESET. It has to be set before close().
        const linger hard{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close();
    }

private:
    int fd_ = -1;
};

sockaddr_in loopback(std::uint16_t port)
{
    return sorvelin::test::LoopbackAddress(port);
}

// Asks the kernel which port a socket bound to port 0 was given; the answer comes in network byte
// order.
std::uint16_t boundPort(const Socket& socket)
{
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
}

// A failed connect is recorded but does not stop the test, and the socket is returned either way.
// Success only means the kernel completed the handshake; the relay may not have accepted yet, so
// tests that depend on that wait for connections().
Socket connectTo(std::uint16_t port)
{
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto addr = loopback(port);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        ADD_FAILURE() << "connect to 127.0.0.1:" << port << ": " << std::strerror(errno);
    return socket;
}

// Also true at end of stream or on a socket error, because poll reports those too, so a read after
// it tells which. On a listening socket it means a connection is waiting to be accepted. A wait of
// zero just looks.
bool readable(const Socket& socket, std::chrono::milliseconds wait)
{
    pollfd watched{socket.get(), POLLIN, 0};
    return ::poll(&watched, 1, static_cast<int>(wait.count())) > 0;
}

void sendAll(const Socket& socket, std::string_view bytes)
{
    // send may take only part of the bytes, so the view shrinks until nothing is left.
    // MSG_NOSIGNAL turns a write to a closed peer into an error here rather than a SIGPIPE that
    // would kill the test program.
    while (!bytes.empty()) {
        const auto n = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            ADD_FAILURE() << "send: " << std::strerror(errno);
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Up to `count` bytes; fewer only when the peer closed or the deadline passed.
std::string receive(const Socket& socket, std::size_t count)
{
    std::string got;
    const auto deadline = Clock::now() + Patience;
    char chunk[65536];
    // Waiting in 100 ms slices lets the deadline be looked at even when nothing arrives.
    while (got.size() < count && Clock::now() < deadline) {
        if (!readable(socket, 100ms))
            continue;
        // Capping the read at what is still wanted leaves later bytes in the socket: asking for 4
        // of "pong!" leaves "!" for the next read.
        const auto n = ::recv(socket.get(), chunk, std::min(sizeof chunk, count - got.size()), 0);
        if (n <= 0)
            break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

enum class Ending { Data, Eof, Reset, StillOpen, OtherError };

const char* toString(Ending ending)
{
    switch (ending) {
    case Ending::Data:
        return "data";
    case Ending::Eof:
        return "EOF";
    case Ending::Reset:
        return "reset";
    case Ending::StillOpen:
        return "still open";
    case Ending::OtherError:
        return "another error";
    }
    return "?";
}

// What the next read shows: how a peer learns that its link ended.
Ending nextRead(const Socket& socket)
{
    // Silence for the whole of Patience is what counts as still open, so a link that wrongly
    // survives costs ten seconds before the test fails.
    if (!readable(socket, std::chrono::duration_cast<std::chrono::milliseconds>(Patience)))
        return Ending::StillOpen;
    // The byte is consumed, so after Data the stream is one byte short.
    char byte;
    const auto n = ::recv(socket.get(), &byte, 1, 0);
    if (n > 0)
        return Ending::Data;
    if (n == 0)
        return Ending::Eof;
    return errno == ECONNRESET ? Ending::Reset : Ending::OtherError;
}

// Takes either ending, for cases where only the loss of the link matters. RelayPeerEndTest
// compares the exact Ending instead.
bool endedAbruptly(Ending ending)
{
    return ending == Ending::Reset || ending == Ending::Eof;
}

// How a connection made now ends; a relay that resets at once may do so before connect() has returned.
Ending newConnectionEnding(std::uint16_t port)
{
    // Connects by hand rather than through connectTo(), which would record a reset during
    // connect() as a test failure; here it is a valid answer.
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto addr = loopback(port);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return errno == ECONNRESET ? Ending::Reset : Ending::OtherError;
    return nextRead(socket);
}

// Polls every millisecond until the condition holds or Patience runs out. The condition is called
// repeatedly, so it should only observe.
template <typename Condition> bool eventually(Condition condition)
{
    const auto deadline = Clock::now() + Patience;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// GoogleTest allows only letters, digits and underscores in these names and needs them unique
// within a suite, which is why the cases are called "oneByte" and not "one byte".
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// The far end the relay forwards to.
class Server {
public:
    // Port 0 lets the kernel pick a free port. Once listen() has run, the kernel completes
    // connections by itself, so one thread can connect first and call accept() afterwards.
    Server() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const auto addr = loopback(0);
        EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(listener_.get(), 16), 0);
    }
    std::uint16_t port() const { return boundPort(listener_); }

    // Only looks at the queue; a pending connection stays there for a later accept().
    bool acceptsWithin(std::chrono::milliseconds wait) const { return readable(listener_, wait); }

    Socket accept() const
    {
        // Waiting first turns a relay that never connects into a failure after ten seconds instead
        // of a test blocked in accept4.
        if (!acceptsWithin(std::chrono::duration_cast<std::chrono::milliseconds>(Patience))) {
            ADD_FAILURE() << "the relay never connected to the server";
            return Socket();
        }
        return Socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    Socket listener_;
};

// The two outer ends of one relayed connection; the relay holds the two inner ones.
struct Link {
    Socket client;
    Socket server;
};

class RelayTest : public ::testing::Test {
protected:
    // Pairs the ends by order alone: the next connection the server accepts is taken to belong to
    // this client, so none may be pending from before. It needs a relay that forwards; under
    // Silent the accept would time out.
    Link open() const
    {
        Link link;
        link.client = connectTo(relay.port());
        link.server = server.accept();
        return link;
    }

    // One request and its reply through the relay; proves the link works.
    static void exchange(const Link& link)
    {
        sendAll(link.client, "ping");
        EXPECT_EQ(receive(link.server, 4), "ping");
        sendAll(link.server, "pong");
        EXPECT_EQ(receive(link.client, 4), "pong");
    }

    // Declared before the relay because members are built in order: the relay's initialiser needs
    // a port already bound. Destruction runs in reverse, so the relay goes while its target still
    // listens.
    Server server;
    Relay relay{server.port()};
};

// ---- Bytes both ways ----

struct Transfer {
    const char* name;
    std::size_t size;
    std::chrono::milliseconds delay;
};
// GoogleTest finds this by argument-dependent lookup and shows the case name in place of the raw
// bytes of the struct.
void PrintTo(const Transfer& c, std::ostream* out)
{
    *out << c.name;
}

class RelayTransferTest : public RelayTest, public ::testing::WithParamInterface<Transfer> {};

// The server echoes and closes its side after the client's FIN: both directions and the half-close pass.
TEST_P(RelayTransferTest, shouldPassBytesBothWaysIntact)
{
    relay.setDelay(GetParam().delay);
    const Link link = open();
    std::string payload(GetParam().size, '\0');
    // A fixed seed gives the same payload on each run, and varied bytes expose lost or swapped
    // chunks that a constant fill would hide.
    std::uint32_t state = 12345;
    for (auto& byte : payload) {
        // Unsigned arithmetic wraps modulo 2^32. The top byte is taken because the low bits of
        // such a generator repeat quickly; the first state is 3554416254, giving the byte 0xD3.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }

    // Echoing, sending and receiving run at the same time because four megabytes can exceed what
    // the socket buffers hold: sending it all before reading could leave both sides blocked.
    std::thread echo([&] {
        char chunk[65536];
        while (readable(link.server, std::chrono::duration_cast<std::chrono::milliseconds>(Patience))) {
            const auto n = ::recv(link.server.get(), chunk, sizeof chunk, 0);
            // Zero is the client's FIN, carried over by the relay. Only then does the server shut
            // its own sending side, which ends the client's read.
            if (n <= 0)
                break;
            sendAll(link.server, std::string_view(chunk, static_cast<std::size_t>(n)));
        }
        ::shutdown(link.server.get(), SHUT_WR);
    });
    // Shutting only the sending side keeps the client able to read the echo still on its way.
    std::thread sender([&] {
        sendAll(link.client, payload);
        ::shutdown(link.client.get(), SHUT_WR);
    });
    // One byte more than expected is asked for, so surplus bytes show up in the size. With the
    // one-byte case it asks for 2, gets 1 and stops at the FIN; nextRead() then sees the same end
    // of stream again.
    const std::string echoed = receive(link.client, payload.size() + 1);
    const Ending after = nextRead(link.client);
    // Both threads use locals by reference, and destroying an unjoined thread terminates the
    // program, so no ASSERT that could return early may stand before the joins.
    sender.join();
    echo.join();

    EXPECT_EQ(echoed.size(), payload.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of payload.
    EXPECT_TRUE(echoed == payload) << "the bytes changed on the way";
    EXPECT_EQ(after, Ending::Eof) << toString(after);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RelayTransferTest,
                         ::testing::Values(Transfer{"oneByte", 1, 0ms}, Transfer{"onePacket", 1400, 0ms},
                                           Transfer{"fourMegabytes", 4u << 20, 0ms},
                                           Transfer{"fourMegabytesDelayed", 4u << 20, 5ms}),
                         caseName<Transfer>);

// ---- Delay ----

TEST_F(RelayTest, shouldDelayEachWayByTheSetTime)
{
    constexpr auto delay = 20ms;
    relay.setDelay(delay);
    const Link link = open();

    // Each time is taken before the send it measures, so the interval covers the whole delay and
    // slow scheduling can only lengthen it. The round trip must reach 20 + 20 = 40 ms.
    const auto sent = Clock::now();
    sendAll(link.client, "q");
    ASSERT_EQ(receive(link.server, 1), "q");
    const auto atServer = Clock::now();
    sendAll(link.server, "r");
    ASSERT_EQ(receive(link.client, 1), "r");
    const auto back = Clock::now();

    EXPECT_GE(atServer - sent, delay);
    EXPECT_GE(back - atServer, delay);
    EXPECT_GE(back - sent, 2 * delay);
}

// A chunk sent while an earlier one still waits keeps its own time: not sent along with the earlier one.
TEST_F(RelayTest, shouldHoldEachChunkForItsOwnDelay)
{
    constexpr auto delay = 60ms;
    relay.setDelay(delay);
    const Link link = open();

    const auto firstSent = Clock::now();
    sendAll(link.client, "a");
    // Spacing the two sends is the stimulus here; every bound below is taken from the measured send times.
    std::this_thread::sleep_for(delay / 2);
    // At least 30 ms after the first send. If "b" left together with "a" at about 60 ms, it would
    // have waited only about 30 ms and the last check would fail.
    const auto secondSent = Clock::now();
    sendAll(link.client, "b");

    ASSERT_EQ(receive(link.server, 1), "a");
    EXPECT_GE(Clock::now() - firstSent, delay);
    ASSERT_EQ(receive(link.server, 1), "b");
    EXPECT_GE(Clock::now() - secondSent, delay);
}

TEST_F(RelayTest, shouldApplyANewDelayToLaterChunks)
{
    relay.setDelay(30ms);
    const Link link = open();
    exchange(link);

    // The exchange before each change has been read in full, so no chunk is waiting when the delay
    // switches.
    relay.setDelay(0ms);
    exchange(link);
    relay.setDelay(25ms);
    const auto sent = Clock::now();
    exchange(link);
    // Two crossings at 25 ms each; a relay still using 0 ms would normally finish well below this.
    EXPECT_GE(Clock::now() - sent, 50ms);
}

// ---- Exchange count ----

enum class From { Client, Server };

struct Step {
    From from;
    std::string bytes;
};

// The steps are played once per connection, while exchanges is the total over all of them.
struct Dialogue {
    const char* name;
    std::vector<Step> steps;
    int connections;
    std::uint64_t exchanges;
};
void PrintTo(const Dialogue& c, std::ostream* out)
{
    *out << c.name;
}

class RelayExchangeTest : public RelayTest, public ::testing::WithParamInterface<Dialogue> {};

// Each step is read in full before the next is sent, so the relay sees every step as its own chunk.
TEST_P(RelayExchangeTest, shouldCountRequestReplyExchanges)
{
    // Keeps earlier connections open while later ones run, so the counters are shown to add up
    // across live links.
    std::vector<Link> links;
    for (int i = 0; i < GetParam().connections; ++i) {
        links.push_back(open());
        for (const auto& step : GetParam().steps) {
            const Link& link = links.back();
            const bool fromClient = step.from == From::Client;
            sendAll(fromClient ? link.client : link.server, step.bytes);
            ASSERT_EQ(receive(fromClient ? link.server : link.client, step.bytes.size()), step.bytes);
        }
    }
    // Read without waiting, so the relay must have counted a reply by the time its receiver can
    // read it.
    EXPECT_EQ(relay.exchanges(), GetParam().exchanges);
    EXPECT_EQ(relay.connections(), static_cast<std::uint64_t>(GetParam().connections));
}

const Step Request{From::Client, "SELECT"};
const Step Reply{From::Server, "ROW"};

// A reply counts once, when it is the first server chunk after a client chunk. In replyInTwoPieces
// "MORE" follows "ROW" with no request between, adding nothing; in serverSpeaksFirst the opening
// "ROW" answers nothing, so only the later pair counts. Two connections with two pairs each give
// 4.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, RelayExchangeTest,
    ::testing::Values(Dialogue{"oneRequestOneReply", {Request, Reply}, 1, 1},
                      Dialogue{"replyInTwoPieces", {Request, Reply, {From::Server, "MORE"}}, 1, 1},
                      Dialogue{"requestInTwoPieces", {Request, {From::Client, "MORE"}, Reply}, 1, 1},
                      Dialogue{"threePairs", {Request, Reply, Request, Reply, Request, Reply}, 1, 3},
                      Dialogue{"serverSpeaksFirst", {Reply, Request, Reply}, 1, 1},
                      Dialogue{"requestWithoutReply", {Request}, 1, 0},
                      Dialogue{"twoConnectionsAddUp", {Request, Reply, Request, Reply}, 2, 4}),
    caseName<Dialogue>);

TEST_F(RelayTest, shouldCountFromZeroAfterResetCounters)
{
    const Link link = open();
    exchange(link);
    relay.resetCounters();
    EXPECT_EQ(relay.exchanges(), 0u);
    // Zero although the link is still open: this counts connections made since the reset, not
    // those alive.
    EXPECT_EQ(relay.connections(), 0u);

    exchange(link);
    EXPECT_EQ(relay.exchanges(), 1u);
}

// ---- Silent ----

TEST_F(RelayTest, shouldHoldDataBothWaysWhileSilentAndDeliverItAfterPass)
{
    const Link link = open();
    exchange(link);

    relay.setMode(Mode::Silent);
    sendAll(link.client, "request");
    sendAll(link.server, "late");
    // The quiet period is spent once, here; both sides were sent to before it, so the client check
    // after it needs no wait of its own.
    EXPECT_FALSE(readable(link.server, Quiet)) << "a request went through a silent link";
    EXPECT_FALSE(readable(link.client, 0ms)) << "a reply went through a silent link";

    // Held bytes must arrive complete, and the exchange that follows shows nothing extra was left
    // in either direction.
    relay.setMode(Mode::Pass);
    EXPECT_EQ(receive(link.server, 7), "request");
    EXPECT_EQ(receive(link.client, 4), "late");
    exchange(link);
}

TEST_F(RelayTest, shouldAcceptButNotForwardANewConnectionWhileSilent)
{
    relay.setMode(Mode::Silent);
    const Socket client = connectTo(relay.port());
    sendAll(client, "hello");
    // Waits until the relay has taken the connection. Otherwise the quiet period could pass merely
    // because the relay had not got to it yet.
    ASSERT_TRUE(eventually([&] { return relay.connections() == 1; }));
    EXPECT_FALSE(server.acceptsWithin(Quiet)) << "a silent link reached the server";

    relay.setMode(Mode::Pass);
    const Socket upstream = server.accept();
    EXPECT_EQ(receive(upstream, 5), "hello");
    sendAll(upstream, "hi");
    EXPECT_EQ(receive(client, 2), "hi");
}

// ---- Reset ----

TEST_F(RelayTest, shouldResetOpenAndNewConnectionsUntilPass)
{
    const Link link = open();
    exchange(link);

    // Both ends are read, since the mode must cut the established link towards client and server
    // alike.
    relay.setMode(Mode::Reset);
    const Ending client = nextRead(link.client);
    const Ending upstream = nextRead(link.server);
    EXPECT_TRUE(endedAbruptly(client)) << toString(client);
    EXPECT_TRUE(endedAbruptly(upstream)) << toString(upstream);

    const Ending duringEnding = newConnectionEnding(relay.port());
    EXPECT_TRUE(endedAbruptly(duringEnding)) << toString(duringEnding);
    EXPECT_FALSE(server.acceptsWithin(0ms)) << "a connection made during Reset reached the server";

    relay.setMode(Mode::Pass);
    // The temporary link lives until the end of this statement, long enough for the whole
    // exchange.
    exchange(open());
}

// ---- A peer ending its side ----

struct PeerEnd {
    const char* name;
    bool clientEnds;
    bool hard; // RST instead of FIN
    Ending otherSees;
};
void PrintTo(const PeerEnd& c, std::ostream* out)
{
    *out << c.name;
}

class RelayPeerEndTest : public RelayTest, public ::testing::WithParamInterface<PeerEnd> {};

TEST_P(RelayPeerEndTest, shouldPassAPeerEndingToTheOtherSide)
{
    Link link = open();
    // Proves both halves are connected and leaves no unread bytes at either end, which matters
    // because closing a socket with unread data sends RST and would spoil the cases expecting Eof.
    exchange(link);
    // A reference, so that ending it closes the socket inside the link itself; a moved-out copy
    // would leave the link empty.
    Socket& ending = GetParam().clientEnds ? link.client : link.server;
    const Socket& other = GetParam().clientEnds ? link.server : link.client;
    if (GetParam().hard)
        ending.reset();
    else
        ending.close();

    const Ending seen = nextRead(other);
    EXPECT_EQ(seen, GetParam().otherSees) << toString(seen);
}

INSTANTIATE_TEST_SUITE_P(Ends, RelayPeerEndTest,
                         ::testing::Values(PeerEnd{"clientCloses", true, false, Ending::Eof},
                                           PeerEnd{"serverCloses", false, false, Ending::Eof},
                                           PeerEnd{"clientResets", true, true, Ending::Reset},
                                           PeerEnd{"serverResets", false, true, Ending::Reset}),
                         caseName<PeerEnd>);

// Finds a port with no listener by binding a probe to port 0, noting the number and closing it,
// then aims a relay there. The client's own connection to the relay may succeed before the target
// refuses, so either ending is accepted.
TEST(RelayTargetTest, shouldResetTheClientWhenNothingListensAtTheTarget)
{
    std::uint16_t unused = 0;
    {
        Socket probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto addr = loopback(0);
        ASSERT_EQ(::bind(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        unused = boundPort(probe);
    }
    Relay relay(unused);
    const Ending seen = newConnectionEnding(relay.port());
    EXPECT_TRUE(endedAbruptly(seen)) << toString(seen);
}

// ---- Shutdown ----

TEST_F(RelayTest, shouldCloseEverythingOnDestructionWhilePeersStayConnected)
{
    // A relay of its own, on the heap, so the test can destroy it midway while the fixture's
    // server and both clients live on.
    auto local = std::make_unique<Relay>(server.port());
    local->setDelay(50ms);
    const Socket client = connectTo(local->port());
    // Kept open to the end, so that the client's link can only be ended by the relay going away.
    const Socket upstream = server.accept();
    sendAll(client, "queued while the relay goes away");

    // Switched only after the first link reached the server, so destruction meets both kinds of
    // connection: one forwarded with delayed bytes, one accepted but held back.
    local->setMode(Mode::Silent);
    const Socket heldClient = connectTo(local->port());
    ASSERT_TRUE(eventually([&] { return local->connections() == 2; }));

    local.reset();
    // A socket closed with bytes it has not read yet ends in a reset rather than an end of file: which
    // of the two depends on whether the relay's thread took the queued bytes before it went.
    EXPECT_TRUE(endedAbruptly(nextRead(client)));
    // This one never had a server side, so its end shows that held connections are closed too.
    EXPECT_TRUE(endedAbruptly(nextRead(heldClient)));
}

} // namespace
