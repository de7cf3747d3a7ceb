// SPDX-License-Identifier: MIT
#include "core/LastKnownPrices.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace sorvelin {

namespace {

// Keeps the last record answered for a product code, with the moment it was read, and mirrors the
// store in a checksummed text file. The constructor loads that file and starts the writer thread;
// answered and setHeadings then change the memory and start a single-shot timer, whose timeout
// posts a snapshot to the writer. Each entry carries its finished file line and entryBytes_ is the
// sum of their lengths, so code that adds or drops an entry must adjust it too. The writer works
// on the snapshot alone; the pending snapshot, the two counters and the last result pass between
// the threads under mutex_.
Q_LOGGING_CATEGORY(lcLastKnown, "sorvelin.scan", QtInfoMsg)

// The file: a first line that names the format and holds the SHA-256 of the rest, a line of headings, then
// one line per product. A file whose rest does not match its sum was not written whole by the station.
constexpr char kFormat[] = "sorvelin-son-bilinen-fiyatlar";
// readFile refuses a file with another number, and the store then starts empty.
constexpr int kVersion = 1;
// A file this much larger than the bound cannot be one the station wrote; it is not read at all.
constexpr qint64 kReadSlack = 64 * 1024;

// Compact JSON escapes line breaks inside strings, so the one added here is the only one in the
// line and readFile can split on it.
QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The sum covers every byte after the header's own line break, the headings line included.
QByteArray headerLine(const QByteArray& body)
{
    QJsonObject header;
    header[QLatin1String("bicim")] = QLatin1String(kFormat);
    header[QLatin1String("surum")] = kVersion;
    header[QLatin1String("ozet")] =
        QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    return line(header);
}

// A SHA-256 in hex is 64 characters whatever the body, so the header of an empty body is as long
// as any other and is measured once.
qint64 headerSize()
{
    static const qint64 size = headerLine({}).size();
    return size;
}

// A price the store cannot hold (not finite) is kept as 0, which every rule reads as no price, as it
// reads the value it stands for.
double finite(double value)
{
    // JSON has no NaN or infinity: Qt would write null, which Reader::number refuses, and the
    // whole file would be refused with it.
    return std::isfinite(value) ? value : 0.0;
}

QByteArray entryLine(const QString& code, const LastKnownPrices::Entry& entry)
{
    const ProductRecord& r = entry.record;
    QJsonArray prices;
    for (const double price : r.prices)
        prices.append(finite(price));
    QJsonObject object;
    object[QLatin1String("kod")] = code;
    // Written in UTC, so the text ends in Z and readEntry gets a UTC time back; it refuses any
    // other kind.
    object[QLatin1String("okundu")] = entry.readAt.toUTC().toString(Qt::ISODateWithMs);
    object[QLatin1String("ad")] = r.name;
    object[QLatin1String("birim")] = r.cardUnit;
    object[QLatin1String("barkodtipi")] = r.barcodeType;
    object[QLatin1String("barkodbirimi")] = r.barcodeUnit;
    object[QLatin1String("fiyatsecimi")] = r.priceChoice;
    object[QLatin1String("barkodfiyati")] = finite(r.barcodePrice);
    object[QLatin1String("doviz")] = r.currency;
    object[QLatin1String("fiyatlar")] = prices;
    return line(object);
}

QByteArray headingsLine(const std::optional<TFiyatBasGos>& headings)
{
    QJsonObject object;
    // Without headings the object stays empty and the line is "{}", which readHeadings turns back
    // into no headings.
    if (headings) {
        QJsonArray captions;
        QJsonArray shown;
        for (std::size_t i = 0; i < headings->Baslik.size(); ++i) {
            captions.append(headings->Baslik[i]);
            shown.append(headings->Goster[i]);
        }
        object[QLatin1String("basliklar")] = captions;
        object[QLatin1String("goster")] = shown;
    }
    return line(object);
}

// Reading a line: every field present and of its type, or the file is not the station's.
struct Reader {
    // Only a reference: the object must outlive the reader.
    const QJsonObject& object;
    // Once false it stays false through the methods below, so a caller can read all fields in a
    // row and test once at the end; what a failed read returned is then thrown away.
    bool ok = true;

