// SPDX-License-Identifier: MIT
// The campaign pictures of the idle view: the pictures of a folder, one after another, in name order.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdint>

namespace sorvelin::ekran {

struct EkranSettings;

// The picture folder to list: a relative resimklasoru is taken from the executable's folder, where
// dvayarlar.ini lies too; empty stays empty.
QString CampaignFolderPath(const EkranSettings& settings);

// Pictures above this many pixels are skipped unread: a 64-megapixel picture already takes 256 MB.
inline constexpr std::int64_t kMaxPicturePixels = 64'000'000;
// A progressive JPEG's decoder holds the coefficients of the whole picture, whatever size it is read at
// (three bytes a pixel in the common 4:2:0 form): above this many pixels, 48 MiB, it is skipped unread. A
// 64-megapixel one took 375–495 MiB and seconds of CPU, against 198 MiB for the same picture in the
// ordinary (baseline) form, which is read line by line.
inline constexpr std::int64_t kMaxProgressivePixels = 16'000'000;
// True when the file is a JPEG whose frame is progressive, read from its header alone.
bool IsProgressiveJpeg(const QString& path);
// The pictures kept decoded at the screen's size take at most this much: sixteen 1920x1080 pictures.
// A picture that would not fit is read again each time it comes round instead of being kept.
inline constexpr qint64 kPictureCacheBytes = 128 * 1024 * 1024;

// The order the pictures follow: natural order of the file names. Runs of the digits 0-9 compare as
// numbers ("2.png" before "10.png"), other characters compare without regard to case; names still
// equal then ("01.png" and "1.png", "A.png" and "a.png") go by plain Unicode order, so the order is
// total and the same on every station.
bool PictureNameLess(const QString& a, const QString& b);

// The picture files of folder in showing order: plain, not hidden (no leading "."), ending in .png,
// .jpg or .jpeg in any case. Whether they decode is not checked here. Missing folder: empty list.
QStringList PictureFiles(const QString& folder);

// Drives the pictures of the idle view. While running, each step shows the picture after the one on
// screen, listing the folder afresh, so pictures added or removed are picked up without a restart.
// A file that is not a PNG or JPEG, is damaged or exceeds kMaxPicturePixels (kMaxProgressivePixels for a
// progressive JPEG) is skipped; when no file
// of the folder can be shown (or the folder is empty or missing) the step gives the built-in picture
// and the folder is tried again one interval later. Each step ends with exactly one of the two
// signals. Pictures decode on a worker thread so a scan is never kept waiting by a large picture;
// a result that arrives after stop() or a new start() is dropped.
//
// Each picture is decoded once, scaled down to fit the screen (a JPEG decodes at that size straight
// away), and kept until its file changes (size or time) or the screen's size does, within a budget of
// kPictureCacheBytes; so a picture on its next round costs nothing. A file that cannot be shown, or a
// damaged one that decodes in part, is logged once per file and change; the decoder's own complaints
// while reading are kept out of the journal.
class CampaignPictures : public QObject {
    Q_OBJECT
public:
    // Sets Qt's process-wide image allocation limit to what kMaxPicturePixels needs (256 MB).
    CampaignPictures(const QString& folder, std::chrono::milliseconds interval, QObject* parent = nullptr);
    ~CampaignPictures() override;

    QString folder() const { return folder_; }
    std::chrono::milliseconds interval() const { return interval_; }
    // Takes effect from the next picture on.
    void setInterval(std::chrono::milliseconds interval);
    // The size in screen pixels the pictures are shown at; pictures are read to fit it. Invalid: pictures
    // larger than 3840 pixels a side are scaled down to that. A new size drops the pictures kept.
    void setScreenSize(QSize pixels);
    QSize screenSize() const { return screenSize_; }
    // How many bytes of decoded pictures may be kept; kPictureCacheBytes unless set.
    void setCacheBudget(qint64 bytes);
    // Bytes of the decoded pictures kept now.
    qint64 cachedBytes() const;

    // Begins again with the first picture (shown at once) and steps every interval.
    void start();
    // Stops stepping; a picture still decoding is dropped.
    void stop();
    bool isRunning() const { return running_; }

    // One step now, to the next picture; the timer calls it, and tests instead of waiting. The interval
    // counts from when a picture is on screen. Ignored while stopped; while a picture decodes, one
    // further step is remembered and taken right after it.
    void advance();

    // The file on screen (name only), empty while the built-in picture is.
    QString currentFile() const { return current_; }
    // A picture is being read on the worker thread.
    bool isDecoding() const { return decoding_; }

Q_SIGNALS:
    // Draw scaled to fit, centred on black, like the built-in picture.
    void pictureChanged(const QImage& image);
    void builtInPicture();

private:
    struct Stamp {
        std::int64_t size = -1;
        std::int64_t modified = 0;
        bool operator==(const Stamp&) const = default;
    };
    using BadFiles = QHash<QString, Stamp>;
    struct Decoded {
        Stamp stamp;
        QImage image;
    };
    // Pictures of one screen size by file name.
    using Cache = QHash<QString, Decoded>;
    // What a step knows of the folder's files before it and learns while it runs.
    struct Known {
        BadFiles bad;
        BadFiles logged; // damaged files already in the journal, with the stamp they had then
        Cache cache;
    };
    struct Choice {
        QString file; // empty: nothing could be shown
        QImage image;
        Known known;
        QSize screen; // the size it was read for
    };
    static qint64 bytesOf(const Cache& cache);
    static Choice choose(const QString& folder, const QString& after, const Known& known, QSize screen,
                         qint64 budget);

    void step();
    void finished(quint64 generation, const Choice& choice);

    QString folder_;
    std::chrono::milliseconds interval_;
    QTimer timer_;
    bool running_ = false;
    bool decoding_ = false;
    bool stepPending_ = false;
    // Every start() and stop() begins a new generation; a result of an older one is stale.
    quint64 generation_ = 0;
    QString current_;
    QSize screenSize_;
    qint64 budget_ = kPictureCacheBytes;
    // Files found bad, with the size and time they had then, so an unchanged bad file is not read
    // again at every step; a file rewritten since gets another chance. And the pictures kept.
    Known known_;
    // Last member: its destructor waits for a running decode before the rest goes.
    QThreadPool pool_;
};

} // namespace sorvelin::ekran
