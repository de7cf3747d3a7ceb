// SPDX-License-Identifier: MIT
#include "MainForm/KioskView.h"

#include "MainForm/ProductPictures.h"
#include "core/ScreenModel.h"
#include "platform/Fonts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace sorvelin {

namespace {

// Every size below is a share of the screen's short side, so a layout looks the same at any resolution.
constexpr double kMargin = 0.022;
constexpr double kGap = 0.014;
constexpr double kPad = 0.012;
constexpr double kSmallType = 0.034;   // barcode, unit, captions
constexpr double kNameType = 0.068;    // the name's largest type
constexpr double kMainType = 0.21;     // the main price's largest type
constexpr double kOtherType = 0.11;    // the other prices' largest type
constexpr double kUnitType = 0.045;    // the price per kilogram or litre under the main price
constexpr double kNameShare = 0.30;    // most of the height the name may take
constexpr int kNameLines = 3;
constexpr int kMinType = 8;
// A product's picture: a column of the content's width on a landscape screen, a band of its height on a
// portrait one; and the least main price type it leaves, else the product shows without it (at 1080
// pixels, figures about 118 pixels tall).
constexpr double kPictureColumn = 0.34;
constexpr double kPictureBand = 0.25;
constexpr double kPictureMainType = 0.15;

int share(int unit, double part)
{
    return std::max(1, int(std::lround(unit * part)));
}

QFont captionFont(int px)
{
    return PixelFont(QStringLiteral("Verdana"), px);
}

QFont nameFont(int px)
{
    return PixelFont(QStringLiteral("Verdana"), px, true);
}

QFont priceFont(int px)
{
    return PixelFont(QStringLiteral("Tahoma"), px, true);
}

int textWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// The largest type up to `px` at which text fits `width` on one line.
template <typename MakeFont>
int fittingType(MakeFont make, int px, const QString& text, int width)
{
    while (px > kMinType && textWidth(make(px), text) > width)
        --px;
    return px;
}

// The largest type up to `px` at which barcode and unit share one line of `width`, `gap` apart.
int codeLineType(int px, const QString& barcode, const QString& unit, int gap, int width)
{
    while (px > kMinType &&
           textWidth(captionFont(px), barcode) + gap + textWidth(captionFont(px), unit) > width)
        --px;
    return px;
}

// The name broken into lines of at most `width`: at word boundaries, and inside a word only when the
// word alone is wider than a line.
QStringList wrapName(const QString& name, const QFont& font, int width)
{
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

struct NameFit {
    int px;
    QStringList lines;
};

// The largest type from `px` down at which the name takes at most three lines of `width` within `room`.
NameFit fitName(const QString& name, int px, int width, int room)
{
    for (;; --px) {
        const QFont font = nameFont(px);
        QStringList lines = wrapName(name, font, width);
        const bool fits = std::all_of(lines.begin(), lines.end(),
                                      [&](const QString& line) { return textWidth(font, line) <= width; });
        if (px <= kMinType ||
            (fits && lines.size() <= kNameLines && lines.size() * QFontMetrics(font).lineSpacing() <= room))
            return {px, lines};
    }
}

// The struck sales price: a third of the main price, never below the captions.
QFont struckFont(int mainPx, int captionPx)
{
    QFont font = priceFont(std::max(captionPx, mainPx * 35 / 100));
    font.setStrikeOut(true);
    return font;
}

struct LineType {
    int pricePx;
    int captionPx;
};

// Caption and price on one line of `width`: the price keeps its type as long as the caption can shrink,
// down to half the price's.
LineType fitRowLine(const PriceRow& row, int pricePx, int captionPx, int width)
{
    captionPx = std::min(captionPx, pricePx);
    while (textWidth(priceFont(pricePx), row.text) + textWidth(captionFont(captionPx), row.caption) > width &&
           (pricePx > kMinType || captionPx > kMinType)) {
        if (captionPx > std::max(kMinType, pricePx / 2))
            --captionPx;
        else {
            pricePx = std::max(kMinType, pricePx - 1);
            captionPx = std::min(captionPx, pricePx);
        }
    }
    return {pricePx, captionPx};
}

void placeText(QLabel* label, const QFont& font, const QString& text, QPoint topLeft)
{
    label->setFont(font);
    label->setText(text);
    const QFontMetrics metrics(font);
    label->setGeometry(QRect(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height())));
    label->show();
}

void setColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setColour(label, colour);
    label->hide();
    return label;
}

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Composite(const QColor& over, const QColor& under)
{
    const double alpha = double(over.alphaF());
    const auto mix = [alpha](int top, int bottom) { return int(std::lround(top * alpha + bottom * (1 - alpha))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

KioskView::KioskView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pn_Kiosk"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    barcode_ = makeLabel(this, QStringLiteral("kv_Barkod"), text());
    unit_ = makeLabel(this, QStringLiteral("kv_Birim"), text());
    name_ = makeLabel(this, QStringLiteral("kv_UrunAdi"), text());
    percent_ = makeLabel(this, QStringLiteral("kv_Indirim"), price());
    unitPrice_ = makeLabel(this, QStringLiteral("kv_BirimFiyat"), text());
    lastKnown_ = makeLabel(this, QStringLiteral("kv_SonBilinen"), price());
    for (std::size_t i = 0; i < captions_.size(); ++i) {
        captions_[i] = makeLabel(this, QStringLiteral("kv_Baslik%1").arg(i), text());
        prices_[i] = makeLabel(this, QStringLiteral("kv_Fiyat%1").arg(i), price());
    }
}

void KioskView::follow(const ScreenModel& model)
{
    connect(&model, &ScreenModel::shownChanged, this, [this, &model] {
        if (model.shown() == ScreenModel::Shown::Product)
            showProduct(model.product());
        else
            clear();
    });
}

namespace {
// Off unless asked for (QT_LOGGING_RULES="sorvelin.scan.debug=true"): what the screen shows, for a test
// that cannot read it from the pixels.
Q_LOGGING_CATEGORY(lcShown, "sorvelin.scan", QtInfoMsg)
} // namespace

void KioskView::showProduct(const ProductView& product)
{
    // The same product again keeps its picture until the new answer, so it does not blink.
    if (!hasProduct_ || product.barcode != product_.barcode || product.cardId != product_.cardId)
        picture_ = QImage();
    product_ = product;
    hasProduct_ = true;
    relayout();
    qCDebug(lcShown).noquote() << QStringLiteral("Gösterilen ürün: %1 “%2” %3")
                                      .arg(product.barcode, product.name, product.rows[product.mainRow()].text);
    askForPicture();
}

void KioskView::clear()
{
    product_ = ProductView{};
    hasProduct_ = false;
    picture_ = QImage();
    pictureTicket_ = 0;
    if (pictures_)
        pictures_->cancel();
    relayout();
}

void KioskView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToArea();
}

// The window keeps a band's height off the bottom while a notice stands over a product.
void KioskView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ContentsRectChange)
        fitToArea();
}

