// SPDX-License-Identifier: MIT
// The window's stall while a PIN is checked against a stored hash at the iteration ceiling: the longest
// gap of a 10 ms timer on the window's thread during the check, beside the check's own time (what the
// window stood still for when it checked on its own thread), and how long closing the prompt mid-check
// takes. Medians of three runs; offscreen, no server. Not part of the test suite.
#include "Kilit/PinGuard.h"
#include "Kilit/PinHash.h"
#include "Kilit/PinPrompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 3;
// The salt and key of "2468" at 100,000 iterations, at the ceiling instead: the check answers "wrong".
const QString kSlowHash = QStringLiteral("pbkdf2-sha256$%1$EBESExQVFhcYGRobHB0eHw==$"
                                         "OEmRudouyi9rxNT87nSEFkrbKc5y8WryhTjQKM3uSls=")
                              .arg(sorvelin::kilit::kMaxPinIterations);

double ms(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void press(QWidget* target, Qt::Key key, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
}

struct Run {
    double checkMs = 0;   // the check itself, start to answer
    double longestGapMs = 0; // the window's thread, between two ticks of a 10 ms timer
    int ticks = 0;
};

Run checkOnce(QWidget& window, bool closeMidway, double& closeMs)
{
    auto guard = std::make_shared<sorvelin::kilit::PinGuard>();
    auto* prompt = new sorvelin::kilit::PinPrompt(kSlowHash, guard, &window);
    const QPointer<sorvelin::kilit::PinPrompt> watched(prompt);
    prompt->open();
    for (const QChar c : QStringLiteral("2468"))
        press(prompt, Qt::Key(Qt::Key_0 + (c.unicode() - u'0')), QString(c));
    Run run;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    clock.start();
    sinceTick.start();
    press(prompt, Qt::Key_Return, QStringLiteral("\r"));
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, ms(sinceTick));
        sinceTick.restart();
        ++run.ticks;
    });
    ticker.start();
    while (watched && watched->checking()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (closeMidway && run.ticks >= 100) {
            QElapsedTimer closing;
            closing.start();
            delete watched.data();
            closeMs = ms(closing);
            break;
        }
    }
    run.checkMs = ms(clock);
    delete watched.data();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 600);
    window.show();

    std::vector<double> onThread;
    std::vector<double> gaps;
    std::vector<double> checks;
    std::vector<double> closes;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        (void)sorvelin::kilit::CheckPin(kSlowHash, QStringLiteral("2468"));
        onThread.push_back(ms(clock));

        double unused = 0;
        const Run run = checkOnce(window, false, unused);
        checks.push_back(run.checkMs);
        gaps.push_back(run.longestGapMs);

        double closeMs = 0;
        checkOnce(window, true, closeMs);
        closes.push_back(closeMs);
    }
    std::printf("PIN check at %d iterations, medians of %d runs\n", sorvelin::kilit::kMaxPinIterations, kRuns);
    std::printf("  check on the window's thread (its stall before): %8.0f ms\n", median(onThread));
    std::printf("  check off the thread, start to answer:           %8.0f ms\n", median(checks));
    std::printf("  window's longest gap meanwhile (10 ms timer):    %8.1f ms\n", median(gaps));
    std::printf("  stall ratio, after / before:                     %8.5f\n", median(gaps) / median(onThread));
    std::printf("  closing the prompt mid-check:                    %8.1f ms\n", median(closes));
    return 0;
}
