// SPDX-License-Identifier: MIT
#include "Izleme/NotFoundList.h"

#include "Izleme/Journal.h"
#include "platform/AtomicFile.h"
#include "platform/UniqueFd.h"
#include "core/Formats.h"
#include "uSabitTanim/Settings.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sorvelin::izleme {

namespace {

const QString kHeader = kNotFoundColumns.join(u';');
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

// The workbook's name: the list's with .xlsx for .csv, or .xlsx added.
QString workbookName(const QString& file)
{
    const QString csvSuffix = QStringLiteral(".csv");
    const QString base =
        file.endsWith(csvSuffix, Qt::CaseInsensitive) ? file.chopped(csvSuffix.size()) : file;
    return base + QStringLiteral(".xlsx");
}

// Holds an exclusive flock on the list's lock file while it lives. Not held: no lock could be had (error
// says why, 0 when another writer kept it past the wait), the write goes on without it or waits a turn.
class FileLock {
public:
    FileLock(const QString& path, int waitMs)
    {
        const QByteArray name = QFile::encodeName(path);
        fd_.reset(::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        // Another user's lock file, readable to us: flock needs no write access.
        if (!fd_ && errno == EACCES)
            fd_.reset(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd_) {
            error_ = errno;
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error_ = errno;
                return;
            }
            if (std::chrono::steady_clock::now() >= until)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Closing the descriptor releases the lock.
    bool held() const { return held_; }
    int error() const { return error_; }

private:
    UniqueFd fd_;
    bool held_ = false;
    int error_ = 0;
};

} // namespace

NotFoundList::NotFoundList(QString file, Clock clock)
    : file_(std::move(file)),
      workbookFile_(workbookName(file_)),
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
    // A text formula: a spreadsheet opening the file shows the code as text, so 0000000000000 keeps its
    // zeros and a 13-digit code is not shown as 8,69E+12; and a string literal is never run, whatever the
    // code starts with.
    QString inner = code;
    inner.replace(u'"', QStringLiteral("\"\""));
    QString field = QStringLiteral("=\"") + inner + u'"';
    // The formula's quotes sit inside the field, where a spreadsheet keeps them; only a separator or a
    // line break needs the field quoted.
    if (field.contains(u';') || field.contains(u'\n') || field.contains(u'\r')) {
        field.replace(u'"', QStringLiteral("\"\""));
        field = u'"' + field + u'"';
    }
    return field;
}

QString NotFoundList::CodeFromField(const QString& field)
{
    if (field.size() >= 3 && field.startsWith(QStringLiteral("=\"")) && field.endsWith(u'"')) {
        QString code = field.mid(2, field.size() - 3);
        code.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return code;
    }
    // Written before the codes were text formulas: an apostrophe kept a spreadsheet from running it.
    if (field.startsWith(u'\''))
        return field.mid(1);
    return field;
}

void NotFoundList::record(const QString& code)
{
    const QString stored = StoredCode(code);
    if (stored.isEmpty())
        return;
    const QDateTime at = now();
    const std::lock_guard lock(mutex_);
    const Entry scan{1, at, at, 0};
    const bool known = entries_.contains(stored);
    const quint64 touched = ++touchCounter_;
    addScans(entries_, stored, scan, touched);
    addScans(pending_, stored, scan, touched);
    if (!known && entries_.size() > kMaxCodes) {
        for (const QString& dropped : trimToLimit(entries_))
            pending_.remove(dropped);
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

QString NotFoundList::lockFile() const
{
    const qsizetype slash = file_.lastIndexOf(u'/');
    return file_.left(slash + 1) + u'.' + file_.mid(slash + 1) + QStringLiteral(".kilit");
}

void NotFoundList::addScans(Entries& entries, const QString& code, const Entry& delta, quint64 touched)
{
    auto it = entries.find(code);
    if (it == entries.end()) {
        entries.insert(code, Entry{delta.count, delta.first, delta.last, touched});
        return;
    }
    it->count += delta.count;
    it->first = std::min(it->first, delta.first);
    it->last = std::max(it->last, delta.last);
    it->touched = touched;
}

QStringList NotFoundList::byTouch(const Entries& entries)
{
    QStringList codes = entries.keys();
    std::sort(codes.begin(), codes.end(), [&](const QString& a, const QString& b) {
        return entries.constFind(a)->touched < entries.constFind(b)->touched;
    });
    return codes;
}

QStringList NotFoundList::trimToLimit(Entries& entries)
{
    QStringList dropped;
    if (entries.size() <= kMaxCodes)
        return dropped;
    std::vector<std::pair<QString, const Entry*>> rows;
    rows.reserve(static_cast<std::size_t>(entries.size()));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        rows.emplace_back(it.key(), &it.value());
    const auto excess = static_cast<std::ptrdiff_t>(entries.size() - kMaxCodes);
    std::nth_element(rows.begin(), rows.begin() + excess, rows.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second->last, a.second->touched) < std::tie(b.second->last, b.second->touched);
    });
    for (auto it = rows.begin(); it != rows.begin() + excess; ++it)
        dropped += it->first;
    for (const QString& code : dropped)
        entries.remove(code);
    return dropped;
}

bool NotFoundList::dropExpired(Entries& entries, const QDateTime& at)
{
    const QDateTime limit = at.addDays(-kMaxAgeDays);
    return entries.removeIf([&](const auto& item) { return item.value().last < limit; }) > 0;
}

void NotFoundList::dropExpired(const QDateTime& at)
{
    if (dropExpired(entries_, at)) {
        dirty_ = true;
        // A code gone from the list takes its unwritten scans along, as it would in the file.
        pending_.removeIf([&](const auto& item) { return !entries_.contains(item.key()); });
    }
}

std::vector<NotFoundRow> NotFoundList::sortedRows(const Entries& entries)
{
    std::vector<std::pair<QString, const Entry*>> order;
    order.reserve(static_cast<std::size_t>(entries.size()));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        order.emplace_back(it.key(), &it.value());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second->last, a.second->touched) > std::tie(b.second->last, b.second->touched);
    });
    std::vector<NotFoundRow> rows;
    rows.reserve(order.size());
    for (const auto& [code, entry] : order)
        rows.push_back(NotFoundRow{code, entry->count, entry->first, entry->last});
    return rows;
}