    QString text(const char* key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        ok = ok && value.isString();
        return value.toString();
    }
    qint64 integer(const char* key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        const double asDouble = value.toDouble();
        // A fraction such as 1.5 is refused here, since toInteger would quietly give 0 for it. The
        // value itself comes from toInteger because a double cannot hold every 64-bit integer.
        ok = ok && value.isDouble() && std::trunc(asDouble) == asDouble;
        return value.toInteger();
    }
    double number(const QJsonValue& value)
    {
        ok = ok && value.isDouble();
        return value.toDouble();
    }
    QJsonArray array(const char* key, qsizetype size)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        // The length must match exactly, so a file with one price or caption too few or too many
        // is refused, not padded or cut.
        ok = ok && value.isArray() && value.toArray().size() == size;
        return value.toArray();
    }
};

std::optional<std::pair<QString, LastKnownPrices::Entry>> readEntry(const QJsonObject& object)
{
    Reader read{object};
    LastKnownPrices::Entry entry;
    ProductRecord& r = entry.record;
    const QString code = read.text("kod");
    entry.readAt = QDateTime::fromString(read.text("okundu"), Qt::ISODateWithMs);
    r.name = read.text("ad");
    r.cardUnit = read.text("birim");
    r.barcodeType = read.text("barkodtipi");
    r.barcodeUnit = read.text("barkodbirimi");
    r.priceChoice = read.integer("fiyatsecimi");
    r.barcodePrice = read.number(object.value(QLatin1String("barkodfiyati")));
    r.currency = read.integer("doviz");
    const QJsonArray prices = read.array("fiyatlar", qsizetype(r.prices.size()));
    // An array of the wrong length has already cleared ok, so the loop does not start on it.
    for (std::size_t i = 0; read.ok && i < r.prices.size(); ++i)
        r.prices[i] = read.number(prices.at(qsizetype(i)));
    // A time without the Z would be read as local time and shift with the machine's zone, so only
    // UTC is taken.
    if (!read.ok || code.isEmpty() || !entry.readAt.isValid() || entry.readAt.timeSpec() != Qt::UTC)
        return std::nullopt;
    return std::pair{code, entry};
}

// The outer optional tells whether the line could be read, the inner one whether it holds
// headings. An empty object is thus a success without headings, not a failure.
std::optional<std::optional<TFiyatBasGos>> readHeadings(const QJsonObject& object)
{
    if (object.isEmpty())
        return std::optional<TFiyatBasGos>();
    Reader read{object};
    TFiyatBasGos headings;
    const QJsonArray captions = read.array("basliklar", qsizetype(headings.Baslik.size()));
    const QJsonArray shown = read.array("goster", qsizetype(headings.Goster.size()));
    for (std::size_t i = 0; read.ok && i < headings.Baslik.size(); ++i) {
        const QJsonValue caption = captions.at(qsizetype(i));
        const QJsonValue flag = shown.at(qsizetype(i));
        read.ok = caption.isString() && flag.isBool();
        headings.Baslik[i] = caption.toString();
        headings.Goster[i] = flag.toBool();
    }
    if (!read.ok)
        return std::nullopt;
    return std::optional<TFiyatBasGos>(headings);
}

bool sameHeadings(const TFiyatBasGos& a, const TFiyatBasGos& b)
{
    return a.Baslik == b.Baslik && a.Goster == b.Goster;
}

