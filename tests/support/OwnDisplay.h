// SPDX-License-Identifier: MIT
// An X server of a test's own, for what a test must see of the display from another client.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace sorvelin::test {

// An Xvfb of the test's own, on the first free display it finds.
class OwnDisplay {
public:
    OwnDisplay()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QByteArray out;
        // Xvfb writes its display number once it takes connections.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                out += xvfb_.readAllStandardOutput();
                return out.contains('\n') || xvfb_.state() == QProcess::NotRunning;
            },
            30000));
        if (out.contains('\n'))
            name_ = ':' + out.trimmed();
    }
    ~OwnDisplay()
    {
        if (xvfb_.state() == QProcess::NotRunning)
            return;
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(10000))
            xvfb_.kill();
        xvfb_.waitForFinished(10000);
    }
    QByteArray name() const { return name_; }
    QByteArray log() { return xvfb_.readAllStandardError(); }

private:
    QProcess xvfb_;
    QByteArray name_;
};

// DISPLAY names display while it lives (unset for an empty name), and is put back after.
class DisplayVariable {
public:
    explicit DisplayVariable(const QByteArray& display) : saved_(qgetenv("DISPLAY")) { set(display); }
    ~DisplayVariable() { set(saved_); }
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

private:
    static void set(const QByteArray& display)
    {
        if (display.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", display);
    }
    QByteArray saved_;
};

} // namespace sorvelin::test
