// SPDX-License-Identifier: MIT
// The idle picture: scaled to the largest size that fits whole, centred on black; read-only.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class TIdlePicture : public QWidget {
    Q_OBJECT
public:
    explicit TIdlePicture(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return source_; }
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
    QPixmap source_;
    // Smooth scaling is slow; a paint reuses the picture scaled for the current size.
    QPixmap scaled_;
    QSize pixelSize_;
};

namespace sorvelin {

// The built-in idle picture is the largest thing a start decodes (a 1792 x 1024 PNG: tens of
// milliseconds). The entry starts decoding it on a thread of its own once the application exists, so that
// it goes on while the window is built; the window then takes the image, waiting for it if need be. Taken
// once: later calls, or calls without a preload, decode it there and then. Window's thread only.
void PreloadBuiltInIdlePicture();
QImage BuiltInIdlePicture();

} // namespace sorvelin
