// SPDX-License-Identifier: MIT
#include "Ekran/CampaignPictures.h"

#include <QFile>
#include <QImageReader>
#include <QMetaObject>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace sorvelin::ekran {

namespace {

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

// Null when the file is not a PNG or JPEG, is too large or does not decode whole.
QImage readPicture(const QString& path)
{
    QImageReader reader(path);
    // The content decides, not the name: only the two decoders the setting promises are ever used.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        return {};
    // The header alone gives the size; a huge picture is refused before anything is allocated.
    const QSize size = reader.size();
    if (!size.isValid() || static_cast<std::int64_t>(size.width()) * size.height() > kMaxPicturePixels)
        return {};
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > kLargestShownSide || image.height() > kLargestShownSide)
        image =
            image.scaled(kLargestShownSide, kLargestShownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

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
    pool_.start([this, generation = generation_, folder = folder_, after = current_, bad = bad_] {
        Choice choice;
        try {
            choice = choose(folder, after, bad);
        } catch (...) {
            choice = Choice{}; // out of memory while reading: the built-in picture this time
        }
        QMetaObject::invokeMethod(
            this, [this, generation, choice = std::move(choice)] { finished(generation, choice); },
            Qt::QueuedConnection);
    });
}

CampaignPictures::Choice CampaignPictures::choose(const QString& folder, const QString& after,
                                                  const BadFiles& knownBad)
{
    Choice choice;
    const QStringList files = PictureFiles(folder);
    // Only files still there are remembered as bad.
    for (const QString& name : files) {
        const auto known = knownBad.constFind(name);
        if (known != knownBad.cend())
            choice.bad.insert(name, known.value());
    }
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
        const auto known = choice.bad.constFind(name);
        if (known != choice.bad.cend() && known.value() == stamp)
            continue;
        QImage image = readPicture(path);
        if (image.isNull()) {
            choice.bad.insert(name, stamp);
            continue;
        }
        choice.bad.remove(name);
        choice.file = name;
        choice.image = std::move(image);
        break;
    }
    return choice;
}

void CampaignPictures::finished(quint64 generation, const Choice& choice)
{
    decoding_ = false;
    if (generation != generation_) {
        // Stopped or started again while it decoded: this picture is not wanted any more.
        if (running_ && stepPending_) {
            stepPending_ = false;
            step();
        }
        return;
    }
    bad_ = choice.bad;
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

} // namespace sorvelin::ekran
