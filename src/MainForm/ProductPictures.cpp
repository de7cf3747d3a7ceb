// SPDX-License-Identifier: MIT
#include "MainForm/ProductPictures.h"

#include "core/EkranSettings.h"
#include "core/ProductPicture.h"
#include "core/ProductView.h"
#include "Ekran/CampaignPictures.h"
#include "platform/ThreadMessages.h"
#include "uSabitTanim/Settings.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutexLocker>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace sorvelin {

namespace {

Q_LOGGING_CATEGORY(lcProductPictures, "sorvelin.ekran")

constexpr qint64 kMiB = 1024 * 1024;

QByteArray formatOf(const QString& extension)
{
    return extension == u"jpg" || extension == u"jpeg" ? QByteArrayLiteral("jpeg") : extension.toLatin1();
}

// The least recently used of a container of entries with a `used` count.
template <typename Range, typename Used>
auto leastUsed(Range& range, Used used)
{
    return std::min_element(range.begin(), range.end(),
                            [&](const auto& a, const auto& b) { return used(a) < used(b); });
}

} // namespace

std::optional<ProductPictures::Stamp> ProductPictures::stampOf(const QString& path)
{
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    std::error_code ec;
    // A plain file, links followed; a folder, a device or a FIFO is no picture.
    if (!std::filesystem::is_regular_file(native, ec) || ec)
        return std::nullopt;
    const auto size = std::filesystem::file_size(native, ec);
    if (ec)
        return std::nullopt;
    const auto modified = std::filesystem::last_write_time(native, ec);
    if (ec)
        return std::nullopt;
    return Stamp{static_cast<std::int64_t>(size), static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

QString ProductPictureFolderPath(const ekran::EkranSettings& settings)
{
    if (settings.urunResimleri.isEmpty())
        return {};
    return QDir::cleanPath(QDir(ExecutableFolder()).absoluteFilePath(settings.urunResimleri));
}

QStringList ReadableProductPictureExtensions()
{
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList extensions;
    for (const QString& extension : ekran::kProductPictureExtensions)
        if (readable.contains(formatOf(extension)))
            extensions << extension;
    return extensions;
}

ProductPictures::ProductPictures(const QString& folder, ProductPictureLimits limits, Clock clock, QObject* parent)
    : QObject(parent), folder_(folder), limits_(limits),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      extensions_(ReadableProductPictureExtensions())
{
    // Qt keeps one limit for every reader of the process, in MiB; 0 is none. A picture within
    // limits.pixels at four bytes a pixel must not be refused by it.
    const int needed = int((limits_.pixels * 4 + kMiB - 1) / kMiB);
    if (const int current = QImageReader::allocationLimit(); current != 0 && current < needed)
        QImageReader::setAllocationLimit(needed);
    ThreadMessages::Install();
    pool_.setMaxThreadCount(1);
}

ProductPictures::~ProductPictures()
{
    ++latest_;
    pool_.clear();
    pool_.waitForDone();
}

quint64 ProductPictures::request(const ProductView& product, QSize slot)
{
    const quint64 ticket = ++latest_;
    ++pending_;
    pool_.start([this, ticket, names = ekran::ProductPictureNames(product.barcode, product.cardId, extensions_),
                 slot] { work(ticket, names, slot); });
    return ticket;
}

void ProductPictures::cancel()
{
    ++latest_;
}

int ProductPictures::cachedPictures() const
{
    const QMutexLocker lock(&state_);
    return int(cache_.size());
}

qint64 ProductPictures::cachedBytes() const
{
    const QMutexLocker lock(&state_);
    return keptBytes();
}

QStringList ProductPictures::keptFiles() const
{
    const QMutexLocker lock(&state_);
    std::vector<const Kept*> byUse;
    for (const Kept& kept : cache_)
        byUse.push_back(&kept);
    std::sort(byUse.begin(), byUse.end(), [](const Kept* a, const Kept* b) { return a->used < b->used; });
    QStringList names;
    for (const Kept* kept : byUse)
        names << kept->path.section(u'/', -1);
    return names;
}

qint64 ProductPictures::keptBytes() const
{
    qint64 bytes = 0;
    for (const Kept& kept : cache_)
        bytes += kept.image.sizeInBytes();
    return bytes;
}

void ProductPictures::work(quint64 ticket, const QStringList& names, QSize slot)
{
    // A scan came since: nobody waits for this picture any more.
    if (ticket == latest_.load()) {
        QImage image;
        try {
            image = find(names, slot);
        } catch (const std::bad_alloc&) {
            image = QImage(); // out of memory while reading: no picture this time
        }
        QMetaObject::invokeMethod(
            this, [this, ticket, image] { Q_EMIT pictureReady(ticket, image); }, Qt::QueuedConnection);
    }
    --pending_;
}

QImage ProductPictures::find(const QStringList& names, QSize slot)
{
    if (names.isEmpty() || slot.isEmpty())
        return {};
    // Names are plain (no '/'), so the joined list stands for them alone.
    const QString key = names.join(u'/');
    QImage image;
    if (remembered(key, slot, image))
        return image;
    return lookAtFolder(key, names, slot);
}

// The answer given a little while ago, when it still stands and needs no reading.
bool ProductPictures::remembered(const QString& key, QSize slot, QImage& image)
{
    const QMutexLocker lock(&state_);
    const auto answer = answers_.find(key);
    if (answer == answers_.end() || clock_() - answer->checked >= limits_.recheck)
        return false;
    answer->used = ++uses_;
    if (answer->path.isEmpty())
        return true;
    if (const QImage* picture = kept(answer->path, answer->stamp, slot)) {
        image = *picture;
        return true;
    }
    return false;
}

// The first name that is a plain file, not refused as it stands, and reads.
QImage ProductPictures::lookAtFolder(const QString& key, const QStringList& names, QSize slot)
{
    for (const QString& name : names) {
        const QString path = folder_ + u'/' + name;
        const std::optional<Stamp> stamp = stampOf(path);
        if (!stamp)
            continue;
        QImage image;
        {
            const QMutexLocker lock(&state_);
            if (refused_.value(path) == *stamp)
                continue;
            if (const QImage* picture = kept(path, *stamp, slot))
                image = *picture;
        }
        if (image.isNull())
            image = read(path, *stamp, slot);
        if (image.isNull())
            continue;
        remember(key, path, *stamp);
        return image;
    }
    remember(key, {}, {});
    return {};
}

QImage ProductPictures::read(const QString& path, const Stamp& stamp, QSize slot)
{
    if (stamp.size > limits_.fileBytes) {
        refuse(path, stamp, QStringLiteral("dosya %1 MiB'tan büyük").arg(limits_.fileBytes / kMiB));
        return {};
    }
    const Decoded decoded = decode(path, slot);
    if (decoded.image.isNull()) {
        refuse(path, stamp, decoded.fault);
        return {};
    }
    const QMutexLocker lock(&state_);
    refused_.remove(path);
    keep(path, stamp, slot, decoded.image);
    return decoded.image;
}

// Logs nothing itself: the decoder's words are caught on this thread meanwhile.
ProductPictures::Decoded ProductPictures::decode(const QString& path, QSize slot) const
{
    const ThreadMessages messages;
    QImageReader reader(path);
    // The content decides, not the name, and only the formats the names promise are read.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !std::any_of(extensions_.cbegin(), extensions_.cend(),
                                         [&](const QString& extension) { return formatOf(extension) == format; }))
        return {{}, QStringLiteral("PNG, JPEG ya da WebP değil")};
    const QSize size = reader.size();
    if (!size.isValid())
        return {{}, QStringLiteral("boyutu okunamıyor")};
    const std::int64_t pixels = std::int64_t(size.width()) * size.height();
    if (pixels > limits_.pixels)
        return {{}, QStringLiteral("%1x%2, %3 megapikselden büyük")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(limits_.pixels / 1'000'000)};
    // A progressive JPEG's decoder holds the whole picture's coefficients, whatever size it is read at.
    if (format == "jpeg" && pixels > ekran::kMaxProgressivePixels && ekran::IsProgressiveJpeg(path))
        return {{}, QStringLiteral("aşamalı (progressive) JPEG, 16 megapikselden büyük")};
    reader.setAutoTransform(true);
    // A JPEG decodes straight at about the size it is shown at; the size is the stored one, so a
    // picture turned upright by its metadata fits the slot turned.
    const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    const QSize storedSlot = turned ? slot.transposed() : slot;
    if (format == "jpeg" && (size.width() > storedSlot.width() || size.height() > storedSlot.height()))
        reader.setScaledSize(size.scaled(storedSlot, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("bozuk ya da eksik (%1)").arg(reader.errorString())};
    // The decoder read it, but said what was wrong: a picture with a grey half is no product's picture.
    if (!messages.messages().isEmpty())
        return {{}, QStringLiteral("bozuk (%1)").arg(messages.messages().front())};
    if (image.size() != image.size().scaled(slot, Qt::KeepAspectRatio))
        image = image.scaled(slot, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage::Format drawn = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return {std::move(image).convertToFormat(drawn), {}};
}

void ProductPictures::remember(const QString& key, const QString& path, const Stamp& stamp)
{
    const QMutexLocker lock(&state_);
    answers_.insert(key, Answer{path, stamp, clock_(), ++uses_});
    while (answers_.size() > limits_.remembered)
        answers_.erase(leastUsed(answers_, [](const Answer& a) { return a.used; }));
}

// Once per file and change: a file refused as it stands is not read again, and a file written anew
// (another size or time) is tried again.
void ProductPictures::refuse(const QString& path, const Stamp& stamp, const QString& why)
{
    const QMutexLocker lock(&state_);
    if (refused_.value(path) == stamp)
        return;
    // Bounded; a damaged file forgotten is read and logged once more.
    if (refused_.size() >= limits_.remembered)
        refused_.clear();
    refused_.insert(path, stamp);
    qCWarning(lcProductPictures).noquote() << QStringLiteral("Ürün resmi gösterilemiyor: %1 (%2)").arg(path, why);
}

const QImage* ProductPictures::kept(const QString& path, const Stamp& stamp, QSize slot)
{
    const auto found = std::find_if(cache_.begin(), cache_.end(), [&](const Kept& k) {
        return k.path == path && k.stamp == stamp && k.slot == slot;
    });
    if (found == cache_.end())
        return nullptr;
    found->used = ++uses_;
    return &found->image;
}

void ProductPictures::keep(const QString& path, const Stamp& stamp, QSize slot, const QImage& image)
{
    // The file as it was before, at this size, is of no more use.
    cache_.erase(std::remove_if(cache_.begin(), cache_.end(),
                                [&](const Kept& k) { return k.path == path && k.slot == slot; }),
                 cache_.end());
    cache_.push_back(Kept{path, stamp, slot, image, ++uses_});
    while (!cache_.empty() && (int(cache_.size()) > limits_.cacheEntries || keptBytes() > limits_.cacheBytes))
        cache_.erase(leastUsed(cache_, [](const Kept& k) { return k.used; }));
}

} // namespace sorvelin

#include "moc_ProductPictures.cpp"
