// SPDX-License-Identifier: MIT
// What the station tells systemd, read from a notification socket of the test's own: READY=1 once,
// WATCHDOG=1 from the event loop at half the unit's interval, STOPPING=1 when the loop ends, and nothing
// at all without NOTIFY_SOCKET.
#include "platform/SystemdNotify.h"

#include "SystemdNotify/NotifySocket.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <unistd.h>

using sorvelin::SystemdNotifier;
using sorvelin::test::NotifySocket;
using namespace std::chrono_literals;

namespace {

QList<QByteArray> texts(const std::vector<NotifySocket::Message>& messages)
{
    QList<QByteArray> result;
    for (const auto& message : messages)
        result << message.text;
    return result;
}

// Runs the application's event loop until it ends, as the station's main() does at a stop.
void runLoopToItsEnd()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// The variables systemd sets for a service, as this process's own, restored afterwards.
class SystemdNotifyTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
            qunsetenv(name);
    }
    void startedBySystemd(const QByteArray& watchdogUsec = {}, const QByteArray& watchdogPid = {})
    {
        qputenv("NOTIFY_SOCKET", socket.path());
        if (!watchdogUsec.isEmpty())
            qputenv("WATCHDOG_USEC", watchdogUsec);
        if (!watchdogPid.isEmpty())
            qputenv("WATCHDOG_PID", watchdogPid);
    }

    NotifySocket socket;
};

TEST_F(SystemdNotifyTest, shouldSendReadyOnlyAtTheFirstEndOfTheOpening)
{
    startedBySystemd();
    SystemdNotifier notifier(*qApp);
    notifier.ready();
    // A failed opening that later gets through ends the opening a second time.
    notifier.ready();

    const auto messages = socket.drain();
    EXPECT_EQ(texts(messages), QList<QByteArray>{"READY=1"});
    for (const auto& message : messages)
        EXPECT_EQ(message.sender, ::getpid());
}

TEST_F(SystemdNotifyTest, shouldPingTheWatchdogFromTheEventLoopAtHalfItsInterval)
{
    startedBySystemd("200000", QByteArray::number(::getpid()));
    SystemdNotifier notifier(*qApp);
    EXPECT_EQ(notifier.pingInterval(), 100ms);

    // The pings are timer ticks: none goes out while the loop does not run.
    EXPECT_TRUE(socket.drain().empty());
    int pings = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& message : socket.drain()) {
                EXPECT_EQ(message.text, "WATCHDOG=1");
                EXPECT_EQ(message.sender, ::getpid());
                ++pings;
            }
            return pings >= 3;
        },
        20000));
}

TEST_F(SystemdNotifyTest, shouldSendStoppingWhenTheEventLoopEndsAndPingNoMore)
{
    startedBySystemd("200000");
    SystemdNotifier notifier(*qApp);
    notifier.ready();
    runLoopToItsEnd();

    const QList<QByteArray> sent = texts(socket.drain());
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last(), "STOPPING=1");
    EXPECT_EQ(sent.count("STOPPING=1"), 1);
    EXPECT_EQ(notifier.pingInterval(), 0ms);
}

// Where systemd asks for no watchdog, or the variables were inherited from a parent it started.
struct NoWatchdogCase {
    const char* name;
    const char* watchdogUsec;
    bool otherPid;
};

class SystemdNoWatchdogTest : public SystemdNotifyTest,
                              public ::testing::WithParamInterface<NoWatchdogCase> {};

TEST_P(SystemdNoWatchdogTest, shouldNotPingButStillReportReady)
{
    const NoWatchdogCase& c = GetParam();
    startedBySystemd(c.watchdogUsec, c.otherPid ? QByteArray::number(::getppid()) : QByteArray());
    SystemdNotifier notifier(*qApp);
    EXPECT_EQ(notifier.pingInterval(), 0ms);
    notifier.ready();
    EXPECT_EQ(texts(socket.drain()), QList<QByteArray>{"READY=1"});
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemdNoWatchdogTest,
                         ::testing::Values(NoWatchdogCase{"noWatchdogSec", "", false},
                                           NoWatchdogCase{"zeroInterval", "0", false},
                                           NoWatchdogCase{"anotherProcessesWatchdog", "200000", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SystemdNotifyTest, shouldSendNothingWithoutNotifySocket)
{
    // Everything a watchdog needs but the socket: a station started by hand or by the desktop.
    qputenv("WATCHDOG_USEC", "200000");
    SystemdNotifier notifier(*qApp);
    EXPECT_EQ(notifier.pingInterval(), 0ms);
    notifier.ready();
    sorvelin::NotifyHandedOver();
    runLoopToItsEnd();

    EXPECT_TRUE(socket.drain().empty());
}

TEST_F(SystemdNotifyTest, shouldReportAHandedOverStartAsReadyThenStopping)
{
    startedBySystemd();
    sorvelin::NotifyHandedOver();
    EXPECT_EQ(texts(socket.drain()), (QList<QByteArray>{"READY=1", "STOPPING=1"}));
}

} // namespace
