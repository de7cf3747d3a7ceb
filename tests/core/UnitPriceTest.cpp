// SPDX-License-Identifier: MIT
// The unit price of a packed product as tables: which names hold one quantity and which are refused,
// and what a price comes to per kilogram or litre, rounded as the price mask rounds.
#include "core/UnitPrice.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using sorvelin::Measure;
using sorvelin::NameQuantity;
using sorvelin::PricePerQuantity;
using sorvelin::QuantityInName;

// Tests the two steps to a unit price as tables: QuantityInName reads one quantity from the end of
// a product's name, and PricePerQuantity divides a price by it. A quantity is a whole amount with
// a decimal scale in kilograms or litres, so the division can work on decimals. Whatever is
// unclear gives no value at all, and the refused names make up a large part of the first table.
constexpr Measure kKg = Measure::Kilogram;
constexpr Measure kL = Measure::Litre;

struct NameCase {
    const char16_t* name;
    std::optional<NameQuantity> quantity; // nothing: refused
};

// GoogleTest finds this by the argument's namespace and prints the product name in a failing case
// instead of the bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << QString::fromUtf16(c.name).toStdString() << '"';
}

class QuantityInNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(QuantityInNameTest, shouldReadTheOneQuantityAtTheNamesEndOrRefuse)
{
    const NameCase& c = GetParam();
    // Compares the optionals themselves, so a wrong quantity, a quantity where none is expected
    // and a missing one all fail here.
    EXPECT_EQ(QuantityInName(QString::fromUtf16(c.name)), c.quantity);
}

// amount × 10^-scale kilograms or litres, in its shortest form.
NameQuantity q(Measure measure, qint64 amount, int scale)
{
    // Trailing zeros are gone: 700 g is 0,7 kg, so amount 7 and scale 1. The amounts are compared
    // field by field, so 70 with scale 2 would not match although it is the same weight.
    return {measure, amount, scale};
}

// Worked through: 2,5 G is 0,0025 kg, so 25 with scale 4; 6 * 330 ML is 1,98 l, so 198 with scale
// 2. Three digits after the separator are read behind a 0, as in 0,750 L, but refused in 1.500 G
// and 1,000 KG. After the quantity only certain pack words may follow: CAM passes, KOLİ does not.
// A new word in the reader needs a row here, and so do its near misses.
INSTANTIATE_TEST_SUITE_P(
    Read, QuantityInNameTest,
    ::testing::Values(
        NameCase{u"KASAR PEYNIRI 700 G", q(kKg, 7, 1)}, NameCase{u"Kaşar Peyniri 700 GR", q(kKg, 7, 1)},
        NameCase{u"Kaşar peyniri 700g", q(kKg, 7, 1)}, NameCase{u"Kaşar 700 gr", q(kKg, 7, 1)},
        NameCase{u"Kaşar 700 Gr", q(kKg, 7, 1)}, NameCase{u"Kaşar 700 gram", q(kKg, 7, 1)},
        NameCase{u"Çay 1 KG", q(kKg, 1, 0)}, NameCase{u"Şeker 5 kg", q(kKg, 5, 0)},
        NameCase{u"Pirinç 2 KİLO", q(kKg, 2, 0)}, NameCase{u"Pirinç 2 kilo", q(kKg, 2, 0)},
        NameCase{u"Kola 1,5 L", q(kL, 15, 1)}, NameCase{u"Kola 1.5 LT", q(kL, 15, 1)},
        NameCase{u"Kola 1,50 lt", q(kL, 15, 1)}, NameCase{u"Süt 1 Lt", q(kL, 1, 0)},
        NameCase{u"Süt 1 LİTRE", q(kL, 1, 0)}, NameCase{u"Süt 1 lıtre", q(kL, 1, 0)},
        NameCase{u"Ayran 500 ML", q(kL, 5, 1)}, NameCase{u"Şarap 75 CL", q(kL, 75, 2)},
        NameCase{u"Rakı 0,750 L", q(kL, 75, 2)}, NameCase{u"Vanilya 2,5 G", q(kKg, 25, 4)},
        // Multipacks: the count times the size.
        NameCase{u"MADEN SUYU 6X200 ML", q(kL, 12, 1)}, NameCase{u"Puding 4 x 100 g", q(kKg, 4, 1)},
        NameCase{u"Meyve suyu 3×200ml", q(kL, 6, 1)}, NameCase{u"Kola 6 * 330 ML", q(kL, 198, 2)},
        // Pack words and punctuation after the quantity.
        NameCase{u"Salça 830 G CAM", q(kKg, 83, 2)}, NameCase{u"Zeytinyağı 5 LT TENEKE", q(kL, 5, 0)},
        NameCase{u"Su 1,5 L PET ŞİŞE", q(kL, 15, 1)}, NameCase{u"Su 0,5 lt pet şişe", q(kL, 5, 1)},
        NameCase{u"Peynir (700 G)", q(kKg, 7, 1)}, NameCase{u"Çay 1 KG.", q(kKg, 1, 0)},
        NameCase{u"Soğan 3 KG FİLE", q(kKg, 3, 0)}, NameCase{u"Bal 850 g kavanoz", q(kKg, 85, 2)},
        NameCase{u"Tuz 750 G\tPAKET ", q(kKg, 75, 2)},
        // Figures without a unit elsewhere are no quantity.
        NameCase{u"%40 Yağlı Peynir 500 G", q(kKg, 5, 1)}, NameCase{u"Makarna No:5 500 G", q(kKg, 5, 1)},
        // Refused: no quantity, or nothing clear to divide by.
        NameCase{u"Domates", std::nullopt}, NameCase{u"", std::nullopt}, NameCase{u"Pil AA", std::nullopt},
        NameCase{u"Süt 1 L + 200 ML", std::nullopt}, NameCase{u"Kaşar 700 G 1 KG", std::nullopt},
        NameCase{u"Vitamin C 500 MG", std::nullopt}, NameCase{u"Mikser 500 W", std::nullopt},
        NameCase{u"Yumurta 30 ADET", std::nullopt}, NameCase{u"Su 500 ML 6'LI", std::nullopt},
        NameCase{u"Su 6'lı 500 ml", std::nullopt}, NameCase{u"Çay 2 PAKET 100 G", std::nullopt},
        NameCase{u"Su 500 ML 12 ADET", std::nullopt}, NameCase{u"Krem 50 ML SPF 30", std::nullopt},
        NameCase{u"Su 500 ML KOLİ", std::nullopt}, NameCase{u"Un 2 KG'LIK", std::nullopt},
        NameCase{u"Deterjan 3 KG 40 yıkama", std::nullopt}, NameCase{u"Kola 0 L", std::nullopt},
        NameCase{u"Kola 0X330 ML", std::nullopt}, NameCase{u"Kola 6X0 ML", std::nullopt},
        NameCase{u"Patates 2-3 KG", std::nullopt}, NameCase{u"Patates 1/2 KG", std::nullopt},
        NameCase{u"Kağıt A4 500 G", q(kKg, 5, 1)}, NameCase{u"Kağıt A4G", std::nullopt},
        NameCase{u"Kola A6 X 330 ML", std::nullopt}, NameCase{u"Kola 200 ML X 6", std::nullopt},
        NameCase{u"Un 1.500 G", std::nullopt}, NameCase{u"Un 1,000 KG", std::nullopt},
        NameCase{u"Un 1234567 G", std::nullopt}, NameCase{u"Su 1,2345 L", std::nullopt},
        NameCase{u"Su 500ML2", std::nullopt}, NameCase{u"Su ٥٠٠ ML", std::nullopt},
        NameCase{u"Su ısıtıcısı 1,7 LİTRELİK", std::nullopt}));

