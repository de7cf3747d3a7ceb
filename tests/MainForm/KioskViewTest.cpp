// SPDX-License-Identifier: MIT
// The kiosk view's layout as a table of screen sizes and products: nothing overlaps, nothing is cut,
// the main price is the largest type and the content spans the screen.
#include "MainForm/KioskView.h"
#include "MainForm/ProductPictures.h"
#include "platform/Fonts.h"
#include "support/PictureFiles.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using sorvelin::KioskView;
using sorvelin::ProductView;

struct KioskScreenCase {
    QSize size;
    int mainHeight; // least drawn height of the main price's figures
    int nameCap;    // least cap height of a short name
};

// The drawn height of the main price as a screenshot measures it: the figures' ink, comma included.
int inkHeight(const QLabel* label)
{
    return QFontMetrics(label->font()).tightBoundingRect(label->text()).height();
}

ProductView kioskProduct(const QString& name, int prices)
{
    ProductView p;
    p.barcode = QStringLiteral("8690000000028");
    p.name = name;
    p.unit = QStringLiteral("ADET");
    const char* captions[] = {"Satış Fiyatı", "Toptan", "Bayi", "Kart", "Üye", "Personel"};
    const char* texts[] = {"249,90 TL", "1.234,50 TL", "229,00 TL", "239,90 TL", "12.345,99 TL", "199,00 TL"};
    for (int i = 0; i < prices; ++i)
        p.rows[std::size_t(i)] = {true, QString::fromUtf8(captions[i]), QString::fromUtf8(texts[i]), 1, QString()};
    return p;
}

ProductView weighed()
{
    ProductView p = kioskProduct(QStringLiteral("Dana Kıyma"), 2);
    p.unit = QStringLiteral("0,756 KG");
    p.grams = 756;
    p.amountInFirstRow = true;
    p.rows[0] = {true, QStringLiteral("Tutar"), QStringLiteral("339,45 TL"), 339.45, QString()};
    p.rows[1] = {true, QStringLiteral("Toptan"), QStringLiteral("429,00 TL/KG"), 429, QStringLiteral("/KG")};
    p.unitPrice = {true, QStringLiteral("Satış Fiyatı"), QStringLiteral("449,00 TL/KG"), 449,
                   QStringLiteral("/KG")};
    return p;
}

// 250,00 -> 200,00 TL in the campaign row, beside two other prices.
ProductView discounted()
{
    ProductView p = kioskProduct(QStringLiteral("Pınar Süt 1 L"), 4);
    p.rows[0].text = QStringLiteral("250,00 TL");
    p.rows[3] = {true, QStringLiteral("Kampanya"), QStringLiteral("200,00 TL"), 200, QString()};
    p.discount = sorvelin::Discount{3, 20, QStringLiteral("%20 indirim")};
    return p;
}

// Under one percent off the percent is not written, and its place beside the caption stays empty.
ProductView discountedBelowOnePercent()
{
    ProductView p = discounted();
    p.rows[3].text = QStringLiteral("249,00 TL");
    p.discount = sorvelin::Discount{3, 0, QString()};
    return p;
}

// [Sorvelin] birimfiyat=E: the main price per litre under it.
ProductView withUnitPrice(ProductView p, const QString& text)
{
    p.unitPrice = {true, QStringLiteral("Birim fiyat"), text, 1, QStringLiteral("/L")};
    return p;
}

// The server could not answer: what was read of it yesterday, with the line that says so.
ProductView lastKnown()
{
    ProductView p = kioskProduct(QStringLiteral("Ülker Çikolatalı Gofret 36 g"), 6);
    p.lastKnown = QStringLiteral("Son bilinen fiyat · 11.03.2025 14:32");
    return p;
}

const QString kLongName = QStringLiteral(
    "Organik Soğuk Sıkım Natürel Sızma Zeytinyağı Ayvalık Erken Hasat Edremit Körfezi Teneke Ambalaj "
    "Beş Litre Aile Boyu X");

struct KioskProductCase {
    const char* label;
    ProductView product;
    bool shortName;
};