void KioskView::fitToArea()
{
    const bool slotChanged = pictures_ && hasProduct_ && pictureSlot().size() != askedSlot_;
    if (slotChanged)
        picture_ = QImage();
    relayout();
    if (slotChanged)
        askForPicture();
}

void KioskView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background());
    painter.setRenderHint(QPainter::Antialiasing);
    const int unit = std::min(width(), height());
    const double radius = std::max(4, share(unit, 0.012));
    painter.setPen(QPen(boxBorder(), std::max(1, share(unit, 0.0015))));
    painter.setBrush(boxFill());
    for (const QRect& box : boxes_)
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (const QRect picture = pictureRect(); !picture.isEmpty())
        painter.drawImage(picture.topLeft(), picture_);
}

// The screen's measures every step uses, and y: the top of what the steps before have left free.
struct KioskView::Layout {
    explicit Layout(const QRect& area);

    // The least type of the other prices.
    int otherMin() const { return std::max(kMinType, captionPx); }
    // The height below the name.
    int room() const { return content.bottom() + 1 - y; }
    int cellMin() const { return QFontMetrics(priceFont(otherMin())).height() + 2 * pad; }
    int mainBoxHeight(int px) const;
    void sizeMainType(const QString& mainText);
    void sizeOtherType();
    QRect mainBox() const;

