// SPDX-License-Identifier: MIT
#include "Izleme/NotFoundList.h"

#include "Izleme/Journal.h"
#include "platform/AtomicFile.h"
#include "uSabitTanim/Formats.h"
#include "uSabitTanim/Settings.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace sorvelin::izleme {

namespace {

const QString kHeader = QStringLiteral("Barkod;Adet;İlk görülme;Son görülme");
const QString kDatePattern = QStringLiteral("dd.mm.yyyy hh:nn:ss"); // the station's letters
const QString kParsePattern = QStringLiteral("dd.MM.yyyy HH:mm:ss"); // the same, in Qt's letters
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
// Ten thousand rows of 64-character codes stay far below this; anything larger is not ours.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

QString dateText(const QDateTime& value)
{
    // Fixed separators: the file must read back whatever the regional settings say.
    static const TFormatSettings fmt = [] {
        TFormatSettings f = FormatSettings();
        f.DateSeparator = u'.';
        f.TimeSeparator = u':';
        return f;
    }();
    return FormatDateTimeText(kDatePattern, value, fmt);
}

QDateTime wholeSeconds(const QDateTime& value)
{
    return value.addMSecs(-value.time().msec());
}

// Splits one line of ";"-separated fields, quotes doubled inside a quoted field. Nothing on an
// unbalanced quote.
std::optional<QStringList> splitFields(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == u'"') {
                field += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == u';') {
            fields += field;
            field.clear();
            wasQuoted = false;
        } else if (wasQuoted) {
            return std::nullopt; // text after a closing quote
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    fields += field;
    return fields;
}

} // namespace

NotFoundList::NotFoundList(QString file, Clock clock)
    : file_(std::move(file)),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    lastWrite_ = now();
    load();
}

QDateTime NotFoundList::now() const
{
    return wholeSeconds(clock_());
}

QString NotFoundList::StoredCode(const QString& scanned)
{
    const QString trimmed = TrimControl(scanned);
    QString out;
    out.reserve(std::min<qsizetype>(trimmed.size(), kMaxCodeLength));
    for (qsizetype i = 0; i < trimmed.size() && out.size() < kMaxCodeLength; ++i) {
        const char16_t u = trimmed[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < trimmed.size() && trimmed[i + 1].isLowSurrogate()) {
            if (out.size() + 2 > kMaxCodeLength)
                break;
            out += trimmed[i];
            out += trimmed[++i];
        } else if (u < 0x20) {
            out += QChar(static_cast<char16_t>(0x2400 + u)); // ␀ .. ␟: GS in a GS1 code stays visible
        } else if (u == 0x7F) {
            out += QChar(u'\u2421');
        } else if ((u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029 || QChar::isSurrogate(u)) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += QChar(u);
        }
    }
    return out;
}

QString NotFoundList::CsvField(const QString& code)
{
    static const QString kFormulaStart = QStringLiteral("=+-@\t\r'");
    QString field = code;
    if (!field.isEmpty() && kFormulaStart.contains(field.front()))
        field.prepend(u'\'');
    if (field.contains(u';') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r')) {
        field.replace(u'"', QStringLiteral("\"\""));
        field = u'"' + field + u'"';
    }
    return field;
}

void NotFoundList::record(const QString& code)
{
    const QString stored = StoredCode(code);
    if (stored.isEmpty())
        return;
    const QDateTime at = now();
    const std::lock_guard lock(mutex_);
    auto it = entries_.find(stored);
    if (it != entries_.end()) {
        ++it->count;
        it->last = at;
        it->touched = ++touchCounter_;
    } else {
        entries_.insert(stored, Entry{1, at, at, ++touchCounter_});
        if (entries_.size() > kMaxCodes)
            dropOldest();
    }
    dirty_ = true;
}

void NotFoundList::flush()
{
    write(false);
}

void NotFoundList::flushNow()
{
    write(true);
}

void NotFoundList::dropOldest()
{
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (std::tie(it->last, it->touched) < std::tie(oldest->last, oldest->touched))
            oldest = it;
    }
    if (oldest != entries_.end())
        entries_.erase(oldest);
}

void NotFoundList::dropExpired(const QDateTime& at)
{
    const QDateTime limit = at.addDays(-kMaxAgeDays);
    const auto before = entries_.size();
    entries_.removeIf([&](const auto& item) { return item.value().last < limit; });
    if (entries_.size() != before)
        dirty_ = true;
}