// Replaces path with header and body in one rename; returns why it could not, empty when it could.
QString replaceFile(const QString& path, const QByteArray& header, const QByteArray& body)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Prices are the shop's business, not every local user's.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(header) != header.size() || file.write(body) != body.size()) {
        const QString why = file.errorString();
        // Without a commit the temporary file is dropped and the previous file stays as it was.
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace

QString LastKnownLine(const QDateTime& readAt, const QDateTime& now)
{
    // Both moments are turned to local time before their dates are compared. At UTC+3, a reading
    // of 20:30 UTC seen at 21:30 UTC is 23:30 against 00:30 the next day, so the date is shown
    // although the UTC day is the same.
    const QDateTime local = readAt.toLocalTime();
    const QString when = local.date() == now.toLocalTime().date()
                             ? local.toString(QStringLiteral("HH:mm"))
                             : local.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    return QStringLiteral("Son bilinen fiyat · ") + when;
}

LastKnownPrices::LastKnownPrices(QString file, std::chrono::hours keep, Clock clock, Limits limits)
    : file_(std::move(file)), keep_(keep), clock_(std::move(clock)), limits_(limits),
      headingsLine_(headingsLine(std::nullopt))
{
    writeTimer_.setObjectName(QStringLiteral("Timer_SonBilinenYaz"));
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(kWriteDelay);
    QObject::connect(&writeTimer_, &QTimer::timeout, &writeTimer_, [this] { post(); });
    // Loading can drop entries and call changed, which starts writeTimer_, so the timer is set up
    // before this.
    read();
    writer_ = std::jthread([this](std::stop_token stop) { writeLoop(stop); });
}

LastKnownPrices::~LastKnownPrices()
{
    // A running timer means changes not yet posted. With no timer running, a snapshot already
    // posted is still written, since writeLoop takes it before it heeds the stop.
    if (writeTimer_.isActive())
        writeNow();
}

QDateTime LastKnownPrices::now() const
{
    return (clock_ ? clock_() : QDateTime::currentDateTimeUtc()).toUTC();
}

// With a keep of 24 hours, a reading 86,399,999 ms old is fresh and one of 86,400,000 ms is not. A
// reading from the future, as after the clock was set back, counts as fresh up to kFutureSlack
// ahead.
bool LastKnownPrices::fresh(const QDateTime& readAt, const QDateTime& now) const
{
    const qint64 age = readAt.msecsTo(now);
    return age < std::chrono::milliseconds(keep_).count() &&
           age >= -std::chrono::milliseconds(kFutureSlack).count();
}

void LastKnownPrices::read()
{
    const QString problem = readFile();
    if (!problem.isEmpty()) {
        // readFile fills the store as it goes, so a bad line late in the file leaves earlier
        // entries behind; they are cleared to take the file whole or not at all.
        entries_.clear();
        entryBytes_ = 0;
        headings_.reset();
        headingsLine_ = headingsLine(headings_);
        qCWarning(lcLastKnown).noquote()
            << QStringLiteral("Son bilinen fiyatlar dosyası kullanılmıyor: %1 (%2)").arg(file_, problem);
        return;
    }
    const qsizetype kept = entries_.size();
    prune();
    keepWithinLimits();
    // The file is rewritten only when loading dropped something; otherwise it already matches the
    // memory.
    if (entries_.size() != kept)
        changed();
    qCInfo(lcLastKnown).noquote()
        << QStringLiteral("Son bilinen fiyatlar: %1 ürün, %2 saate kadar: %3").arg(entries_.size()).arg(keep_.count()).arg(file_);
}

// Why the file cannot be taken, in Turkish; empty when it was read, or there is none.
QString LastKnownPrices::readFile()
{
    QFile file(file_);
    if (!file.exists())
        return {};
    if (file.size() > limits_.bytes + kReadSlack)
        return QStringLiteral("dosya %1 bayttan büyük").arg(limits_.bytes + kReadSlack);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();

    const qsizetype firstEnd = data.indexOf('\n');
    const QByteArray body = firstEnd < 0 ? QByteArray() : data.mid(firstEnd + 1);
    const QJsonObject header = QJsonDocument::fromJson(data.left(firstEnd)).object();
    if (firstEnd < 0 || header.value(QLatin1String("bicim")).toString() != QLatin1String(kFormat) ||
        header.value(QLatin1String("surum")).toInt() != kVersion)
        return QStringLiteral("biçimi tanınmıyor");
    if (header.value(QLatin1String("ozet")).toString().toLatin1() !=
        QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())
        return QStringLiteral("içeriği özetiyle uyuşmuyor");

    const QList<QByteArray> lines = body.split('\n');
    // The body ends with a line break, so the last piece is empty.
    if (lines.size() < 2 || !lines.back().isEmpty())
        return QStringLiteral("satırları eksik");
    const auto object = [](const QByteArray& text) -> std::optional<QJsonObject> {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        return document.object();
    };
    const std::optional<QJsonObject> headingsObject = object(lines.front());
    const auto headings = headingsObject ? readHeadings(*headingsObject) : std::nullopt;
    if (!headings)
        return QStringLiteral("başlıklar okunamadı");
    headings_ = *headings;
    // The line is kept as it was read, with the line break that split removed, so the byte count
    // matches the file.
    headingsLine_ = lines.front() + '\n';

    quint64 order = 0;
    // Piece 0 is the headings and the last piece is empty: a headings line and two products split
    // into four pieces, and i takes 1 and 2.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const std::optional<QJsonObject> entryObject = object(lines.at(i));
        const auto entry = entryObject ? readEntry(*entryObject) : std::nullopt;
        // A code that appears twice makes the file invalid; neither line is preferred.
        if (!entry || entries_.contains(entry->first))
            return QStringLiteral("%1. ürün satırı okunamadı").arg(i);
        entries_.insert(entry->first, Kept{entry->second, lines.at(i) + '\n', order++});
        entryBytes_ += lines.at(i).size() + 1;
    }
    // Numbering goes on after the loaded lines, so among readings of the same moment a loaded
    // entry counts as kept earlier than a new one.
    order_ = order;
    return {};
}

