// SPDX-License-Identifier: MIT
// The idle picture: scaled to the largest size that fits whole, centred on black; read-only.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>

class TIdlePicture : public QWidget {
    Q_OBJECT
public:
    explicit TIdlePicture(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    // A picture still being made elsewhere: take() is called, and may wait, when the picture is first
    // needed (its first paint, pixmap(), pictureRect()), so the window can be shown meanwhile. A later
    // setPixmap() replaces it untaken.
    void setPixmapWhenNeeded(std::function<QPixmap()> take);
    const QPixmap& pixmap() const;
    // Where the picture lands inside the widget at its current size.
    QRect pictureRect() const;
    // The widget's size in screen pixels: what a picture is best read at.
    QSize pixelSize() const;

Q_SIGNALS:
    void pixelSizeChanged(QSize pixels);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Both filled on first need from pending_.
    mutable std::function<QPixmap()> pending_;
    mutable QPixmap source_;
    // Smooth scaling is slow; a paint reuses the picture scaled for the current size.
    QPixmap scaled_;
    QSize pixelSize_;
};

namespace sorvelin {

// The built-in idle picture is the largest thing a start decodes (a 1792 x 1024 PNG: tens of
// milliseconds). The entry starts decoding it on a thread of its own once the application exists, so that
// it goes on while the window is built and shown; the window takes the image at its first paint. Window's
// thread only.
void PreloadBuiltInIdlePicture();
// Hands the preload over (without one: a decode made when called), to be called once, when the picture is
// needed; it waits for the decode if need be. Dropped uncalled, it drops the preloaded image with it (once
// the decode has ended).
std::function<QImage()> TakeBuiltInIdlePicture();

} // namespace sorvelin
