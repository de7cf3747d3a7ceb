// SPDX-License-Identifier: MIT
// Which file names may show a product's picture: the scanned code's, then the card ID's, each with the
// extensions in order; a code that is not a plain name is never looked up.
#include "core/EkranSettings.h"
#include "core/ProductPicture.h"
#include "core/ProductView.h"

#include <gtest/gtest.h>

#include <QHash>

#include <optional>

namespace {

using sorvelin::ekran::IsSafePictureCode;
using sorvelin::ekran::ProductPictureNames;

// The order of these lists is part of what is tested: names are expected in exactly this sequence
// for the code and again for the ID. The shorter list covers a machine whose image reader has no
// webp, where no webp name may appear.
const QStringList kAll = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp")};
const QStringList kNoWebp = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};

// One row of the table: the three inputs and the complete list of names expected from them. The ID
// is optional because 0 is a usable card ID, so "X" with card 0 gives X.png and 0.png, while no ID
// gives X.png alone.
struct NamesCase {
    const char* label;
    QString barcode;
    std::optional<qint64> cardId;
    QStringList extensions;
    QStringList names;
};

TEST(ProductPictureTest, shouldTryTheBarcodeThenTheCardIdInTheExtensionsOrder)
{
    // Both codes are built from the limit itself, so they stay on either side of it if it changes.
    // The code at the limit still gives a name; one character more drops it and leaves just the
    // ID's 9.png.
    const QString tooLong(sorvelin::ekran::kMaxPictureCodeLength + 1, u'8');
    const QString longest(sorvelin::ekran::kMaxPictureCodeLength, u'8');
    const NamesCase cases[] = {
        {"barcode and ID", QStringLiteral("8690000000035"), 3, kAll,
         {QStringLiteral("8690000000035.png"), QStringLiteral("8690000000035.jpg"),
          QStringLiteral("8690000000035.jpeg"), QStringLiteral("8690000000035.webp"), QStringLiteral("3.png"),
          QStringLiteral("3.jpg"), QStringLiteral("3.jpeg"), QStringLiteral("3.webp")}},
        {"no webp reader", QStringLiteral("A-1_b"), 12, kNoWebp,
         {QStringLiteral("A-1_b.png"), QStringLiteral("A-1_b.jpg"), QStringLiteral("A-1_b.jpeg"),
          QStringLiteral("12.png"), QStringLiteral("12.jpg"), QStringLiteral("12.jpeg")}},
        {"no ID", QStringLiteral("8690000000035"), std::nullopt, {QStringLiteral("png")},
         {QStringLiteral("8690000000035.png")}},
        {"ID as the code: once", QStringLiteral("3"), 3, {QStringLiteral("png")}, {QStringLiteral("3.png")}},
        {"card 0", QStringLiteral("X"), 0, {QStringLiteral("png")}, {QStringLiteral("X.png"), QStringLiteral("0.png")}},
        {"longest code", longest, std::nullopt, {QStringLiteral("png")}, {longest + QStringLiteral(".png")}},
        // Unsafe codes: never a name, the card's ID still is.
        {"slash", QStringLiteral("../../etc/passwd"), 7, {QStringLiteral("png")}, {QStringLiteral("7.png")}},
        {"dots", QStringLiteral(".."), 7, {QStringLiteral("png")}, {QStringLiteral("7.png")}},
        {"dot inside", QStringLiteral("a.b"), std::nullopt, kAll, {}},
        {"hidden", QStringLiteral(".png"), std::nullopt, kAll, {}},
        {"NUL", QString::fromUtf16(u"869\0" u"1", 5), std::nullopt, kAll, {}},
        {"backslash", QStringLiteral("a\\b"), std::nullopt, kAll, {}},
        {"blank", QStringLiteral("869 1"), std::nullopt, kAll, {}},
        {"Turkish letter", QStringLiteral("ŞEKER"), std::nullopt, kAll, {}},
        {"too long", tooLong, 9, {QStringLiteral("png")}, {QStringLiteral("9.png")}},
        {"empty", QString(), std::nullopt, kAll, {}},
        {"nothing readable", QStringLiteral("8690000000035"), 3, {}, {}},
    };
    // Whole lists are compared, so a wrong order, a repeat or an extra name fails the row. Code
    // "3" on card 3 must give 3.png once, not twice.
    for (const NamesCase& c : cases) {
        EXPECT_EQ(ProductPictureNames(c.barcode, c.cardId, c.extensions), c.names) << c.label;
    }
}

TEST(ProductPictureTest, shouldCallOnlyPlainNamesSafe)
{
    // These literals are read up to their terminating NUL, so a code with a NUL inside cannot be
    // tested here. The table above passes its length of 5 explicitly for that.
    for (const char16_t* safe : {u"0", u"8690000000035", u"abcXYZ", u"A-1_b", u"-", u"_"})
        EXPECT_TRUE(IsSafePictureCode(QString::fromUtf16(safe))) << QString::fromUtf16(safe).toStdString();
    // The dotless i, the fullwidth letter and the Arabic digits are letters and digits to Unicode,
    // so a check built on Unicode classes would let them through.
    for (const char16_t* unsafe : {u"", u".", u"..", u"a/b", u"/a", u"a\\b", u"a:b", u"a b", u"a\tb", u"a\nb",
                                   u"ı", u"ａ", u"١٢٣", u"a*", u"~a"})
        EXPECT_FALSE(IsSafePictureCode(QString::fromUtf16(unsafe))) << QString::fromUtf16(unsafe).toStdString();
}

// A found product carries its card's ID to the view, which names the picture by it.
TEST(ProductPictureTest, shouldCarryTheCardIdIntoTheView)
{
    sorvelin::FoundScan found;
    found.record.name = QStringLiteral("Elma");
    found.record.prices = {3.5, 0, 0, 0, 0, 0};
    found.record.cardId = 42;
    sorvelin::ViewRules rules;
    rules.headings.Goster[0] = true;
    EXPECT_EQ(sorvelin::MakeProductView(QStringLiteral("A1"), found, rules).cardId, 42);
}

TEST(ProductPictureTest, shouldReadTheFolderAsWrittenAndNoneWithoutTheKey)
{
    // Stands in for the settings file: the callback owns the values, and a key that is not in the
    // hash reads as a null string, which is how the absent key is tested.
    const auto read = [](QHash<QString, QString> values) {
        return sorvelin::ekran::EkranSettingsFrom(
            [values = std::move(values)](const QString& key) { return values.value(key); });
    };
    EXPECT_TRUE(read({}).urunResimleri.isEmpty());
    // The blanks and the carriage return around the value must go, or the folder would be looked
    // up under a name that does not exist.
    EXPECT_EQ(read({{QStringLiteral("urunresimleri"), QStringLiteral(" urunler \r")}}).urunResimleri,
              QStringLiteral("urunler"));
}

} // namespace