std::vector<KioskProductCase> kioskProducts()
{
    return {
        {"onePrice", kioskProduct(QStringLiteral("Şeker 5 kg"), 1), true},
        {"sixPrices", kioskProduct(QStringLiteral("Ülker Çikolatalı Gofret 36 g"), 6), true},
        {"longName", kioskProduct(kLongName, 6), false},
        {"weighed", weighed(), true},
        {"discount", discounted(), true},
        {"discountBelowOnePercent", discountedBelowOnePercent(), true},
        {"unitPrice",
         withUnitPrice(kioskProduct(QStringLiteral("Süt 1 L"), 1), QStringLiteral("249,90 TL/L")), true},
        {"unitPriceSixPrices", withUnitPrice(kioskProduct(kLongName, 6), QStringLiteral("49,98 TL/L")),
         false},
        {"unitPriceDiscount", withUnitPrice(discounted(), QStringLiteral("200,00 TL/L")), true},
        {"unitPriceLong",
         withUnitPrice(kioskProduct(QStringLiteral("Safran 1 G"), 2),
                       QStringLiteral("1.234.567.890,00 TL/KG")),
         true},
        {"lastKnown", lastKnown(), true},
        {"lastKnownUnitPrice", withUnitPrice(lastKnown(), QStringLiteral("1.234,50 TL/KG")), true},
    };
}

const KioskScreenCase kScreens[] = {
    {{800, 480}, 70, 0},      {{1024, 600}, 90, 0},     {{1280, 1024}, 150, 0}, {{1366, 768}, 110, 0},
    {{1920, 1080}, 150, 44}, {{1080, 1920}, 150, 44}, {{3840, 2160}, 300, 88},
};

std::vector<QLabel*> visibleLabels(const KioskView& view)
{
    std::vector<QLabel*> labels;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view))
            labels.push_back(label);
    return labels;
}

class KioskViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sorvelin::RegisterFontSubstitutes(); }
};

TEST_F(KioskViewTest, shouldLayOutEveryProductForEveryScreen)
{
    for (const KioskScreenCase& screen : kScreens) {
        for (const KioskProductCase& c : kioskProducts()) {
            const QString where = QStringLiteral("%1x%2 %3").arg(screen.size.width()).arg(screen.size.height())
                                      .arg(QLatin1String(c.label));
            SCOPED_TRACE(where.toStdString());
            KioskView view;
            view.resize(screen.size);
            view.showProduct(c.product);
            const QRect area = view.rect();
            const std::vector<QLabel*> labels = visibleLabels(view);
            ASSERT_GE(view.mainRow(), 0);
            QLabel* mainPrice = view.priceLabel(view.mainRow());
            ASSERT_TRUE(mainPrice->isVisibleTo(&view));
            int shownRows = 0;
            for (const auto& row : c.product.rows)
                shownRows += row.shown ? 1 : 0;
            // Barcode, unit, name, a caption and a price for each row, the percent off under a discount, the
            // price per kilogram or litre, the line of a last known price; the struck sales price shares the
            // campaign price's box.
            const bool discount = c.product.discount.has_value();
            const bool percent = discount && !c.product.discount->percentText.isEmpty();
            const bool unitPrice = c.product.unitPrice.shown;
            const bool lastKnownLine = !c.product.lastKnown.isEmpty();
            EXPECT_EQ(int(labels.size()),
                      3 + 2 * shownRows + (percent ? 1 : 0) + (unitPrice ? 1 : 0) + (lastKnownLine ? 1 : 0));
            EXPECT_EQ(view.lastKnownLabel()->isVisibleTo(&view), lastKnownLine);
            if (lastKnownLine) {
                EXPECT_EQ(view.lastKnownLabel()->text(), c.product.lastKnown);
                EXPECT_LT(view.lastKnownLabel()->y(), view.nameLabel()->y()) << "said before the product";
            }
            ASSERT_EQ(int(view.boxes().size()), shownRows - (discount ? 1 : 0));
            EXPECT_EQ(view.mainRow(), int(c.product.mainRow()));
            if (discount) {
                EXPECT_TRUE(view.priceLabel(0)->font().strikeOut());
                EXPECT_EQ(view.priceLabel(0)->text(), c.product.rows[0].text);
                EXPECT_TRUE(view.boxes().front().contains(view.priceLabel(0)->geometry()));
            }
            if (percent) {
                EXPECT_EQ(view.percentLabel()->text(), c.product.discount->percentText);
                EXPECT_TRUE(view.boxes().front().contains(view.percentLabel()->geometry()));
            }
            EXPECT_EQ(view.unitPriceLabel()->isVisibleTo(&view), unitPrice);
            if (unitPrice) {
                // Under the main price, in its box, with its caption.
                const QLabel* line = view.unitPriceLabel();
                EXPECT_EQ(line->text(),
                          c.product.unitPrice.caption + QStringLiteral(": ") + c.product.unitPrice.text);
                EXPECT_TRUE(view.boxes().front().contains(line->geometry()));
                EXPECT_GE(line->y(), mainPrice->geometry().bottom());
                EXPECT_GE(line->font().pixelSize(), std::min(screen.size.width(), screen.size.height()) / 40);
            }

            QRect spanned;
            for (QLabel* label : labels) {
                SCOPED_TRACE(label->objectName().toStdString());
                EXPECT_TRUE(area.contains(label->geometry())) << label->geometry().x() << "," << label->geometry().y();
                // Never cut: every line within the label, every line of the name as it was written.
                const QFontMetrics metrics(label->font());
                const QStringList lines = label->text().split(QLatin1Char('\n'));
                for (const QString& line : lines)
                    EXPECT_LE(metrics.horizontalAdvance(line), label->width());
                EXPECT_LE(int(lines.size()) * metrics.height() - (int(lines.size()) - 1) * (metrics.height() - metrics.lineSpacing()),
                          label->height());
                EXPECT_FALSE(label->text().contains(QChar(0x2026)));
                if (label != mainPrice && label->font().pixelSize() >= mainPrice->font().pixelSize())
                    ADD_FAILURE() << "as large as the main price";
                for (QLabel* other : labels)
                    if (other != label && other->geometry().intersects(label->geometry()))
                        ADD_FAILURE() << "overlaps " << other->objectName().toStdString();
                spanned |= label->geometry();
            }
            for (std::size_t i = 0; i < view.boxes().size(); ++i) {
                EXPECT_TRUE(area.contains(view.boxes()[i]));
                for (std::size_t j = i + 1; j < view.boxes().size(); ++j)
                    EXPECT_FALSE(view.boxes()[i].intersects(view.boxes()[j]));
                EXPECT_FALSE(view.boxes()[i].intersects(view.nameLabel()->geometry()));
                spanned |= view.boxes()[i];
            }
            // Each row's caption and price inside its own box.
            for (std::size_t row = 0; row < c.product.rows.size(); ++row) {
                if (!c.product.rows[row].shown)
                    continue;
                const QRect caption = view.captionLabel(int(row))->geometry();
                const QRect price = view.priceLabel(int(row))->geometry();
                EXPECT_TRUE(std::any_of(view.boxes().begin(), view.boxes().end(), [&](const QRect& box) {
                    return box.contains(caption) && box.contains(price);
                })) << "row " << row;
            }
            const auto letters = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
            EXPECT_EQ(letters(view.nameLabel()->text()), letters(c.product.name));
            EXPECT_LE(view.nameLabel()->text().count(QLatin1Char('\n')), 2);

            EXPECT_GE(inkHeight(mainPrice), screen.mainHeight);
            if (c.shortName) {
                EXPECT_GE(QFontMetrics(view.nameLabel()->font()).capHeight(), screen.nameCap);
            }
            // The main price's box across the screen and the other boxes filling the rest, both ways.
            EXPECT_GE(spanned.width(), area.width() * 90 / 100);
            EXPECT_GE(spanned.height(), area.height() * 90 / 100);
        }
    }
}

