// SPDX-License-Identifier: MIT
#include "Izleme/Journal.h"

#include "core/Error.h"

#include <QMutex>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Turns Qt log messages into single lines on standard error, for a terminal or for the systemd
// journal. InstallJournal detects the style, stores it and then registers the handler; from there
// each message is formatted by JournalLine and written under a process-wide lock. The style, the
// lock and a per-thread re-entry flag are the shared state. The remaining functions prepare
// database errors and saved setting names before they are logged. The categories let info messages
// and above through by default.
Q_LOGGING_CATEGORY(lcApp, "sorvelin.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDb, "sorvelin.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "sorvelin.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcScan, "sorvelin.scan", QtInfoMsg)
Q_LOGGING_CATEGORY(lcIzleme, "sorvelin.izleme", QtInfoMsg)

namespace sorvelin::izleme {

namespace {

// The syslog priorities the journal reads from a "<N>" line prefix.
char priorityDigit(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return '7';
    case QtInfoMsg:
        return '6';
    case QtWarningMsg:
        return '4';
    case QtCriticalMsg:
    case QtFatalMsg:
        break;
    }
    // Critical and fatal share 3 (err), as does a type value outside the enum.
    return '3';
}

const char* levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "AYIKLAMA";
    case QtInfoMsg:
        return "BİLGİ";
    case QtWarningMsg:
        return "UYARI";
    case QtCriticalMsg:
        return "HATA";
    case QtFatalMsg:
        break;
    }
    return "ÖLÜMCÜL";
}

// Escapes byte by byte in UTF-8, which leaves letters whole because the bytes of a multi-byte
// character are all 0x80 or above. A message of a, CR, LF, b, tab, c comes out as a\nb\x09c.
QByteArray oneLine(const QString& message)
{
    QByteArray out;
    const QByteArray utf8 = message.toUtf8();
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // Unsigned matters: where char is signed, a byte such as 0xC3 would be negative, pass the
        // "below 0x20" test and be escaped.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue; // CR LF is one line break
        if (c == '\n' || c == '\r') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            // High half first: 0x1B gives hex[1] and hex[11], so "\x1b".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void writeToStderr(const QByteArray& line)
{
    qsizetype done = 0;
    // write may take only part of the line: if 80 of 200 bytes went out, the next round starts at
    // byte 80. A signal that interrupts it before any byte is written just means another try.
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.constData() + done, static_cast<size_t>(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nowhere left to report it
        done += static_cast<qsizetype>(n);
    }
}

// Atomic because handlers on other threads may read it while InstallJournal stores it.
std::atomic<JournalStyle> installedStyle{JournalStyle::Plain};
QBasicMutex writeLock;
// One flag per thread, so a thread that is writing does not make the others skip the lock.
thread_local bool inHandler = false;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Formatted before the lock is taken, so threads wait for each other's write and not for each
    // other's formatting.
    const QByteArray line = JournalLine(type, context.category, message, installedStyle.load());
    // A message raised while formatting or writing on this thread must not wait for the lock it holds.
    if (inHandler) {
        writeToStderr(line);
        return;
    }
    inHandler = true;
    {
        const QMutexLocker lock(&writeLock);
        writeToStderr(line);
    }
    inHandler = false;
}

} // namespace

JournalStyle DetectJournalStyle()
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    // Covers both a missing colon (-1) and an empty device part (0); an unset variable ends here
    // too.
    if (colon <= 0)
        return JournalStyle::Plain;
    bool devOk = false;
    bool inoOk = false;
    // "8:12345" gives device 8 and inode 12345, both decimal. A part that is not a number clears
    // its flag and leads to Plain.
    const qulonglong dev = stream.left(colon).toULongLong(&devOk);
    const qulonglong ino = stream.mid(colon + 1).toULongLong(&inoOk);
    struct stat st {};
    if (!devOk || !inoOk || ::fstat(STDERR_FILENO, &st) != 0)
        return JournalStyle::Plain;
    return static_cast<qulonglong>(st.st_dev) == dev && static_cast<qulonglong>(st.st_ino) == ino
               ? JournalStyle::Journald
               : JournalStyle::Plain;
}

QByteArray JournalLine(QtMsgType type, const char* category, const QString& message, JournalStyle style,
                       const QDateTime& now)
{
    QByteArray line;
    if (style == JournalStyle::Journald) {
        line += '<';
        line += priorityDigit(type);
        line += '>';
    } else {
        // The timestamp is the sole use of now; the Journald style ignores it.
        line += now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        line += ' ';
        line += levelWord(type);
        line += ' ';
    }
    // Qt's own messages come from "default" or "qt.*"; naming them still helps.
    if (category && *category && qstrcmp(category, "default") != 0) {
        line += category;
        line += ": ";
    }
    line += oneLine(message);
    line += '\n';
    return line;
}

void InstallJournal()
{
    // Stored before the handler goes in, so the first message already has the right style.
    // Redirecting fd 2 later does not change the style.
    installedStyle.store(DetectJournalStyle());
    qInstallMessageHandler(handler);
}

QString DbErrorForLog(const QString& text, long code)
{
    // Blank lines are dropped and the rest trimmed and joined: "a", an empty line and "  b" with
    // code 12 give "Veritabanı hatası 12: a / b". A code of 0 means there is none to show.
    QStringList lines;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines += trimmed;
    }
    const QString joined = lines.isEmpty() ? QStringLiteral("(metin yok)") : lines.join(QStringLiteral(" / "));
    // The code is filled in first and the server's text last, so a "%1" or "%2" inside that text
    // is not taken for a placeholder.
    return code != 0 ? QStringLiteral("Veritabanı hatası %1: %2").arg(code).arg(joined)
                     : QStringLiteral("Veritabanı hatası: %1").arg(joined);
}

QString DbErrorForLog(const sorvelin::Error& error)
{
    return DbErrorForLog(error.message(), error.code());
}

void LogSettingsSaved(const QStringList& keys)
{
    QStringList names;
    for (const QString& key : keys) {
        // Keeps what stands before the first "=": "a=b" is logged as "a", and "=b" leaves an empty
        // name and is dropped, so its value does not reach the log.
        const QString name = key.section(u'=', 0, 0).trimmed();
        if (!name.isEmpty())
            names += name;
    }
    qCInfo(lcSettings).noquote() << QStringLiteral("Ayarlar kaydedildi: %1")
                                        .arg(names.isEmpty() ? QStringLiteral("(anahtar yok)")
                                                             : names.join(QStringLiteral(", ")));
}

} // namespace sorvelin::izleme