// An answer without a record removes what was kept for the code, and changes nothing when nothing
// was. The old entry goes first in either case, so its bytes are subtracted before the new line's
// are added.
void LastKnownPrices::answered(const QString& code, const std::optional<ProductRecord>& record)
{
    const auto there = entries_.find(code);
    if (there != entries_.end()) {
        entryBytes_ -= there->line.size();
        entries_.erase(there);
    } else if (!record) {
        return;
    }
    if (record) {
        Kept kept{{*record, now()}, {}, order_++};
        kept.line = entryLine(code, kept.entry);
        // A record that alone would not fit is not kept; the others stay.
        if (headerSize() + headingsLine_.size() + kept.line.size() <= limits_.bytes) {
            entryBytes_ += kept.line.size();
            entries_.insert(code, std::move(kept));
            keepWithinLimits();
        }
    }
    changed();
}

std::optional<LastKnownPrices::Entry> LastKnownPrices::find(const QString& code) const
{
    const auto there = entries_.constFind(code);
    // A stale entry may still be in the store, since prune runs only on loading and before a
    // write, so its age is checked at each lookup.
    if (there == entries_.constEnd() || !fresh(there->entry.readAt, now()))
        return std::nullopt;
    return there->entry;
}

void LastKnownPrices::setHeadings(const TFiyatBasGos& headings)
{
    if (headings_ && sameHeadings(*headings_, headings))
        return;
    headings_ = headings;
    headingsLine_ = headingsLine(headings_);
    // Longer captions take room from the same byte bound, so entries may have to go.
    keepWithinLimits();
    changed();
}

// Equals the length of contents() without stringing the file together, which lets keepWithinLimits
// ask after each removal.
qint64 LastKnownPrices::fileSize() const
{
    return headerSize() + headingsLine_.size() + entryBytes_;
}

void LastKnownPrices::prune()
{
    const QDateTime at = now();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (fresh(it->entry.readAt, at)) {
            ++it;
            continue;
        }
        entryBytes_ -= it->line.size();
        it = entries_.erase(it);
    }
}

