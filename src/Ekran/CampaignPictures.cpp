// SPDX-License-Identifier: MIT
#include "Ekran/CampaignPictures.h"

#include "core/EkranSettings.h"
#include "platform/ThreadMessages.h"
#include "uSabitTanim/Settings.h"

#include <QFile>
#include <QDir>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace sorvelin::ekran {

namespace {

Q_LOGGING_CATEGORY(lcPictures, "sorvelin.ekran")

// Qt counts its allocation limit in MiB: room for kMaxPicturePixels at four bytes a pixel.
constexpr int kAllocationLimitMb = 256;
// Larger pictures are scaled down on the worker: no shop screen shows more, and the window then
// never scales a 64-megapixel picture on its own thread. Square, so a portrait screen gets as much.
constexpr int kLargestShownSide = 3840;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype digitRunEnd(const QString& s, qsizetype from)
{
    while (from < s.size() && isAsciiDigit(s[from]))
        ++from;
    return from;
}

// Negative, zero or positive; zero for names that differ only in case or in leading zeros.
int naturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            // Leading zeros dropped, the longer run is the larger number; no integer can overflow.
            while (i < endA - 1 && a[i] == u'0')
                ++i;
            while (j < endB - 1 && b[j] == u'0')
                ++j;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j) {
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            }
            continue;
        }
        const char16_t ca = a[i].toCaseFolded().unicode();
        const char16_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

bool isPictureName(const QString& name)
{
    if (name.startsWith(u'.'))
        return false;
    for (const QLatin1String suffix :
         {QLatin1String(".png"), QLatin1String(".jpg"), QLatin1String(".jpeg")}) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

struct Read {
    QImage image;  // null: not shown
    QString fault; // why not, or what was damaged in a picture shown in part
};

// The largest size a picture is read at: the screen's, never above kLargestShownSide a side.
QSize shownBox(QSize screen)
{
    const QSize largest(kLargestShownSide, kLargestShownSide);
    return screen.isValid() && !screen.isEmpty() ? screen.boundedTo(largest) : largest;
}

// A PNG or JPEG of at most kMaxPicturePixels, read scaled down to fit box (never up).
Read readPicture(const QString& path, QSize box)
{
    // A damaged JPEG complains at every read: its words are caught here and said once, with ours.
    const ThreadMessages messages;
    // The decoder's own words, where it said any, after ours.
    auto fault = [&](const QString& why) {
        return messages.messages().isEmpty() ? why : why + QStringLiteral(": ") + messages.messages().front();
    };
    QImageReader reader(path);
    // The content decides, not the name: only the two decoders the setting promises are ever used.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        return {{}, fault(QStringLiteral("PNG ya da JPEG değil"))};
    // The header alone gives the size; a huge picture is refused before anything is allocated.
    const QSize size = reader.size();
    if (!size.isValid())
        return {{}, fault(QStringLiteral("boyutu okunamıyor"))};
    const auto pixels = static_cast<std::int64_t>(size.width()) * size.height();
    if (pixels > kMaxPicturePixels)
        return {{}, fault(QStringLiteral("64 megapikselden büyük"))};
    if (format == "jpeg" && pixels > kMaxProgressivePixels && IsProgressiveJpeg(path))
        return {{}, fault(QStringLiteral("aşamalı (progressive) JPEG, 16 megapikselden büyük; bu boyutta "
                                         "sıradan (baseline) JPEG olarak kaydedilmeli"))};
    reader.setAutoTransform(true);
    // The size is the stored one; a picture turned upright by its metadata fits the box turned.
    const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    const QSize storedBox = turned ? box.transposed() : box;
    if (size.width() > storedBox.width() || size.height() > storedBox.height())
        reader.setScaledSize(size.scaled(storedBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));

    Read read;
    read.image = reader.read();
    if (read.image.isNull())
        read.fault = fault(QStringLiteral("bozuk ya da eksik (%1)").arg(reader.errorString()));
    else if (!messages.messages().isEmpty())
        read.fault = messages.messages().front();
    if (!read.image.isNull() && (read.image.width() > box.width() || read.image.height() > box.height()))
        read.image = read.image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return read;
}

} // namespace