QByteArray NotFoundList::csv(const std::vector<NotFoundRow>& rows)
{
    QString text = kHeader + QStringLiteral("\r\n");
    for (const NotFoundRow& row : rows) {
        text += CsvField(row.code) + u';' + QString::number(row.count) + u';' + dateText(row.first) + u';' +
                dateText(row.last) + QStringLiteral("\r\n");
    }
    return kBom + text.toUtf8();
}

void NotFoundList::writeWorkbook(const std::vector<NotFoundRow>& rows)
{
    const QString fault = WriteNotFoundWorkbook(QFile::encodeName(workbookFile_), rows);
    const QString what = QStringLiteral("Bulunamayanlar listesinin Excel dosyası");
    if (!fault.isEmpty() && fault != lastWorkbookFault_) {
        qCWarning(lcIzleme).noquote() << QStringLiteral("%1 yazılamadı: %2 (%3); liste %4 dosyasında güncel")
                                             .arg(what, workbookFile_, fault, file_);
    } else if (fault.isEmpty() && !lastWorkbookFault_.isEmpty()) {
        qCInfo(lcIzleme).noquote()
            << QStringLiteral("%1 yeniden yazılabiliyor: %2").arg(what, workbookFile_);
    }
    workbookBehind_ = !fault.isEmpty();
    lastWorkbookFault_ = fault;
}

bool NotFoundList::due(bool force)
{
    const std::lock_guard lock(mutex_);
    const QDateTime at = now();
    dropExpired(at);
    if (!dirty_ && !workbookBehind_)
        return false;
    // A clock set back counts as time passed, so a wrong clock never stops the writes.
    return force || at < lastWrite_ || lastWrite_.secsTo(at) >= kWriteIntervalSeconds;
}

void NotFoundList::waitTurn()
{
    // Another writer kept the lock past the wait: try again at the next flush, nothing is lost.
    if (lastLockError_ != EWOULDBLOCK)
        qCWarning(lcIzleme).noquote() << QStringLiteral("Bulunamayanlar listesini başka bir yazan "
                                                        "tutuyor: %1; yazma bir sonraki dakikaya kaldı")
                                             .arg(lockFile());
    lastLockError_ = EWOULDBLOCK;
}