    bool portrait;
    int unit;
    int gap;
    int pad;
    int captionPx; // barcode, unit and captions start at this type
    int captionHeight;
    QRect content; // the area inside the margin
    int y = 0;

    // The sales price stands struck through in the main box.
    bool discounted = false;
    // The price per kilogram or litre on a line under the main price: its text and type; 0 for none.
    QString unitText;
    int unitPx = 0;
    int unitHeight() const { return unitPx > 0 ? QFontMetrics(nameFont(unitPx)).height() : 0; }
    // The rows in boxes of their own, in columns × otherLines.
    std::vector<int> others;
    int columns = 1;
    int otherLines = 0;

    int mainPx = 0;
    int otherPx = 0;
    int cellHeight = 0;
};

KioskView::Layout::Layout(const QRect& area)
    : portrait(area.height() > area.width()), unit(std::min(area.width(), area.height())),
      gap(share(unit, kGap)), pad(share(unit, kPad)), captionPx(share(unit, kSmallType)),
      captionHeight(QFontMetrics(captionFont(captionPx)).height())
{
    const int margin = share(unit, kMargin);
    content = area.adjusted(margin, margin, -margin, -margin);
    y = content.top();
}

int KioskView::Layout::mainBoxHeight(int px) const
{
    return pad + captionHeight + (discounted ? QFontMetrics(struckFont(px, captionPx)).height() : 0) +
           QFontMetrics(priceFont(px)).height() + unitHeight() + pad;
}

// The main price's type: the largest that fits the width and leaves the other rows room for type
// at least half the caption's.
void KioskView::Layout::sizeMainType(const QString& mainText)
{
    mainPx = fittingType(priceFont, share(unit, kMainType), mainText, content.width() - 2 * pad);
    while (mainPx > otherMin() && !others.empty() &&
           mainBoxHeight(mainPx) + gap + otherLines * cellMin() + (otherLines - 1) * gap > room())
        --mainPx;
}

// The other rows' boxes: as tall as their type asks, the rest goes to the main box.
void KioskView::Layout::sizeOtherType()
{
    if (others.empty())
        return;
    const int left = room() - mainBoxHeight(mainPx) - gap - (otherLines - 1) * gap;
    const int most = std::max(cellMin(), left / otherLines);
    otherPx = std::min(share(unit, kOtherType), mainPx * 6 / 10);
    while (otherPx > otherMin() && QFontMetrics(priceFont(otherPx)).height() + 2 * pad > most)
        --otherPx;
    cellHeight = std::min(most, QFontMetrics(priceFont(otherPx)).height() * 3 / 2 + 2 * pad);
}

// The main box takes what the other rows leave, and never less than its caption and price ask.
QRect KioskView::Layout::mainBox() const
{
    const int mainHeight =
        others.empty() ? room() : room() - gap - otherLines * cellHeight - (otherLines - 1) * gap;
    return QRect(content.left(), y, content.width(), std::max(mainHeight, mainBoxHeight(mainPx)));
}

