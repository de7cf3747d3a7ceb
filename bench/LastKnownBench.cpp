// SPDX-License-Identifier: MIT
// What the last known prices cost a full store: the window's share of a scan (the reading kept, the
// oldest let go), the window's share of a write (the lines strung together), and a whole write (summed,
// written, fsync), which the store does on a thread of its own. Medians and best of several runs, for a store of 2,000 products
// of shop-like names and one filled to the 2 MiB bound.
//   sorvelin_bench_lastknown [FOLDER]   (default: a temporary folder under the current one, so the write
//                                        reaches the disk the station's state folder is on)
#include "core/LastKnownPrices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using sorvelin::LastKnownPrices;

sorvelin::ProductRecord product(int i, int nameLength)
{
    sorvelin::ProductRecord r;
    r.name = QStringLiteral("Ürün %1 Çikolatalı Gofret Fındıklı ").arg(i).leftJustified(nameLength, u'x');
    r.cardUnit = QStringLiteral("ADET");
    r.currency = 1;
    r.prices = {1234.5 + i, 1200.25, 1150, 0, 999.9, 0};
    return r;
}

struct Figures {
    double median;
    double best;
};

Figures figures(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

double millisecondsOf(const std::function<void()>& what)
{
    QElapsedTimer timer;
    timer.start();
    what();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void measure(const char* what, const QString& folder, int nameLength)
{
    const QString file = folder + QStringLiteral("/") + sorvelin::kLastKnownFileName;
    QFile::remove(file);
    QDateTime now = QDateTime::currentDateTimeUtc();
    LastKnownPrices store(file, std::chrono::hours(24), [&now] { return now; });
    TFiyatBasGos headings;
    headings.Baslik = {QStringLiteral("Satış Fiyatı"), QStringLiteral("Toptan"), QStringLiteral("Kart"),
                       QStringLiteral("Fiyatı3"),      QStringLiteral("Üye"),    QStringLiteral("Fiyatı5")};
    headings.Goster = {true, true, true, false, true, false};
    store.setHeadings(headings);
    int next = 0;
    // Full: as many products as the bounds let stay, and one more each time.
    while (next < 2 * 2000) {
        store.answered(QString::number(8690000000000LL + next), product(next, nameLength));
        now = now.addMSecs(10);
        ++next;
    }

    std::vector<double> scan;
    std::vector<double> strung;
    std::vector<double> write;
    for (int run = 0; run < 21; ++run) {
        scan.push_back(millisecondsOf([&] {
            store.answered(QString::number(8690000000000LL + next), product(next, nameLength));
        }));
        now = now.addMSecs(10);
        ++next;
        // The write as the store's timer starts it: what the window's thread spends before the writer
        // thread takes over.
        store.writeTimer().setInterval(0);
        store.writeTimer().start();
        double share = 0;
        while (store.writeTimer().isActive())
            share += millisecondsOf([] { QCoreApplication::processEvents(); });
        strung.push_back(share);
        write.push_back(millisecondsOf([&] { store.writeNow(); }));
    }
    const Figures s = figures(scan);
    const Figures c = figures(strung);
    const Figures w = figures(write);
    std::printf("%s: %lld products, file %.2f MiB\n", what, static_cast<long long>(store.size()),
                static_cast<double>(QFileInfo(file).size()) / (1024.0 * 1024.0));
    std::printf("  a scan's share on the window's thread   median %7.3f ms  best %7.3f ms\n", s.median, s.best);
    std::printf("  a write's share on the window's thread  median %7.3f ms  best %7.3f ms\n", c.median, c.best);
    std::printf("  a whole write: summed, written, fsync   median %7.3f ms  best %7.3f ms\n", w.median, w.best);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary(QDir::currentPath() + QStringLiteral("/lastknown-bench-XXXXXX"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    measure("2,000 products, shop-like names", folder, 40);
    measure("filled to the 2 MiB bound", folder, 900);
    return 0;
}
