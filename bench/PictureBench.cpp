// SPDX-License-Identifier: MIT
// What a large campaign picture costs the station: the idle view of a 1920x1080 screen shows a folder
// holding one 64-megapixel picture (8000x8000, JPEG or PNG) round after round, as the window does every
// resimsuresi seconds. Prints the peak resident memory while showing and the CPU time of a round (median
// of the rounds after the first), and that CPU time as seconds a minute at the default 8-second interval.
// "progressive" is a progressive JPEG, whose decoder holds the whole picture: compare its peak with a
// baseline one of the same side (above 16 megapixels the station skips it unread).
// Runs offscreen; not part of the test suite.
//   sorvelin_bench_pictures [jpeg|png|progressive] [rounds] [side]
#include "Ekran/CampaignPictures.h"
#include "MainForm/IdlePicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

int gSide = 8000; // 64,000,000 pixels: the largest picture the station accepts
const QSize kScreen(1920, 1080);

double cpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// VmHWM of this process in MiB; resetPeak() starts it again from what is resident now.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool makePicture(const QString& path, const char* format, bool progressive)
{
    const int side = gSide;
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    for (int i = 0; i < side; i += 97)
        painter.drawLine(0, i, side, side - i);
    painter.end();
    // PNG at a low compression level: the bench measures reading, not how long making it takes.
    QImageWriter writer(path, format);
    writer.setQuality(qstrcmp(format, "png") == 0 ? 80 : 85);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* format = argc > 1 && qstrcmp(argv[1], "png") == 0 ? "png" : "jpeg";
    const bool progressive = argc > 1 && qstrcmp(argv[1], "progressive") == 0;
    const int rounds = argc > 2 ? std::max(2, atoi(argv[2])) : 6;
    if (argc > 3)
        gSide = std::clamp(atoi(argv[3]), 16, 8000);

    QTemporaryDir folder;
    const QString file = folder.filePath(qstrcmp(format, "png") == 0 ? QStringLiteral("kampanya.png")
                                                                     : QStringLiteral("kampanya.jpg"));
    if (!folder.isValid() || !makePicture(file, format, progressive)) {
        std::fprintf(stderr, "could not make the picture\n");
        return 1;
    }

    TIdlePicture view;
    view.resize(kScreen);
    view.show();
    sorvelin::ekran::CampaignPictures pictures(folder.path(), std::chrono::hours(1));
    pictures.setScreenSize(view.pixelSize());
    int shown = 0;
    // As the window does with each picture.
    QObject::connect(&pictures, &sorvelin::ekran::CampaignPictures::pictureChanged, &view,
                     [&](const QImage& image) {
                         view.setPixmap(QPixmap::fromImage(image));
                         view.repaint();
                         ++shown;
                     });
    QObject::connect(&pictures, &sorvelin::ekran::CampaignPictures::builtInPicture, &view, [&] { ++shown; });

    QCoreApplication::processEvents();
    const double before = peakMiB();
    resetPeak();
    std::vector<double> cpu;
    std::vector<double> wall;
    for (int round = 0; round < rounds; ++round) {
        const int target = shown + 1;
        const double startCpu = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (round == 0)
            pictures.start();
        else
            pictures.advance();
        // The decoded picture arrives as an event: wait for it, however long the machine takes.
        while (shown < target || pictures.isDecoding())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        cpu.push_back(cpuSeconds() - startCpu);
        wall.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    const double peak = peakMiB();
    std::vector<double> later(cpu.begin() + 1, cpu.end());
    std::sort(later.begin(), later.end());
    const double median = later[later.size() / 2];
    std::printf("picture: %s%s %dx%d, %lld bytes; screen %dx%d; %d rounds\n", progressive ? "progressive " : "",
                format, gSide, gSide,
                static_cast<long long>(QFile(file).size()), kScreen.width(), kScreen.height(), rounds);
    std::printf("peak resident memory before showing (while making the picture): %.0f MiB\n", before);
    std::printf("peak resident memory while showing: %.0f MiB\n", peak);
    std::printf("CPU of the first round: %.1f ms (wall %.1f ms)\n", cpu.front() * 1e3, wall.front() * 1e3);
    std::printf("CPU of a later round, median: %.1f ms -> %.2f s a minute at 8 s a picture\n", median * 1e3,
                median * 60.0 / 8.0);
    return 0;
}