// Top to bottom: barcode and unit on one small line, the name in up to three lines, the main price in
// a box as wide as the screen, then the other prices in boxes filling the rest (two columns in
// landscape). What is left over goes to the main price's box, so the view always spans the screen.
void KioskView::relayout()
{
    boxes_.clear();
    for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        label->hide();
    for (QLabel* label : prices_)
        setColour(label, price());
    mainRow_ = -1;
    pictureSlot_ = QRect();
    update();
    if (!hasProduct_ || width() <= 0 || height() <= 0)
        return;

    Layout layout(contentsRect());
    placeCodeLine(layout);
    makeRoomForPicture(layout);
    placeLastKnown(layout);
    placeName(layout);
    if (!chooseRows(layout))
        return;
    const PriceRow& unitPrice = product_.unitPrice;
    if (unitPrice.shown) {
        layout.unitText = unitPrice.caption + QStringLiteral(": ") + unitPrice.text;
        layout.unitPx = fittingType(nameFont, share(layout.unit, kUnitType), layout.unitText,
                                    layout.content.width() - 2 * layout.pad);
    }
    layout.sizeMainType(product_.rows[std::size_t(mainRow_)].text);
    layout.sizeOtherType();
    placeMainBox(layout);
    placeOtherBoxes(layout);
    keepPriceBesidePicture(layout);
}

// Barcode left, unit right; both shrink together should a long code and unit not share the line.
void KioskView::placeCodeLine(Layout& layout)
{
    const QString barcodeText = QStringLiteral("Barkod: ") + product_.barcode;
    const QString unitText = QStringLiteral("Birim: ") + product_.unit;
    const QFont font = captionFont(
        codeLineType(layout.captionPx, barcodeText, unitText, layout.gap, layout.content.width()));
    placeText(barcode_, font, barcodeText, QPoint(layout.content.left(), layout.y));
    placeText(unit_, font, unitText, QPoint(0, layout.y));
    unit_->move(layout.content.right() + 1 - unit_->width(), layout.y);
    layout.y += barcode_->height() + layout.gap;
}

// A last known price says so on a line of its own under the code line, bold in the prices' colour, before
// anything of the product is read.
void KioskView::placeLastKnown(Layout& layout)
{
    if (product_.lastKnown.isEmpty())
        return;
    const QString& text = product_.lastKnown;
    placeText(lastKnown_, nameFont(fittingType(nameFont, layout.captionPx, text, layout.content.width())), text,
              QPoint(layout.content.left(), layout.y));
    layout.y += lastKnown_->height() + layout.gap;
}

// The name at the largest type that keeps it to three lines within its share of the height.
void KioskView::placeName(Layout& layout)
{
    const NameFit fit = fitName(product_.name, share(layout.unit, kNameType), layout.content.width(),
                                int(layout.content.height() * kNameShare));
    const QFont font = nameFont(fit.px);
    name_->setFont(font);
    name_->setText(fit.lines.join(QLatin1Char('\n')));
    const QFontMetrics metrics(font);
    int nameWidth = 0;
    for (const QString& line : fit.lines)
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(line));
    const int nameHeight = std::max(1, int(fit.lines.size())) * metrics.lineSpacing();
    name_->setGeometry(layout.content.left(), layout.y, nameWidth, nameHeight);
    name_->show();
    layout.y += nameHeight + layout.gap;
}

// Under a discount the campaign price is the main price and the sales price stands struck through
// in the same box, so neither has a box of its own elsewhere. False when no row shows.
bool KioskView::chooseRows(Layout& layout)
{
    std::vector<int> shown;
    for (std::size_t i = 0; i < product_.rows.size(); ++i)
        if (product_.rows[i].shown)
            shown.push_back(int(i));
    if (shown.empty())
        return false;
    layout.discounted = product_.discount.has_value() && product_.rows[product_.mainRow()].shown &&
                        product_.rows[0].shown;
    mainRow_ = layout.discounted ? int(product_.mainRow()) : shown.front();
    for (const int row : shown)
        if (row != mainRow_ && !(layout.discounted && row == 0))
            layout.others.push_back(row);
    layout.columns = (!layout.portrait && layout.others.size() >= 2) ? 2 : 1;
    layout.otherLines = int((layout.others.size() + layout.columns - 1) / layout.columns);
    return true;
}

