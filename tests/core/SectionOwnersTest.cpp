// SPDX-License-Identifier: MIT
// The owners of [DatabaseName], [OndalikHane] and [Sorvelin]: what each value as written reads as, and how
// the file's captions and flags go over the shop's. The station and the settings dialog both read by these.
#include "core/DatabaseSettings.h"
#include "core/PriceSettings.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

using sorvelin::SectionValue;

// Checks how settings sections written as plain text become typed values, and how headings from
// the file and the shop are merged. The helper stands in for a section: it wraps a table of keys
// and values in the lookup function that DatabaseSettingsFrom and PriceSettingsFrom call for each
// key. The lookup keeps its own table, is exact about case and gives an empty string for a missing
// key, so a test simply leaves out what the file does not say.
SectionValue section(QHash<QString, QString> values)
{
    return [values = std::move(values)](const QString& key) { return values.value(key); };
}

TEST(DatabaseSectionTest, shouldReadEachKeyByItsRule)
{
    // With no key present every value falls to its default, and firmalar is the one flag that
    // defaults to true.
    const auto empty = sorvelin::DatabaseSettingsFrom(section({}));
    EXPECT_TRUE(empty.server.isEmpty());
    EXPECT_EQ(empty.port, 0);
    EXPECT_FALSE(empty.sifreleme);
    EXPECT_FALSE(empty.dagitikDeneme);
    EXPECT_TRUE(empty.firmalar) << "FIRMALAR.FDB is attached unless the file says H";
    EXPECT_EQ(empty.yoklama, 0);

    const auto s = sorvelin::DatabaseSettingsFrom(section({
        {QStringLiteral("server"), QStringLiteral(" kasa-sunucu \t")},
        {QStringLiteral("datayolu"), QStringLiteral("/veri\r")},
        {QStringLiteral("port"), QStringLiteral("3051")},
        {QStringLiteral("sifreleme"), QStringLiteral("E")},
        {QStringLiteral("dagitikdeneme"), QStringLiteral("1")},
        {QStringLiteral("firmalar"), QStringLiteral("H")},
        {QStringLiteral("yoklama"), QStringLiteral("30")},
    }));
    // Blanks, tabs and a stray carriage return around a value are cut off before it is used.
    EXPECT_EQ(s.server, QStringLiteral("kasa-sunucu"));
    EXPECT_EQ(s.datayolu, QStringLiteral("/veri"));
    EXPECT_EQ(s.port, 3051);
    EXPECT_TRUE(s.sifreleme);
    EXPECT_TRUE(s.dagitikDeneme);
    EXPECT_FALSE(s.firmalar);
    EXPECT_EQ(s.yoklama, 30);

    const struct {
        const char* written;
        int port;
        int yoklama;
    } numbers[] = {
        {"abc", 0, 0},       // not a number reads as 0
        {"-5", -5, 0},       // a negative check is off; a port below 1 takes the default later
        {"99999", 99999, 3600}, // the check waits at most an hour
    };
    for (const auto& n : numbers) {
        // The same text goes into both keys to show that their rules differ: 99999 stays as it is
        // for the port, but the check interval is capped at 3600.
        const auto got = sorvelin::DatabaseSettingsFrom(
            section({{QStringLiteral("port"), QLatin1String(n.written)}, {QStringLiteral("yoklama"), QLatin1String(n.written)}}));
        EXPECT_EQ(got.port, n.port) << n.written;
        EXPECT_EQ(got.yoklama, n.yoklama) << n.written;
    }
}

