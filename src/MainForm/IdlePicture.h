// SPDX-License-Identifier: MIT
// The idle picture: scaled to the largest size that fits whole, centred on black; read-only.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

class TIdlePicture : public QWidget {
    Q_OBJECT
public:
    explicit TIdlePicture(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    // A picture read only when first needed (the first paint, pixmap(), pictureRect()): take() runs then,
    // so the window is shown without waiting for it. A later setPixmap() replaces it untaken.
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