// The caption at the top, and the main price centred in what the caption (and under a discount the
// struck sales price) leave of the box, with the price per kilogram or litre right under it.
void KioskView::placeMainBox(const Layout& layout)
{
    const QRect box = layout.mainBox();
    boxes_.push_back(box);
    const PriceRow& row = product_.rows[std::size_t(mainRow_)];
    QLabel* caption = captions_[std::size_t(mainRow_)];
    placeText(
        caption,
        captionFont(fittingType(captionFont, layout.captionPx, row.caption, box.width() - 2 * layout.pad)),
        row.caption, box.topLeft() + QPoint(layout.pad, layout.pad));
    int below = caption->geometry().bottom() + 1;
    if (layout.discounted) {
        placePercent(layout, box, *caption);
        below = placeSalesPrice(layout, box, below);
    }
    QLabel* mainPrice = prices_[std::size_t(mainRow_)];
    placeText(mainPrice, priceFont(layout.mainPx), row.text, QPoint());
    const int space = box.bottom() - layout.pad + 1 - below;
    mainPrice->move(box.center().x() - mainPrice->width() / 2,
                    below + std::max(0, (space - mainPrice->height() - layout.unitHeight()) / 2));
    if (layout.unitPx > 0)
        placeUnitPrice(layout, box, mainPrice->geometry().bottom() + 1);
}

// Centred under the main price, so the two read as one.
void KioskView::placeUnitPrice(const Layout& layout, const QRect& box, int top)
{
    placeText(unitPrice_, nameFont(layout.unitPx), layout.unitText, QPoint());
    unitPrice_->move(box.center().x() - unitPrice_->width() / 2, top);
}

// The percent off at the caption's right, their feet level; the product writes none below one percent.
void KioskView::placePercent(const Layout& layout, const QRect& box, const QLabel& caption)
{
    const QString percentText = product_.discount->percentText;
    if (percentText.isEmpty())
        return;
    const int beside = box.width() - 2 * layout.pad - layout.gap - caption.width();
    placeText(percent_, nameFont(fittingType(nameFont, layout.captionPx, percentText, beside)), percentText,
              QPoint());
    percent_->move(box.right() - layout.pad + 1 - percent_->width(),
                   caption.y() + caption.height() - percent_->height());
}

// The sales price struck through on the line at `top`, its caption before it; both shrink together
// should they not share the box's width. Returns where the line ends.
int KioskView::placeSalesPrice(const Layout& layout, const QRect& box, int top)
{
    const PriceRow& sales = product_.rows[0];
    QLabel* salesPrice = prices_[0];
    QLabel* salesCaption = captions_[0];
    QFont struckType = struckFont(layout.mainPx, layout.captionPx);
    int salesCaptionPx = layout.captionPx;
    while (textWidth(struckType, sales.text) + layout.gap +
                   textWidth(captionFont(salesCaptionPx), sales.caption) >
               box.width() - 2 * layout.pad &&
           struckType.pixelSize() > kMinType) {
        if (salesCaptionPx > kMinType)
            --salesCaptionPx;
        struckType.setPixelSize(struckType.pixelSize() - 1);
    }
    placeText(salesPrice, struckType, sales.text, QPoint());
    setColour(salesPrice, struck());
    placeText(salesCaption, captionFont(salesCaptionPx), sales.caption, QPoint());
    salesCaption->move(box.left() + layout.pad, top + (salesPrice->height() - salesCaption->height()) / 2);
    salesPrice->move(salesCaption->geometry().right() + 1 + layout.gap, top);
    return salesPrice->geometry().bottom() + 1;
}

// Below the main box, line by line; an odd last row in two columns takes both, so no hole is left
// beside it.
void KioskView::placeOtherBoxes(const Layout& layout)
{
    const std::vector<int>& others = layout.others;
    const int columns = layout.columns;
    const int cellWidth = (layout.content.width() - (columns - 1) * layout.gap) / columns;
    const int top = layout.mainBox().bottom() + 1 + layout.gap;
    for (std::size_t k = 0; k < others.size(); ++k) {
        const int column = int(k) % columns;
        const int line = int(k) / columns;
        const bool alone = columns == 2 && k + 1 == others.size() && others.size() % 2 == 1;
        const QRect box(layout.content.left() + column * (cellWidth + layout.gap),
                        top + line * (layout.cellHeight + layout.gap),
                        alone ? layout.content.width() : cellWidth, layout.cellHeight);
        boxes_.push_back(box);
        placeRow(layout, others[k], box);
    }
}

