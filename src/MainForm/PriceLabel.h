// SPDX-License-Identifier: MIT
// The large price value of a price row: never cut; its type shrinks until the whole price fits its box.
#pragma once

#include <QLabel>

class TPriceLabel : public QLabel {
    Q_OBJECT
public:
    // Room kept free between the text and the right edge of the box (its rounded border).
    static constexpr int kRightPadding = 10;
    // Smallest type tried; below it the text is left as it is at this size.
    static constexpr int kMinPixelSize = 8;

    explicit TPriceLabel(QWidget* parent = nullptr);

    // Takes the current position and font as the design: the left edge, the full type size and the
    // vertical centre of a label sized to its text at that type.
    void anchorToDesign();

    // Sets the text, then the largest type up to the design size at which it fits inside the parent.
    void setPriceText(const QString& text);

    int designPixelSize() const { return designPixelSize_; }

private:
    void fit();

    int designLeft_ = 0;
    int designCentreY_ = 0;
    int designPixelSize_ = 0;
};