TEST_F(KioskViewTest, shouldLayOutAgainWhenTheScreenChangesSize)
{
    KioskView view;
    view.resize(1920, 1080);
    view.show();
    view.showProduct(kioskProduct(QStringLiteral("Şeker 5 kg"), 3));
    const QRect before = view.boxes().front();
    view.resize(1080, 1920);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.boxes().front() != before; }));
    EXPECT_LE(view.boxes().front().right(), 1080);
    EXPECT_LE(view.nameLabel()->geometry().right(), 1080);
}

TEST_F(KioskViewTest, shouldShowNothingOfAProductOnceCleared)
{
    KioskView view;
    view.resize(1366, 768);
    view.showProduct(kioskProduct(QStringLiteral("Şeker 5 kg"), 6));
    view.clear();
    EXPECT_TRUE(visibleLabels(view).empty());
    EXPECT_TRUE(view.boxes().empty());
    EXPECT_EQ(view.mainRow(), -1);
}

// Every text of the view against what is behind it: the background and the price boxes.
TEST_F(KioskViewTest, shouldDrawEveryTextAtLeastSevenToOne)
{
    for (const ProductView& product : {kioskProduct(QStringLiteral("Şeker 5 kg"), 6), discounted(), lastKnown()}) {
        KioskView view;
        view.resize(1366, 768);
        view.showProduct(product);
        for (QLabel* label : visibleLabels(view)) {
            const QColor ink = label->palette().color(label->foregroundRole());
            for (const QColor& behind : {KioskView::background(), KioskView::boxFill()})
                EXPECT_GE(sorvelin::ContrastRatio(ink, behind), 7.0) << label->objectName().toStdString();
        }
    }
}

