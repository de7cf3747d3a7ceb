// SPDX-License-Identifier: MIT
// The products' pictures ([Ekran] urunresimleri) for the kiosk view: found by the names the core allows,
// read and scaled to their place on a worker thread, kept in a bounded cache. A scan's price never waits
// for them: the view asks, and draws the picture when it is answered.
#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sorvelin {

struct ProductView;

namespace ekran {
struct EkranSettings;
}

// The folder to look in: a relative urunresimleri is taken from the executable's folder, as resimklasoru
// is; empty stays empty.
QString ProductPictureFolderPath(const ekran::EkranSettings& settings);

// The extensions of ekran::kProductPictureExtensions whose format this Qt can read (WebP needs the
// image formats plugins), in their order.
QStringList ReadableProductPictureExtensions();

struct ProductPictureLimits {
    // A larger file is refused unread.
    qint64 fileBytes = 20 * 1024 * 1024;
    // A picture of more pixels, as its header says, is refused before anything is decoded.
    std::int64_t pixels = 40'000'000;
    // The pictures kept scaled to their place: at most this many, and at most this many bytes of
    // pixels; the least recently shown goes first. A 1920x1080 screen's place takes about 2.4 MiB.
    int cacheEntries = 32;
    qint64 cacheBytes = 64 * 1024 * 1024;
    // What a code was answered (its file, or that it has none) stands this long before the folder is
    // asked again, so repeated scans do not look at the disk; a picture added, replaced or removed
    // shows within this time.
    std::chrono::milliseconds recheck = std::chrono::seconds(30);
    // Codes whose answer is remembered, and damaged files remembered so as to be logged once.
    int remembered = 1024;
};

class ProductPictures : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // folder as ProductPictureFolderPath gives it. clock: the steady clock unless a test hands its own
    // (called on the worker thread). Raises Qt's process-wide image allocation limit to what
    // limits.pixels needs, never lowers it.
    explicit ProductPictures(const QString& folder, ProductPictureLimits limits = {}, Clock clock = {},
                             QObject* parent = nullptr);
    ~ProductPictures() override;

    QString folder() const { return folder_; }
    const ProductPictureLimits& limits() const { return limits_; }

    // Looks for product's picture, scaled to fit slot (never larger), and answers with pictureReady and
    // the ticket returned. Every request makes those before it stale: one not yet started is not read.
    quint64 request(const ProductView& product, QSize slot);
    // The product went: every request so far is stale.
    void cancel();

    // Requests not yet answered or skipped.
    int pending() const { return pending_.load(); }
    int cachedPictures() const;
    qint64 cachedBytes() const;
    // The names of the files kept, least recently shown first.
    QStringList keptFiles() const;

Q_SIGNALS:
    // The answer to request ticket; a null image when the product has no picture that can be shown. Also
    // an answer to a request that went stale while it was read: its receiver drops what it no longer shows.
    void pictureReady(quint64 ticket, const QImage& image);

private:
    struct Stamp {
        std::int64_t size = -1;
        std::int64_t modified = 0;
        bool operator==(const Stamp&) const = default;
    };
    // What a code's names were answered with, and when.
    struct Answer {
        QString path; // empty: no picture
        Stamp stamp;
        std::chrono::steady_clock::time_point checked;
        quint64 used = 0;
    };
    struct Kept {
        QString path;
        Stamp stamp;
        QSize slot;
        QImage image;
        quint64 used = 0;
    };

    struct Decoded {
        QImage image;  // null: refused
        QString fault; // why, in Turkish
    };

    static std::optional<Stamp> stampOf(const QString& path);
    void work(quint64 ticket, const QStringList& names, QSize slot);
    QImage find(const QStringList& names, QSize slot);
    QImage lookAtFolder(const QString& key, const QStringList& names, QSize slot);
    QImage read(const QString& path, const Stamp& stamp, QSize slot);
    Decoded decode(const QString& path, QSize slot) const;
    bool remembered(const QString& key, QSize slot, QImage& image);
    void remember(const QString& key, const QString& path, const Stamp& stamp);
    void refuse(const QString& path, const Stamp& stamp, const QString& why);
    // With state_ held.
    const QImage* kept(const QString& path, const Stamp& stamp, QSize slot);
    void keep(const QString& path, const Stamp& stamp, QSize slot, const QImage& image);
    qint64 keptBytes() const;

    const QString folder_;
    const ProductPictureLimits limits_;
    const Clock clock_;
    const QStringList extensions_;
    std::atomic<quint64> latest_{0};
    std::atomic<int> pending_{0};

    // The worker's knowledge; the pool runs one task at a time, the lock is for the counters' readers.
    mutable QMutex state_;
    QHash<QString, Answer> answers_;
    QHash<QString, Stamp> refused_;
    std::vector<Kept> cache_;
    quint64 uses_ = 0;

    // Last member: its destructor waits for a running read before the rest goes.
    QThreadPool pool_;
};

} // namespace sorvelin