// Caption left, price right, the caption on the price's baseline so the two read as one line.
void KioskView::placeRow(const Layout& layout, int row, const QRect& box)
{
    const PriceRow& entry = product_.rows[std::size_t(row)];
    const LineType type =
        fitRowLine(entry, layout.otherPx, layout.captionPx, box.width() - 2 * layout.pad - layout.gap);
    QLabel* value = prices_[std::size_t(row)];
    placeText(value, priceFont(type.pricePx), entry.text, QPoint());
    value->move(box.right() - layout.pad + 1 - value->width(), box.center().y() - value->height() / 2);
    QLabel* caption = captions_[std::size_t(row)];
    placeText(caption, captionFont(type.captionPx), entry.caption, QPoint());
    const int baseline = value->y() + QFontMetrics(value->font()).ascent();
    caption->move(box.left() + layout.pad, baseline - QFontMetrics(caption->font()).ascent());
}

// ---- The product's picture ----------------------------------------------------------------------------

void KioskView::setPictures(ProductPictures* pictures)
{
    pictures_ = pictures;
    if (pictures)
        connect(pictures, &ProductPictures::pictureReady, this, &KioskView::pictureArrived);
}

// Under the code line, whose type is the largest it takes: at the right on a landscape screen down to the
// bottom, across a portrait one.
QRect KioskView::pictureSlot() const
{
    const Layout layout(contentsRect());
    const QRect& content = layout.content;
    const int top = content.top() + layout.captionHeight + layout.gap;
    if (layout.portrait)
        return QRect(content.left(), top, content.width(), share(content.height(), kPictureBand));
    const int column = share(content.width(), kPictureColumn);
    return QRect(content.right() + 1 - column, top, column, content.bottom() + 1 - top);
}

QRect KioskView::pictureRect() const
{
    if (pictureSlot_.isEmpty() || picture_.isNull())
        return {};
    const QSize size = picture_.size().boundedTo(pictureSlot_.size());
    return QRect(pictureSlot_.left() + (pictureSlot_.width() - size.width()) / 2,
                 pictureSlot_.top() + (pictureSlot_.height() - size.height()) / 2, size.width(), size.height());
}

// The picture's slot comes off the room of the name and the prices before they are placed.
void KioskView::makeRoomForPicture(Layout& layout)
{
    if (picture_.isNull())
        return;
    pictureSlot_ = pictureSlot();
    if (layout.portrait)
        layout.y = pictureSlot_.bottom() + 1 + layout.gap;
    else
        layout.content.setRight(pictureSlot_.left() - layout.gap - 1);
}

// The price comes first: where the picture would leave the main price below its least type, the product
// is laid out as it is without a picture, and the picture is kept for a screen of another size.
void KioskView::keepPriceBesidePicture(const Layout& layout)
{
    if (pictureSlot_.isEmpty() || layout.mainPx >= share(layout.unit, kPictureMainType))
        return;
    const QImage picture = std::exchange(picture_, QImage());
    relayout();
    picture_ = picture;
}

void KioskView::askForPicture()
{
    if (!pictures_ || !hasProduct_)
        return;
    askedSlot_ = pictureSlot().size();
    pictureTicket_ = pictures_->request(product_, askedSlot_);
}

// Only the answer for the product on the screen counts; one for a product scanned before comes late.
void KioskView::pictureArrived(quint64 ticket, const QImage& image)
{
    if (ticket != pictureTicket_ || !hasProduct_ || (image.isNull() && picture_.isNull()))
        return;
    picture_ = image;
    relayout();
}

} // namespace sorvelin

#include "moc_KioskView.cpp"
