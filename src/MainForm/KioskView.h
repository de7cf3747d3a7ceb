// SPDX-License-Identifier: MIT
// Kiosk mode's product view: the same ProductView the designed window renders, laid out for the screen
// it is on at the screen's own pixels (no scale factor), in the design's colours.
#pragma once

#include "core/ProductView.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <vector>

class QLabel;

namespace sorvelin {

class ScreenModel;
class ProductPictures;

// WCAG's contrast ratio of two opaque colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// A translucent colour as it shows over an opaque one.
QColor Composite(const QColor& over, const QColor& under);

class KioskView : public QWidget {
    Q_OBJECT
public:
    // The design's colours: black text and maroon prices on light grey; price boxes a shade lighter.
    static QColor background() { return QColor(236, 236, 236); }
    static QColor boxFill() { return QColor(248, 248, 248); }
    static QColor boxBorder() { return QColor(154, 154, 154); }
    static QColor text() { return Qt::black; }
    static QColor price() { return QColor(128, 0, 0); }
    static QColor struck() { return QColor(64, 64, 64); } // the sales price under a discount

    explicit KioskView(QWidget* parent = nullptr);

    // Draws what model shows from now on: its product, or nothing while none is shown.
    void follow(const ScreenModel& model);

    void showProduct(const ProductView& product);
    void clear();

    // The products' pictures ([Ekran] urunresimleri), asked for each product shown and drawn beside the
    // prices (above them on a portrait screen) once they arrive. Not owned; without it, none are shown.
    void setPictures(ProductPictures* pictures);
    // Where a product's picture is placed on this screen: one size for every product, so a picture is
    // scaled once for it.
    QRect pictureSlot() const;
    // Where the picture is drawn, within the slot; empty while none is.
    QRect pictureRect() const;

    // For tests and the screenshots: what is drawn where.
    QLabel* barcodeLabel() const { return barcode_; }
    QLabel* unitLabel() const { return unit_; }
    QLabel* nameLabel() const { return name_; }
    // "%N indirim" under a discount; hidden otherwise.
    QLabel* percentLabel() const { return percent_; }
    // The price per kilogram or litre under the main price ("Birim fiyat: 314,14 TL/KG"); hidden when
    // the product has none.
    QLabel* unitPriceLabel() const { return unitPrice_; }
    // "Son bilinen fiyat · 14:32" for a last known price; hidden otherwise.
    QLabel* lastKnownLabel() const { return lastKnown_; }
    // The row shown as the main price (the campaign price's under a discount), or -1 when none is shown.
    int mainRow() const { return mainRow_; }
    QLabel* captionLabel(int row) const { return captions_[std::size_t(row)]; }
    QLabel* priceLabel(int row) const { return prices_[std::size_t(row)]; }
    // The boxes drawn behind the shown rows, main first.
    const std::vector<QRect>& boxes() const { return boxes_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the steps of a layout share; defined beside them.
    struct Layout;

    void relayout();
    // Lays the product out anew for the area it has, asking for the picture again where its slot changed.
    void fitToArea();
    void placeCodeLine(Layout& layout);
    void placeName(Layout& layout);
    void placeLastKnown(Layout& layout);
    bool chooseRows(Layout& layout);
    void placeMainBox(const Layout& layout);
    void placePercent(const Layout& layout, const QRect& box, const QLabel& caption);
    int placeSalesPrice(const Layout& layout, const QRect& box, int top);
    void placeUnitPrice(const Layout& layout, const QRect& box, int top);
    void placeOtherBoxes(const Layout& layout);
    void placeRow(const Layout& layout, int row, const QRect& box);
    void makeRoomForPicture(Layout& layout);
    void keepPriceBesidePicture(const Layout& layout);
    void askForPicture();
    void pictureArrived(quint64 ticket, const QImage& image);

    ProductView product_;
    bool hasProduct_ = false;
    int mainRow_ = -1;
    QLabel* barcode_ = nullptr;
    QLabel* unit_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* unitPrice_ = nullptr;
    QLabel* lastKnown_ = nullptr;
    std::array<QLabel*, 6> captions_{};
    std::array<QLabel*, 6> prices_{};
    std::vector<QRect> boxes_;

    ProductPictures* pictures_ = nullptr;
    quint64 pictureTicket_ = 0; // the request for the product shown; an answer to another is dropped
    QSize askedSlot_;
    QImage picture_;     // scaled to fit the slot
    QRect pictureSlot_;  // the slot while the picture is laid out in it; empty otherwise
};

} // namespace sorvelin