QByteArray NotFoundList::csvLocked() const
{
    std::vector<std::pair<QString, const Entry*>> rows;
    rows.reserve(static_cast<std::size_t>(entries_.size()));
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        rows.emplace_back(it.key(), &it.value());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second->last, a.second->touched) > std::tie(b.second->last, b.second->touched);
    });
    QString text = kHeader + QStringLiteral("\r\n");
    for (const auto& [code, entry] : rows) {
        text += CsvField(code) + u';' + QString::number(entry->count) + u';' + dateText(entry->first) + u';' +
                dateText(entry->last) + QStringLiteral("\r\n");
    }
    return kBom + text.toUtf8();
}

void NotFoundList::write(bool force)
{
    const std::lock_guard writing(writeMutex_);
    QByteArray bytes;
    {
        const std::lock_guard lock(mutex_);
        const QDateTime at = now();
        dropExpired(at);
        if (!dirty_)
            return;
        // A clock set back counts as time passed, so a wrong clock never stops the writes.
        if (!force && at >= lastWrite_ && lastWrite_.secsTo(at) < kWriteIntervalSeconds)
            return;
        bytes = csvLocked();
        dirty_ = false;
        lastWrite_ = at;
    }
    const int error = fs::ReplaceFile(QFile::encodeName(file_), bytes, 0600);
    const std::lock_guard lock(mutex_);
    if (error != 0) {
        dirty_ = true; // try again at the next flush
        if (error != lastError_)
            qCWarning(lcIzleme).noquote() << QStringLiteral("Bulunamayanlar listesi yazılamadı: %1 (%2)")
                                                 .arg(file_, QString::fromLocal8Bit(std::strerror(error)));
    } else if (lastError_ != 0) {
        qCInfo(lcIzleme).noquote() << QStringLiteral("Bulunamayanlar listesi yeniden yazılabiliyor: %1").arg(file_);
    }
    lastError_ = error;
}

void NotFoundList::load()
{
    QFile in(file_);
    if (!in.exists())
        return;
    auto damaged = [&](const QString& why) {
        const QString aside = file_ + QStringLiteral(".bozuk");
        const bool moved = std::rename(QFile::encodeName(file_).constData(), QFile::encodeName(aside).constData()) == 0;
        qCWarning(lcIzleme).noquote()
            << (moved ? QStringLiteral("Bulunamayanlar listesi okunamadı (%1); dosya %2 olarak kenara alındı, liste boş başlıyor")
                            .arg(why, aside)
                      : QStringLiteral("Bulunamayanlar listesi okunamadı (%1): %2; liste boş başlıyor").arg(why, file_));
        entries_.clear();
    };
    if (!in.open(QIODevice::ReadOnly)) {
        // Unreadable is not damaged: leave the file for whoever can fix its rights.
        qCWarning(lcIzleme).noquote() << QStringLiteral("Bulunamayanlar listesi açılamadı: %1 (%2)")
                                             .arg(file_, in.errorString());
        return;
    }
    if (in.size() > kMaxFileBytes)
        return damaged(QStringLiteral("dosya çok büyük"));
    QByteArray bytes = in.readAll();
    in.close();
    if (bytes.startsWith(kBom))
        bytes.remove(0, kBom.size());
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return damaged(QStringLiteral("UTF-8 değil"));

    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || lines.front() != kHeader)
        return damaged(QStringLiteral("başlık satırı yok"));

    const qsizetype rows = lines.size() - 1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString where = QStringLiteral("satır %1").arg(i + 1);
        const auto fields = splitFields(lines[i]);
        if (!fields || fields->size() != 4)
            return damaged(where + QStringLiteral(": dört alan yok"));
        QString code = (*fields)[0];
        if (code.startsWith(u'\''))
            code.remove(0, 1);
        code = StoredCode(code);
        bool countOk = false;
        const qint64 count = (*fields)[1].toLongLong(&countOk);
        const QDateTime first = QDateTime::fromString((*fields)[2], kParsePattern);
        const QDateTime last = QDateTime::fromString((*fields)[3], kParsePattern);
        if (code.isEmpty() || !countOk || count <= 0 || !first.isValid() || !last.isValid())
            return damaged(where + QStringLiteral(": geçersiz değer"));
        if (entries_.contains(code))
            return damaged(where + QStringLiteral(": aynı barkod ikinci kez"));
        // The file lists the newest first.
        entries_.insert(code, Entry{count, first, last, static_cast<quint64>(rows - i + 1)});
    }
    touchCounter_ = static_cast<quint64>(rows);
    dropExpired(now());
    while (entries_.size() > kMaxCodes) {
        dropOldest();
        dirty_ = true;
    }
}

} // namespace sorvelin::izleme