// Traced: 219,90 / 0,7 is 314,142857 and gives 314,14; 0,07 / 2 is 0,035 and the half goes up to
// 0,04. A result that rounds to 0 gives no value, as do prices of 0 and below. In the last row
// 1e20 / 0,001 is 1e23, which with 18 decimals would need 42 digits.
TEST(PricePerQuantityTest, shouldDivideOnDecimalsAndRoundHalvesAwayFromZero)
{
    const struct {
        double price;
        const char16_t* name;
        int decimals;
        std::optional<double> perUnit;
    } rows[] = {
        {219.90, u"KASAR PEYNIRI 700 G", 2, 314.14}, // 314,142857...
        {48.00, u"MADEN SUYU 6X200 ML", 2, 40.00},
        {1234.5, u"Çay 1 kg", 2, 1234.5},
        {10.01, u"Un 2 KG", 2, 5.01},      // 5,005: a half; 10.01 / 2 in binary is a hair below it
        {0.07, u"Tuz 2 KG", 2, 0.04},      // 0,035
        {99.90, u"Süt 1,5 L", 0, 67.0},    // 66,6
        {25.00, u"Kola 330 ML", 2, 75.76}, // 75,7575...
        {12.5, u"Vanilya 2,5 G", 3, 5000.0},
        {0.01, u"Şeker 5 kg", 2, std::nullopt}, // 0,002 rounds to nothing
        {0.0, u"Şeker 5 kg", 2, std::nullopt},
        {-10.0, u"Şeker 5 kg", 2, std::nullopt},
        {1e20, u"Vanilya 1 G", 18, std::nullopt}, // beyond what can be worked out
    };
    for (const auto& r : rows) {
        const std::optional<NameQuantity> quantity = QuantityInName(QString::fromUtf16(r.name));
        // Each name here must be readable, or the dereference below would have nothing to read. It
        // also makes sure that an empty result comes from the price and not from the name.
        ASSERT_TRUE(quantity) << QString::fromUtf16(r.name).toStdString();
        // An exact comparison of doubles, with no tolerance: the result must be the very double
        // that the decimal in the table is written as.
        EXPECT_EQ(PricePerQuantity(r.price, *quantity, r.decimals), r.perUnit)
            << r.price << " / " << QString::fromUtf16(r.name).toStdString();
    }
}

TEST(PricePerQuantityTest, shouldSayWhatThePriceIsPer)
{
    // The suffix names the unit the price was divided down to, so a product sold in grams or
    // millilitres still gets /KG or /L.
    EXPECT_EQ(sorvelin::PerMeasure(Measure::Kilogram), QStringLiteral("/KG"));
    EXPECT_EQ(sorvelin::PerMeasure(Measure::Litre), QStringLiteral("/L"));
}

} // namespace