bool NotFoundList::nothingToFollow(FileState state) const
{
    // Only the workbook is behind: it follows the file, so without a file as read there is nothing to
    // follow; the next change writes both.
    const std::lock_guard lock(mutex_);
    return !dirty_ && state != FileState::Read;
}

struct NotFoundList::Snapshot {
    Entries sent; // pending_ as it was taken: what the write adds to the file's counts
    Entries merged;
    quint64 mergedCounter = 0; // the touch order merged's codes end at
    std::vector<NotFoundRow> rows;
    bool writeList = false;
    QByteArray bytes; // the file's, when writeList
};

NotFoundList::Snapshot NotFoundList::snapshot(Entries onDisk, FileState state)
{
    Snapshot taken;
    const std::lock_guard lock(mutex_);
    const QDateTime at = now();
    taken.sent = pending_;
    if (state == FileState::Read) {
        // The file's counts, which hold ours up to the last write, plus what we counted since.
        taken.merged = std::move(onDisk);
        taken.mergedCounter = static_cast<quint64>(taken.merged.size());
        for (const QString& code : byTouch(taken.sent))
            addScans(taken.merged, code, taken.sent[code], ++taken.mergedCounter);
    } else {
        // Nothing to merge with (no file yet, or one that was unreadable or damaged): what we know.
        taken.merged = entries_;
    }
    const bool expired = dropExpired(taken.merged, at);
    const bool trimmed = !trimToLimit(taken.merged).isEmpty();
    // A pass for the workbook alone leaves the file as it is, unless age or the limit changed it.
    taken.writeList = dirty_ || state != FileState::Read || expired || trimmed;
    taken.rows = sortedRows(taken.merged);
    if (taken.writeList)
        taken.bytes = csv(taken.rows);
    dirty_ = false;
    lastWrite_ = at;
    return taken;
}

void NotFoundList::write(bool force)
{
    const std::lock_guard writing(writeMutex_);
    if (!due(force))
        return;

    // Read, merge and replace under the lock, so another station's write can fall neither between our
    // read and our rename nor be overwritten by it.
    const FileLock fileLock(lockFile(), kLockWaitMilliseconds);
    // No lock file (a folder that cannot be written, say): the write goes on and reports its own fault.
    const int lockError = fileLock.held() ? 0 : fileLock.error() != 0 ? fileLock.error() : EWOULDBLOCK;
    if (lockError == EWOULDBLOCK && !force) {
        waitTurn();
        return;
    }

    Entries onDisk;
    QString why;
    const FileState state = readFile(onDisk, why);
    if (nothingToFollow(state))
        return;
    if (state == FileState::Damaged)
        setAside(why, QStringLiteral("liste bu istasyonun saydıklarıyla yazılıyor"));

    Snapshot taken = snapshot(std::move(onDisk), state);
    const int error = taken.writeList ? fs::ReplaceFile(QFile::encodeName(file_), taken.bytes, 0600) : 0;
    // The file is the list's truth: the workbook is written only after it, from the same rows, still under
    // the lock so that another station's workbook never lands after its newer file.
    if (error == 0)
        writeWorkbook(taken.rows);
    settle(taken, state, error, lockError);
}

void NotFoundList::settle(Snapshot& taken, FileState state, int error, int lockError)
{
    const std::lock_guard lock(mutex_);
    if (error != 0) {
        dirty_ = true; // try again at the next flush
        if (error != lastError_)
            qCWarning(lcIzleme).noquote() << QStringLiteral("Bulunamayanlar listesi yazılamadı: %1 (%2)")
                                                 .arg(file_, QString::fromLocal8Bit(std::strerror(error)));
    } else {
        if (lastError_ != 0)
            qCInfo(lcIzleme).noquote()
                << QStringLiteral("Bulunamayanlar listesi yeniden yazılabiliyor: %1").arg(file_);
        if (lockError != 0 && lockError != lastLockError_)
            qCWarning(lcIzleme).noquote()
                << QStringLiteral("Bulunamayanlar listesi kilitsiz yazıldı: %1 (%2)")
                       .arg(lockFile(), QString::fromLocal8Bit(std::strerror(lockError)));
        lastLockError_ = lockError;
        keepUnsent(taken.sent);
        if (state == FileState::Read)
            adopt(std::move(taken.merged), taken.mergedCounter);
    }
    lastError_ = error;
}

