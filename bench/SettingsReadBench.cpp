// SPDX-License-Identifier: MIT
// How long the reads of a start, and a save of the dialog's fifteen keys, take on a settings file of 1 KiB
// and of just under 1 MiB, filled with lines of several shapes: medians and best of several runs, and the
// ratio of the two sizes.
#include "platform/IniFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

const QByteArray kTail = "[DatabaseName]\r\nserver=kasa-sunucu\r\ndatayolu=/veri\r\npassword=gizli\r\n"
                         "[Ekran]\r\ntamekran=E\r\n[OndalikHane]\r\nfiyathanesi=2\r\n";

// The run number in the last line makes each run's bytes new, so each run parses as a start would.
QByteArray fileOf(const QByteArray& line, qsizetype size, int run)
{
    const QByteArray tail = kTail + "son=" + QByteArray::number(run + 100) + "\r\n";
    QByteArray out;
    while (out.size() + line.size() + tail.size() <= size)
        out += line;
    return out + tail;
}

// A start reads about fifty keys, each with a read of its own: here 54.
double startMilliseconds(const QString& path)
{
    static const char* const kKeys[] = {"server", "datayolu", "password", "port", "username", "yok"};
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 9; ++round)
        for (const char* key : kKeys)
            (void)sorvelin::ini::ReadValue(path, QStringLiteral("DatabaseName"), QString::fromLatin1(key));
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The dialog's save: fifteen keys in two sections, one atomic replace.
double saveMilliseconds(const QString& path)
{
    QList<sorvelin::ini::SettingEntry> entries;
    for (int i = 0; i < 15; ++i)
        entries.append({i < 3 ? QStringLiteral("DatabaseName") : QStringLiteral("Sorvelin"),
                        QStringLiteral("anahtar%1").arg(i), QStringLiteral("deger%1").arg(i)});
    QElapsedTimer timer;
    timer.start();
    sorvelin::ini::WriteValues(path, entries);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double median;
    double best;
};

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

Figures measure(const QString& path, const QByteArray& line, qsizetype size, int runs,
                double (*what)(const QString&))
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (!write(path, fileOf(line, size, i)))
            return {-1, -1};
        times.push_back(what(path));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const struct {
        const char* name;
        QByteArray line;
    } shapes[] = {{"empty lines", "\n"}, {"short lines", "a\n"}, {"keys", "k=v\n"}, {"sections", "[s]\n"}};
    for (const auto& [title, what] : {std::pair{"start's reads", &startMilliseconds},
                                      std::pair{"dialog's save", &saveMilliseconds}}) {
        std::printf("%s\n%-12s %14s %14s %14s %14s %8s\n", title, "shape", "1KiB median", "1KiB best",
                    "1MiB median", "1MiB best", "ratio");
        for (const auto& shape : shapes) {
            Figures figures[2];
            // Room left for the keys a save adds.
            const qsizetype sizes[2] = {1024, sorvelin::ini::kMaxFileSize - 4096};
            for (int i = 0; i < 2; ++i)
                figures[i] = measure(dir.filePath(QStringLiteral("dvayarlar.ini")), shape.line, sizes[i], 11, what);
            std::printf("%-12s %11.3f ms %11.3f ms %11.3f ms %11.3f ms %8.1f\n", shape.name, figures[0].median,
                        figures[0].best, figures[1].median, figures[1].best, figures[1].median / figures[0].median);
        }
    }
    return 0;
}