bool IsProgressiveJpeg(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(2) != QByteArrayLiteral("\xFF\xD8"))
        return false;
    // The segments before the frame header (APPn, DQT, DHT, ...) are skipped by their lengths; a picture
    // has a handful, so a file with more is not one.
    for (int segment = 0; segment < 256; ++segment) {
        char c = 0;
        do {
            if (!file.getChar(&c))
                return false;
        } while (static_cast<uchar>(c) != 0xFF);
        do {
            if (!file.getChar(&c))
                return false;
        } while (static_cast<uchar>(c) == 0xFF); // fill bytes
        const auto marker = static_cast<uchar>(c);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // markers without a length
        if (marker == 0xD9 || marker == 0xDA)
            return false; // the end, or a scan, before any frame header
        const QByteArray length = file.read(2);
        if (length.size() != 2)
            return false;
        const int bytes = (static_cast<uchar>(length[0]) << 8) | static_cast<uchar>(length[1]);
        // Start of frame: C0-CF but for DHT (C4), JPG (C8) and DAC (CC). Progressive: C2, C6, CA, CE.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return (marker & 0x03) == 0x02;
        if (bytes < 2 || !file.seek(file.pos() + bytes - 2))
            return false;
    }
    return false;
}

bool PictureNameLess(const QString& a, const QString& b)
{
    const int natural = naturalCompare(a, b);
    return natural != 0 ? natural < 0 : a < b;
}

QStringList PictureFiles(const QString& folder)
{
    QStringList names;
    if (folder.isEmpty())
        return names;
    std::error_code ec;
    std::filesystem::directory_iterator it(nativePath(folder), ec);
    // A folder that cannot be listed (missing, unmounted share, no permission) shows no pictures.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()));
        if (isPictureName(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), PictureNameLess);
    return names;
}

CampaignPictures::CampaignPictures(const QString& folder, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), folder_(folder), interval_(interval)
{
    // Qt keeps one limit for every reader of the process; this one admits kMaxPicturePixels and no
    // more, whatever the Qt version's own default.
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    ThreadMessages::Install();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CampaignPictures::advance);
    pool_.setMaxThreadCount(1);
}

CampaignPictures::~CampaignPictures()
{
    // The worker holds copies only; its queued result dies with this object.
    pool_.clear();
    pool_.waitForDone();
}

void CampaignPictures::setInterval(std::chrono::milliseconds interval)
{
    interval_ = interval;
}

void CampaignPictures::setScreenSize(QSize pixels)
{
    if (pixels == screenSize_)
        return;
    screenSize_ = pixels;
    // Read afresh at the new size as they come round; a read under way is not kept.
    known_.cache.clear();
}

void CampaignPictures::setCacheBudget(qint64 bytes)
{
    budget_ = bytes;
    while (!known_.cache.isEmpty() && bytesOf(known_.cache) > budget_)
        known_.cache.erase(known_.cache.begin());
}

qint64 CampaignPictures::bytesOf(const Cache& cache)
{
    qint64 total = 0;
    for (const Decoded& decoded : cache)
        total += decoded.image.sizeInBytes();
    return total;
}

qint64 CampaignPictures::cachedBytes() const
{
    return bytesOf(known_.cache);
}

void CampaignPictures::start()
{
    ++generation_;
    running_ = true;
    stepPending_ = false;
    current_.clear();
    timer_.stop();
    step();
}

void CampaignPictures::stop()
{
    ++generation_;
    running_ = false;
    stepPending_ = false;
    timer_.stop();
}

void CampaignPictures::advance()
{
    if (!running_)
        return;
    timer_.stop();
    step();
}

void CampaignPictures::step()
{
    // One decode at a time: a step asked for meanwhile waits for it instead of piling up.
    if (decoding_) {
        stepPending_ = true;
        return;
    }
    decoding_ = true;
    pool_.start([this, generation = generation_, folder = folder_, after = current_, known = known_,
                 screen = screenSize_, budget = budget_] {
        Choice choice;
        try {
            choice = choose(folder, after, known, screen, budget);
        } catch (...) {
            // Out of memory while reading: the built-in picture this time, and nothing kept.
            choice = Choice{};
            choice.known.bad = known.bad;
            choice.known.logged = known.logged;
            choice.screen = screen;
        }
        QMetaObject::invokeMethod(
            this, [this, generation, choice = std::move(choice)] { finished(generation, choice); },
            Qt::QueuedConnection);
    });
}