void NotFoundList::keepUnsent(const Entries& sent)
{
    // Scans counted while the file was written stay pending for the next write.
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        auto still = pending_.find(it.key());
        if (still == pending_.end())
            continue;
        still->count -= it->count;
        if (still->count <= 0)
            pending_.erase(still);
    }
}

void NotFoundList::adopt(Entries merged, quint64 mergedCounter)
{
    // The file as written is now the list, other stations' counts included; what is still pending goes
    // on top, newer than all of it.
    entries_ = std::move(merged);
    touchCounter_ = mergedCounter;
    for (const QString& code : byTouch(pending_)) {
        const quint64 touched = ++touchCounter_;
        pending_[code].touched = touched;
        addScans(entries_, code, pending_[code], touched);
    }
    for (const QString& dropped : trimToLimit(entries_))
        pending_.remove(dropped);
}

NotFoundList::FileState NotFoundList::readFile(Entries& into, QString& why) const
{
    into.clear();
    QFile in(file_);
    if (!in.exists())
        return FileState::Missing;
    if (!in.open(QIODevice::ReadOnly)) {
        why = in.errorString();
        return FileState::Unreadable;
    }
    auto damaged = [&](const QString& reason) {
        why = reason;
        into.clear();
        return FileState::Damaged;
    };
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
        const QString code = StoredCode(CodeFromField((*fields)[0]));
        bool countOk = false;
        const qint64 count = (*fields)[1].toLongLong(&countOk);
        const QDateTime first = QDateTime::fromString((*fields)[2], kParsePattern);
        const QDateTime last = QDateTime::fromString((*fields)[3], kParsePattern);
        if (code.isEmpty() || !countOk || count <= 0 || !first.isValid() || !last.isValid())
            return damaged(where + QStringLiteral(": geçersiz değer"));
        if (into.contains(code))
            return damaged(where + QStringLiteral(": aynı barkod ikinci kez"));
        // The file lists the newest first.
        into.insert(code, Entry{count, first, last, static_cast<quint64>(rows - i + 1)});
    }
    return FileState::Read;
}

void NotFoundList::setAside(const QString& why, const QString& then) const
{
    const QString aside = file_ + QStringLiteral(".bozuk");
    const bool moved =
        std::rename(QFile::encodeName(file_).constData(), QFile::encodeName(aside).constData()) == 0;
    qCWarning(lcIzleme).noquote()
        << (moved ? QStringLiteral("Bulunamayanlar listesi okunamadı (%1); dosya %2 olarak kenara alındı, %3")
                        .arg(why, aside, then)
                  : QStringLiteral("Bulunamayanlar listesi okunamadı (%1): %2; %3").arg(why, file_, then));
}

void NotFoundList::load()
{
    QString why;
    switch (readFile(entries_, why)) {
    case FileState::Missing:
        return;
    case FileState::Unreadable:
        // Unreadable is not damaged: leave the file for whoever can fix its rights.
        qCWarning(lcIzleme).noquote()
            << QStringLiteral("Bulunamayanlar listesi açılamadı: %1 (%2)").arg(file_, why);
        return;
    case FileState::Damaged:
        // Nothing is lost: the file is kept aside, and the list starts empty.
        setAside(why, QStringLiteral("liste boş başlıyor"));
        return;
    case FileState::Read:
        break;
    }
    touchCounter_ = static_cast<quint64>(entries_.size());
    dropExpired(now());
    if (!trimToLimit(entries_).isEmpty())
        dirty_ = true;
    // A list from before there was a workbook, or one whose workbook could not be written.
    struct stat list {};
    struct stat book {};
    if (::stat(QFile::encodeName(file_).constData(), &list) == 0 &&
        (::stat(QFile::encodeName(workbookFile_).constData(), &book) != 0 ||
         std::tie(book.st_mtim.tv_sec, book.st_mtim.tv_nsec) <
             std::tie(list.st_mtim.tv_sec, list.st_mtim.tv_nsec)))
        workbookBehind_ = true;
}

} // namespace sorvelin::izleme
