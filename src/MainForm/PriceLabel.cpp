// SPDX-License-Identifier: MIT
#include "MainForm/PriceLabel.h"

#include <algorithm>

TPriceLabel::TPriceLabel(QWidget* parent) : QLabel(parent) {}

void TPriceLabel::anchorToDesign()
{
    designPixelSize_ = font().pixelSize();
    designLeft_ = x();
    designCentreY_ = y() + sizeHint().height() / 2;
}

void TPriceLabel::setPriceText(const QString& text)
{
    setText(text);
    fit();
}

void TPriceLabel::fit()
{
    if (designPixelSize_ <= 0)
        anchorToDesign();
    const int room = (parentWidget() ? parentWidget()->width() : width()) - kRightPadding - designLeft_;

    // Measured the way the label sizes itself, so the label's own box ends inside the room.
    QFont f = font();
    const auto widthAt = [&](int pixelSize) {
        f.setPixelSize(pixelSize);
        setFont(f);
        return sizeHint().width();
    };
    int size = designPixelSize_;
    if (const int full = widthAt(size); full > room) {
        // Width grows about linearly with the type size: start near the answer, then step to it.
        size = std::clamp(size * room / full, kMinPixelSize, designPixelSize_ - 1);
        while (size > kMinPixelSize && widthAt(size) > room)
            --size;
        while (size + 1 < designPixelSize_ && widthAt(size + 1) <= room)
            ++size;
        widthAt(size);
    }
    adjustSize();
    move(designLeft_, designCentreY_ - height() / 2);
}

#include "moc_PriceLabel.cpp"