CampaignPictures::Choice CampaignPictures::choose(const QString& folder, const QString& after,
                                                  const Known& known, QSize screen, qint64 budget)
{
    Choice choice;
    choice.screen = screen;
    const QStringList files = PictureFiles(folder);
    // Only files still there are remembered.
    for (const QString& name : files) {
        if (const auto bad = known.bad.constFind(name); bad != known.bad.cend())
            choice.known.bad.insert(name, bad.value());
        if (const auto logged = known.logged.constFind(name); logged != known.logged.cend())
            choice.known.logged.insert(name, logged.value());
        if (const auto kept = known.cache.constFind(name); kept != known.cache.cend())
            choice.known.cache.insert(name, kept.value());
    }
    Cache& cache = choice.known.cache;
    // The picture after the one on screen, even when that one has gone meanwhile; round to the first.
    qsizetype first = 0;
    if (!after.isEmpty()) {
        first = std::upper_bound(files.cbegin(), files.cend(), after, PictureNameLess) - files.cbegin();
        if (first == files.size())
            first = 0;
    }
    for (qsizetype k = 0; k < files.size(); ++k) {
        const QString& name = files[(first + k) % files.size()];
        const QString path = folder + u'/' + name;
        std::error_code ec;
        const std::filesystem::path native = nativePath(path);
        const auto size = std::filesystem::file_size(native, ec);
        if (ec)
            continue; // removed since the listing
        const auto modified = std::filesystem::last_write_time(native, ec);
        if (ec)
            continue;
        const Stamp stamp{static_cast<std::int64_t>(size),
                          static_cast<std::int64_t>(modified.time_since_epoch().count())};
        const auto bad = choice.known.bad.constFind(name);
        if (bad != choice.known.bad.cend() && bad.value() == stamp)
            continue;
        if (const auto kept = cache.constFind(name); kept != cache.cend()) {
            if (kept->stamp == stamp) {
                choice.file = name;
                choice.image = kept->image;
                break;
            }
            cache.erase(kept); // rewritten since
        }

        const Read read = readPicture(path, shownBox(screen));
        const auto logged = choice.known.logged.constFind(name);
        if (!read.fault.isEmpty() && (logged == choice.known.logged.cend() || logged.value() != stamp)) {
            choice.known.logged.insert(name, stamp);
            qCWarning(lcPictures).noquote()
                << (read.image.isNull()
                        ? QStringLiteral("Kampanya resmi gösterilemiyor, atlanıyor: %1 (%2)")
                              .arg(path, read.fault)
                        : QStringLiteral("Kampanya resmi bozuk, okunabilen kısmı gösteriliyor: %1 (%2)")
                              .arg(path, read.fault));
        }
        if (read.image.isNull()) {
            choice.known.bad.insert(name, stamp);
            continue;
        }
        choice.known.bad.remove(name);
        // Kept only when it fits beside those kept already: going round a folder larger than the budget,
        // dropping the oldest would drop each picture just before it comes again.
        if (bytesOf(cache) + read.image.sizeInBytes() <= budget)
            cache.insert(name, Decoded{stamp, read.image});
        choice.file = name;
        choice.image = read.image;
        break;
    }
    return choice;
}

void CampaignPictures::finished(quint64 generation, const Choice& choice)
{
    decoding_ = false;
    // What was learnt of the files holds whether or not the picture is still wanted; pictures read for
    // another screen size are not kept.
    const Cache kept = known_.cache;
    known_ = choice.known;
    if (choice.screen != screenSize_)
        known_.cache = kept;
    if (generation != generation_) {
        // Stopped or started again while it decoded: this picture is not wanted any more.
        if (running_ && stepPending_) {
            stepPending_ = false;
            step();
        }
        return;
    }
    current_ = choice.file;
    if (current_.isEmpty())
        Q_EMIT builtInPicture();
    else
        Q_EMIT pictureChanged(choice.image);
    // A receiver may have stopped or restarted the pictures.
    if (generation != generation_ || !running_)
        return;
    if (stepPending_) {
        stepPending_ = false;
        step();
    } else {
        timer_.start(interval_);
    }
}

QString CampaignFolderPath(const EkranSettings& settings)
{
    if (settings.resimKlasoru.isEmpty())
        return {};
    return QDir::cleanPath(QDir(ExecutableFolder()).absoluteFilePath(settings.resimKlasoru));
}

} // namespace sorvelin::ekran

#include "moc_CampaignPictures.cpp"