// The oldest reading goes first; of readings of the same moment, the one kept first.
void LastKnownPrices::keepWithinLimits()
{
    // Ends with an empty store at the latest, even when the header and headings alone exceed the
    // byte bound.
    while (!entries_.isEmpty() && (entries_.size() > limits_.entries || fileSize() > limits_.bytes)) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const bool older = it->entry.readAt < oldest->entry.readAt ||
                               (it->entry.readAt == oldest->entry.readAt && it->order < oldest->order);
            if (older)
                oldest = it;
        }
        entryBytes_ -= oldest->line.size();
        entries_.erase(oldest);
    }
}

void LastKnownPrices::changed()
{
    // A running timer is not restarted, so a steady stream of answers cannot keep putting the
    // write off.
    if (!writeTimer_.isActive())
        writeTimer_.start();
}

LastKnownPrices::Snapshot LastKnownPrices::snapshot() const
{
    return {headingsLine_, entries_, entryBytes_};
}

// Reads nothing but the snapshot, so the writer can call it without the lock; the const reference
// keeps the loop from detaching the shared entries.
QByteArray LastKnownPrices::body(const Snapshot& snapshot)
{
    QByteArray out;
    out.reserve(snapshot.headingsLine.size() + snapshot.bytes);
    out += snapshot.headingsLine;
    for (const Kept& kept : snapshot.entries)
        out += kept.line;
    return out;
}

QByteArray LastKnownPrices::contents() const
{
    const QByteArray rest = body(snapshot());
    return headerLine(rest) + rest;
}

// The file is strung together, summed and written on a thread of its own, so neither a large store nor a
// slow disk holds the window: this thread hands over a copy that shares the entries' data.
void LastKnownPrices::post()
{
    // writeNow comes here without a timeout; stopping the timer keeps the same changes from being
    // posted a second time.
    writeTimer_.stop();
    prune();
    Snapshot taken = snapshot();
    const std::lock_guard lock(mutex_);
    // A snapshot the writer has not fetched yet is replaced, not queued: the newer one holds the
    // whole store, so nothing is lost.
    pending_ = std::move(taken);
    ++posted_;
    wake_.notify_one();
}

bool LastKnownPrices::writeNow()
{
    post();
    std::unique_lock lock(mutex_);
    const quint64 mine = posted_;
    // If the writer is busy with number 4 when this call posts 5, finishing 4 sets written_ to 4
    // and the wait goes on until 5 is done.
    idle_.wait(lock, [&] { return written_ >= mine; });
    return lastWriteOk_;
}

void LastKnownPrices::writeLoop(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // After a stop request the wait returns what the predicate gives, so a pending snapshot is
        // still written and the loop ends on the next pass.
        if (!wake_.wait(lock, stop, [this] { return pending_.has_value(); }))
            return;
        Snapshot taken = std::move(*pending_);
        pending_.reset();
        // The number of the newest post, which is the one just taken. If 5 and 6 were posted
        // during the write of 4, only 6 is written and written_ goes from 4 to 6, which also frees
        // a caller waiting for 5.
        const quint64 number = posted_;
        // The lock is not held during the disk work, so post never waits for it.
        lock.unlock();
        const QByteArray rest = body(std::as_const(taken));
        // The entries' data go with the copy, here, not on the window's thread.
        taken = {};
        const QString why = replaceFile(file_, headerLine(rest), rest);
        lock.lock();
        const QString problem =
            why.isEmpty() ? QString() : QStringLiteral("Son bilinen fiyatlar yazılamadı: %1 (%2)").arg(file_, why);
        // Once per reason, and once when it works again.
        if (!problem.isEmpty() && problem != lastProblem_)
            qCWarning(lcLastKnown).noquote() << problem;
        else if (problem.isEmpty() && !lastProblem_.isEmpty())
            qCInfo(lcLastKnown).noquote() << QStringLiteral("Son bilinen fiyatlar yeniden yazılabiliyor: %1").arg(file_);
        lastProblem_ = problem;
        lastWriteOk_ = problem.isEmpty();
        written_ = number;
        idle_.notify_all();
    }
}

} // namespace sorvelin
