// SPDX-License-Identifier: MIT
#include "MainForm/IdlePicture.h"

#include <QPainter>
#include <QResizeEvent>

#include <cstdlib>
#include <utility>

TIdlePicture::TIdlePicture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::NoFocus);
}

void TIdlePicture::setPixmap(const QPixmap& pixmap)
{
    pending_ = nullptr;
    source_ = pixmap;
    scaled_ = QPixmap();
    update();
}

void TIdlePicture::setPixmapWhenNeeded(std::function<QPixmap()> take)
{
    pending_ = std::move(take);
    source_ = QPixmap();
    scaled_ = QPixmap();
    update();
}

const QPixmap& TIdlePicture::pixmap() const
{
    if (pending_)
        source_ = std::exchange(pending_, nullptr)();
    return source_;
}

QSize TIdlePicture::pixelSize() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void TIdlePicture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize pixels = pixelSize();
    if (pixels != pixelSize_) {
        pixelSize_ = pixels;
        Q_EMIT pixelSizeChanged(pixels);
    }
}

QRect TIdlePicture::pictureRect() const
{
    if (pixmap().isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSize fitted = source_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

void TIdlePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    // Scaled to the screen's pixels, not the layout's: on a kiosk screen drawn larger it stays sharp.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    // A picture read at the screen's size is drawn as it is: a pixel of rounding is not worth a copy.
    const QSize off = source_.size() - pixels;
    if (std::abs(off.width()) <= 1 && std::abs(off.height()) <= 1) {
        scaled_ = QPixmap();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, source_);
        return;
    }
    if (scaled_.size() != pixels) {
        scaled_ = source_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(ratio);
    }
    painter.drawPixmap(target.topLeft(), scaled_);
}

#include "moc_IdlePicture.cpp"