TEST_F(KioskViewTest, shouldMeasureContrastAsWcagDoes)
{
    EXPECT_NEAR(sorvelin::ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(sorvelin::ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(sorvelin::ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_EQ(sorvelin::Composite(QColor(0, 0, 0, 128), Qt::white), QColor(127, 127, 127));
}

// ---- The product's picture ---------------------------------------------------------------------------

const QColor kBottle(0, 128, 128); // no text or box of the view is drawn in it

class KioskPictureTest : public KioskViewTest {
protected:
    sorvelin::test::PictureFolder folder;

    void SetUp() override
    {
        folder.write(QStringLiteral("8690000000028.png"),
                     sorvelin::test::encoded(sorvelin::test::productDrawing({600, 800}, kBottle, QStringLiteral("SÜT")),
                                             "PNG"));
    }

    // A view that asks the folder for pictures.
    std::unique_ptr<KioskView> pictureView(QSize size)
    {
        auto view = std::make_unique<KioskView>();
        pictures = new sorvelin::ProductPictures(folder.path(), {}, {}, view.get());
        view->setPictures(pictures);
        view->resize(size);
        return view;
    }

    // Every answer asked for so far has arrived at the view.
    void settle() const
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return pictures->pending() == 0; }, 20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    sorvelin::ProductPictures* pictures = nullptr;
};

// What a product shows, where and at which type: equal for equal layouts.
std::map<QString, std::tuple<QString, QRect, int>> drawnLabels(const KioskView& view)
{
    std::map<QString, std::tuple<QString, QRect, int>> drawn;
    for (QLabel* label : visibleLabels(view))
        drawn[label->objectName()] = {label->text(), label->geometry(), label->font().pixelSize()};
    return drawn;
}

struct PictureScreen {
    QSize size;
    int mainHeight; // least drawn height of the main price beside the picture
};

// Beside the prices on a landscape screen, above them on a portrait one; never over a text or a box,
// and the main price keeps its type. Where it could not, the product shows as it does without a picture.
TEST_F(KioskPictureTest, shouldLayThePictureBesideOrAboveThePricesNeverOverThem)
{
    const PictureScreen screens[] = {
        {{1920, 1080}, 110}, {{800, 480}, 48}, {{1366, 768}, 78}, {{1080, 1920}, 110}, {{480, 800}, 48},
    };
    const QString shots = qEnvironmentVariable("SORVELIN_KIOSK_SHOTS");
    for (const PictureScreen& screen : screens) {
        for (const KioskProductCase& c : kioskProducts()) {
            const QString where = QStringLiteral("%1x%2 %3").arg(screen.size.width()).arg(screen.size.height())
                                      .arg(QLatin1String(c.label));
            SCOPED_TRACE(where.toStdString());
            auto view = pictureView(screen.size);
            view->showProduct(c.product);
            EXPECT_TRUE(view->pictureRect().isEmpty()) << "the price comes first, the picture when read";
            settle();
            const QRect picture = view->pictureRect();
            if (picture.isEmpty()) {
                // Laid out as without a picture.
                KioskView bare;
                bare.resize(screen.size);
                bare.showProduct(c.product);
                EXPECT_EQ(drawnLabels(*view), drawnLabels(bare));
                EXPECT_EQ(view->boxes(), bare.boxes());
                continue;
            }
            const QRect slot = view->pictureSlot();
            EXPECT_TRUE(slot.contains(picture));
            EXPECT_TRUE(view->rect().contains(slot));
            // Scaled to fit the slot one way and fill it the other.
            EXPECT_TRUE(picture.width() == slot.width() || picture.height() == slot.height());
            const std::vector<QLabel*> labels = visibleLabels(*view);
            for (QLabel* label : labels) {
                SCOPED_TRACE(label->objectName().toStdString());
                EXPECT_FALSE(label->geometry().intersects(picture));
                EXPECT_TRUE(view->rect().contains(label->geometry()));
                for (const QString& line : label->text().split(QLatin1Char('\n')))
                    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(line), label->width());
                for (QLabel* other : labels)
                    if (other != label && other->geometry().intersects(label->geometry()))
                        ADD_FAILURE() << "overlaps " << other->objectName().toStdString();
            }
            for (const QRect& box : view->boxes()) {
                EXPECT_FALSE(box.intersects(slot));
                if (screen.size.width() > screen.size.height())
                    EXPECT_LT(box.right(), slot.left()) << "beside";
                else
                    EXPECT_GT(box.top(), slot.bottom()) << "above";
            }
            EXPECT_GE(inkHeight(view->priceLabel(view->mainRow())), screen.mainHeight);

            // As drawn: the bottle inside its place and nowhere else.
            const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int inside = 0;
            int outside = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    if (shot.pixelColor(x, y) == kBottle)
                        ++(picture.contains(x, y) ? inside : outside);
            EXPECT_GT(inside, picture.width() * picture.height() / 40);
            EXPECT_EQ(outside, 0);
            if (!shots.isEmpty())
                shot.save(QStringLiteral("%1/kiosk-picture-%2x%3-%4.png")
                              .arg(shots)
                              .arg(screen.size.width())
                              .arg(screen.size.height())
                              .arg(QLatin1String(c.label)));
        }
    }
}

// The shop's usual products keep their picture on the usual screens.
TEST_F(KioskPictureTest, shouldShowThePictureOfUsualProductsOnUsualScreens)
{
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768), QSize(800, 480), QSize(1080, 1920)}) {
        for (const ProductView& product : {kioskProduct(QStringLiteral("Şeker 5 kg"), 1),
                                           kioskProduct(QStringLiteral("Ülker Çikolatalı Gofret 36 g"), 3),
                                           discounted()}) {
            auto view = pictureView(size);
            view->showProduct(product);
            settle();
            EXPECT_FALSE(view->pictureRect().isEmpty())
                << size.width() << "x" << size.height() << " " << product.name.toStdString();
        }
    }
}