// Decimals: absent or blank gives 2, while text that is no number and values below 0 give 0, so
// "iki" and "-1" both end at 0. Campaign row: only whole numbers from 1 to 5 count; 6, -3 and
// "2,5" give 0, the same as an absent key.
TEST(PriceSectionTest, shouldReadDecimalsAndTheCampaignRowByTheirRules)
{
    const struct {
        const char* decimals; // nullptr: absent
        int expectedDecimals;
        const char* campaign;
        std::size_t expectedRow;
    } rows[] = {
        {nullptr, 2, nullptr, 0}, {"", 2, "", 0},      {"0", 0, "1", 1},   {"3", 3, "5", 5},
        {"-1", 0, "6", 0},        {"iki", 0, "2,5", 0}, {"4", 4, "0", 0}, {"2", 2, "-3", 0},
    };
    for (const auto& r : rows) {
        QHash<QString, QString> ondalik;
        // A null pointer leaves the key out altogether, which keeps absent apart from written but
        // blank; an empty string does get inserted.
        if (r.decimals)
            ondalik.insert(QStringLiteral("fiyathanesi"), QLatin1String(r.decimals));
        QHash<QString, QString> own;
        if (r.campaign)
            own.insert(QStringLiteral("indirimfiyati"), QLatin1String(r.campaign));
        const auto s = sorvelin::PriceSettingsFrom(section(ondalik), section(own));
        EXPECT_EQ(s.decimals, r.expectedDecimals) << (r.decimals ? r.decimals : "absent");
        EXPECT_EQ(s.campaignRow, r.expectedRow) << (r.campaign ? r.campaign : "absent");
    }
}

// Only E, in either case, and 1 mean yes, with blanks around them ignored. The written-out "evet"
// does not count, so the code is compared as a whole and not by its first letter.
TEST(PriceSectionTest, shouldShowUnitPricesOnlyWhenTheFileSaysYes)
{
    const struct {
        const char* written; // nullptr: absent
        bool unitPrices;
    } rows[] = {{nullptr, false}, {"", false}, {"E", true}, {"e", true}, {"1", true},
                {"H", false},     {"evet", false}, {" E ", true}};
    for (const auto& r : rows) {
        QHash<QString, QString> own;
        if (r.written)
            own.insert(QStringLiteral("birimfiyat"), QLatin1String(r.written));
        EXPECT_EQ(sorvelin::PriceSettingsFrom(section({}), section(own)).unitPrices, r.unitPrices)
            << (r.written ? r.written : "absent");
    }
}

TEST(PriceSectionTest, shouldLetTheFilesCaptionsAndFlagsWinOverTheShopsThenTheBuiltInOnes)
{
    // Each of the six places is settled on its own: the file first, then the shop, then the
    // built-in value. A blank entry in the file counts as not said, so caption 2 comes from the
    // shop as "Toptan"; place 1 has a caption from neither and becomes "Fiyatı1".
    const auto file = sorvelin::PriceSettingsFrom(section({}), section({
        {QStringLiteral("fiyatbaslik0"), QStringLiteral(" Etiket ")},
        {QStringLiteral("fiyatbaslik2"), QStringLiteral("")},
        {QStringLiteral("fiyatgoster0"), QStringLiteral("H")},
        {QStringLiteral("fiyatgoster1"), QStringLiteral("e")},
        {QStringLiteral("fiyatgoster2"), QStringLiteral(" ")},
        {QStringLiteral("fiyatgoster3"), QStringLiteral("x")},
    }));
    sorvelin::ShopHeadings shop;
    shop.captions = {QStringLiteral("Satış"), QString(), QStringLiteral("Toptan"), QString(), QString(), QString()};
    // Chosen to disagree with the file where the file speaks: the shop says no for 1 and yes for
    // 3, and the file turns both round. An empty optional means the shop does not say.
    shop.shown = {std::nullopt, false, true, true, false, true};
    const TFiyatBasGos h = sorvelin::MergeHeadings(file, shop);
    EXPECT_EQ(h.Baslik, (std::array<QString, 6>{QStringLiteral("Etiket"), QStringLiteral("Fiyatı1"),
                                                 QStringLiteral("Toptan"), QStringLiteral("Fiyatı3"),
                                                 QStringLiteral("Fiyatı4"), QStringLiteral("Fiyatı5")}));
    // 0: the file's H; 1: the file's e; 2: blank in the file, the shop's; 3: an unknown code reads as no;
    // 4, 5: the shop's.
    EXPECT_EQ(h.Goster, (std::array<bool, 6>{false, true, true, false, false, true}));

    // The built-in caption of place 0 is a name of its own and does not follow the numbered
    // pattern of the others.
    const TFiyatBasGos none = sorvelin::MergeHeadings({}, {});
    EXPECT_EQ(none.Baslik[0], QStringLiteral("Satış Fiyatı"));
    EXPECT_TRUE(none.Goster[0]) << "with neither file nor shop saying, a price shows";
}

} // namespace
