// SPDX-License-Identifier: MIT
#include "MainForm/IdlePicture.h"

#include <QPainter>

TIdlePicture::TIdlePicture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::NoFocus);
}

void TIdlePicture::setPixmap(const QPixmap& pixmap)
{
    source_ = pixmap;
    scaled_ = QPixmap();
    update();
}

QRect TIdlePicture::pictureRect() const
{
    if (source_.isNull() || width() <= 0 || height() <= 0)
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
    if (scaled_.size() != target.size())
        scaled_ = source_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap(target.topLeft(), scaled_);
}