// No picture in the folder, or no folder at all: the same layout.
TEST_F(KioskPictureTest, shouldLayOutAProductWithoutAPictureExactlyAsBefore)
{
    for (const QSize size : {QSize(1920, 1080), QSize(800, 480), QSize(1080, 1920)}) {
        ProductView product = kioskProduct(QStringLiteral("Şeker 5 kg"), 4);
        product.barcode = QStringLiteral("8690000000035");
        product.cardId = 3;
        auto view = pictureView(size);
        view->showProduct(product);
        settle();
        KioskView bare;
        bare.resize(size);
        bare.showProduct(product);
        EXPECT_TRUE(view->pictureRect().isEmpty());
        EXPECT_EQ(drawnLabels(*view), drawnLabels(bare));
        EXPECT_EQ(view->boxes(), bare.boxes());
    }
}

// A picture read for a scan that another scan has followed never shows over the later product.
TEST_F(KioskPictureTest, shouldDropAPictureThatComesForAnEarlierScan)
{
    auto view = pictureView({1920, 1080});
    ProductView other = kioskProduct(QStringLiteral("Tuz"), 2);
    other.barcode = QStringLiteral("8690000000035");
    view->showProduct(kioskProduct(QStringLiteral("Süt"), 2));
    // The answer is on its way to the window's thread, and has not reached it yet.
    while (pictures->pending() != 0)
        std::this_thread::yield();
    view->showProduct(other);
    settle();
    EXPECT_TRUE(view->pictureRect().isEmpty());
    EXPECT_EQ(view->nameLabel()->text(), QStringLiteral("Tuz"));

    // Cleared meanwhile: nothing comes back either.
    view->showProduct(kioskProduct(QStringLiteral("Süt"), 2));
    view->clear();
    settle();
    EXPECT_TRUE(view->pictureRect().isEmpty());
    EXPECT_TRUE(view->boxes().empty());

    view->showProduct(kioskProduct(QStringLiteral("Süt"), 2));
    settle();
    EXPECT_FALSE(view->pictureRect().isEmpty());
}

// Scaled once for its place, and again when the place changes with the screen.
TEST_F(KioskPictureTest, shouldScaleThePictureAgainWhenTheScreenChangesSize)
{
    auto view = pictureView({1920, 1080});
    view->show();
    view->showProduct(kioskProduct(QStringLiteral("Süt"), 2));
    settle();
    ASSERT_FALSE(view->pictureRect().isEmpty());
    const QRect landscape = view->pictureRect();
    view->resize(1080, 1920);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() == QSize(1080, 1920); }));
    settle();
    const QRect portrait = view->pictureRect();
    ASSERT_FALSE(portrait.isEmpty());
    EXPECT_NE(portrait, landscape);
    EXPECT_TRUE(view->pictureSlot().contains(portrait));
    EXPECT_EQ(portrait.height(), view->pictureSlot().height());
}

} // namespace
