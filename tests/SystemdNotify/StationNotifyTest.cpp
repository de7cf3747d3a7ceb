// SPDX-License-Identifier: MIT
// The real executable as the user unit runs it, against the private server: READY=1 once its opening is
// done, WATCHDOG=1 while it runs, STOPPING=1 on SIGTERM, each from the main process (NotifyAccess=main).
#include "SystemdNotify/NotifySocket.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

using sorvelin::test::NotifySocket;
using sorvelin::test::TempDatabase;
using sorvelin::test::testServer;
using namespace std::chrono_literals;

namespace {

// Collects messages until done() holds for what came so far or timeout passes.
bool collectUntil(NotifySocket& socket, std::vector<NotifySocket::Message>& got,
                  const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            return false;
        if (auto message = socket.next(left))
            got.push_back(*message);
    }
    return true;
}

qsizetype countOf(const std::vector<NotifySocket::Message>& got, const QByteArray& text)
{
    return std::count_if(got.begin(), got.end(), [&](const auto& m) { return m.text == text; });
}

TEST(StationNotifyTest, shouldReportReadyPingAndStopFromItsMainProcess)
{
    TempDatabase shop;
    shop.createSibling(QStringLiteral("FIRMALAR.FDB"));

    // The executable alone in a folder of its own reads the settings beside it.
    QTemporaryDir station;
    ASSERT_TRUE(station.isValid());
    const QString executable = station.filePath(QStringLiteral("sorvelin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SORVELIN_STATION_EXECUTABLE), executable));
    const auto& server = testServer();
    QFile settings(station.filePath(QStringLiteral("dvayarlar.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(
        QStringLiteral("[DatabaseName]\r\nserver=%1\r\nport=%2\r\ndatayolu=%3\r\nveritabaniadi=FIRMA1\r\n"
                       "username=%4\r\npassword=%5\r\n")
            .arg(server.host)
            .arg(server.port)
            .arg(shop.folder(), server.user, server.password)
            .toUtf8());
    settings.close();

    NotifySocket socket;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromUtf8(socket.path()));
    environment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("1000000"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), station.filePath(QStringLiteral("config")));
    // No display: no running copy can be found, so this start is the one that runs.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(station.filePath(QStringLiteral("station.log")));
    // A cross build's station runs through the emulator its test run names (a command line).
    QStringList emulator = QProcess::splitCommand(qEnvironmentVariable("SORVELIN_TEST_EMULATOR"));
    if (emulator.isEmpty()) {
        process.start(executable, QStringList());
    } else {
        const QString program = emulator.takeFirst();
        process.start(program, emulator << executable);
    }
    ASSERT_TRUE(process.waitForStarted(30000));
    const qint64 pid = process.processId();
    const auto log = [&] {
        QFile file(station.filePath(QStringLiteral("station.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };

    std::vector<NotifySocket::Message> got;
    ASSERT_TRUE(collectUntil(
        socket, got, [&] { return countOf(got, "READY=1") > 0; }, 90s))
        << "no READY=1; station output:\n"
        << log();
    // The pings go on once the opening is over: the window's event loop runs.
    const qsizetype pingsBefore = countOf(got, "WATCHDOG=1");
    ASSERT_TRUE(collectUntil(
        socket, got, [&] { return countOf(got, "WATCHDOG=1") >= pingsBefore + 2; }, 30s))
        << "no watchdog pings after READY=1";

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000)) << log();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << log();
    for (const auto& message : socket.drain())
        got.push_back(message);

    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().text, "STOPPING=1");
    EXPECT_EQ(countOf(got, "READY=1"), 1);
    EXPECT_EQ(countOf(got, "STOPPING=1"), 1);
    // systemd drops, under NotifyAccess=main, anything another process sends.
    for (const auto& message : got)
        EXPECT_EQ(message.sender, pid) << message.text.toStdString();
}

} // namespace
