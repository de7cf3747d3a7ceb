// SPDX-License-Identifier: MIT
// Price captions and show flags merged from the station's settings, the shop's constants row and the
// built-in captions.
#include "platform/Database.h"
#include "core/Error.h"
#include "support/TestSupport.h"
#include "uSabitTanim/PriceHeadings.h"

#include <gtest/gtest.h>

using sorvelin::test::TempDatabase;
using sorvelin::test::TempStation;
using sorvelin::test::testServer;

namespace {

// One row of the table test. The settings text goes under a [Sorvelin] header that the test writes
// itself. In both arrays index 0 is the sales price and 1 to 5 are the list prices. The case name
// appears just in failure messages.
struct HeadingsCase {
    const char* name;
    const char* settings;  // lines of the [Sorvelin] section
    const char* row;       // INSERT into SABITAYARLAR, or "" for no row
    std::array<const char*, 6> captions;
    std::array<bool, 6> flags;
};

// A caption falls from key to row to built-in, and empty text counts as missing: in the fourth
// case fiyatbaslik2 holds blanks, so the row's 'Kredi' stands. A key is trimmed ('  Etiket  '
// gives 'Etiket') while a row caption keeps its leading blanks ('  Kartlı'). A flag key with a
// code decides even when it says no: fiyatgoster4=0 beats the row's 'E'. With no source at all,
// flag 0 is shown and the other five are hidden.
const HeadingsCase kCases[] = {
    {"nothing anywhere", "", "",
     {"Satış Fiyatı", "Fiyatı1", "Fiyatı2", "Fiyatı3", "Fiyatı4", "Fiyatı5"},
     {true, false, false, false, false, false}},
    {"row gives captions and flags", "",
     "INSERT INTO SABITAYARLAR (ID, FIYATBASLIK, FIYATBASLIK1, FIYATBASLIK2, FIYATBASLIK3, FIYATBASLIK4, "
     "FIYATBASLIK5, FIYATGOS1, FIYATGOS2, FIYATGOS3, FIYATGOS4, FIYATGOS5) "
     "VALUES (1, 'Perakende', 'Toptan', '  Kartlı', NULL, '', 'Son', 'E', 'e', '1', 'H', NULL)",
     {"Perakende", "Toptan", "  Kartlı", "Fiyatı3", "Fiyatı4", "Son"},
     {true, true, true, true, false, false}},
    {"row with another ID is not read", "",
     "INSERT INTO SABITAYARLAR (ID, FIYATBASLIK, FIYATGOS1) VALUES (2, 'Başka', 'E')",
     {"Satış Fiyatı", "Fiyatı1", "Fiyatı2", "Fiyatı3", "Fiyatı4", "Fiyatı5"},
     {true, false, false, false, false, false}},
    {"keys win over the row",
     "fiyatbaslik0=  Etiket  \nfiyatbaslik2=   \nfiyatgoster3=E\nfiyatgoster0=H\nfiyatgoster4=0\nfiyatgoster5=X\n",
     "INSERT INTO SABITAYARLAR (ID, FIYATBASLIK, FIYATBASLIK2, FIYATGOS3, FIYATGOS4, FIYATGOS5) "
     "VALUES (1, 'Perakende', 'Kredi', 'H', 'E', 'E')",
     {"Etiket", "Fiyatı1", "Kredi", "Fiyatı3", "Fiyatı4", "Fiyatı5"},
     {false, false, false, true, false, false}},
    {"key codes e and 1 mean yes, h and Y no",
     "fiyatgoster1=e\nfiyatgoster2=1\nfiyatgoster3=h\nfiyatgoster4=Y\nfiyatgoster0=E\n", "",
     {"Satış Fiyatı", "Fiyatı1", "Fiyatı2", "Fiyatı3", "Fiyatı4", "Fiyatı5"},
     {true, true, true, false, false, false}},
    {"empty sales flag key means shown whatever the row", "fiyatgoster0=\n",
     "INSERT INTO SABITAYARLAR (ID) VALUES (1)",
     {"Satış Fiyatı", "Fiyatı1", "Fiyatı2", "Fiyatı3", "Fiyatı4", "Fiyatı5"},
     {true, false, false, false, false, false}},
    {"all twelve keys given",
     "fiyatbaslik0=A\nfiyatbaslik1=B\nfiyatbaslik2=C\nfiyatbaslik3=D\nfiyatbaslik4=E\nfiyatbaslik5=F\n"
     "fiyatgoster0=E\nfiyatgoster1=H\nfiyatgoster2=E\nfiyatgoster3=H\nfiyatgoster4=E\nfiyatgoster5=H\n",
     "INSERT INTO SABITAYARLAR (ID, FIYATBASLIK, FIYATGOS2) VALUES (1, 'Yok', 'H')",
     {"A", "B", "C", "D", "E", "F"},
     {true, false, true, false, true, false}},
};

class PriceHeadingsTest : public ::testing::TestWithParam<HeadingsCase> {};

} // namespace

TEST_P(PriceHeadingsTest, shouldMergeSettingsRowAndBuiltIns)
{
    const HeadingsCase& c = GetParam();
    TempStation station;
    station.writeSettings(QStringLiteral("[Sorvelin]\n") + QString::fromUtf8(c.settings));
    TempDatabase firm;
    // An empty string runs no statement, so no row is added and the captions must come from the
    // keys or the built-ins.
    if (*c.row != '\0')
        firm.execute(QString::fromUtf8(c.row));

    sorvelin::db::Connection connection;
    sorvelin::test::PointAtTestServer(connection, firm.path());
    TFiyatBasGos headings;
    // Not opened by hand: the query opens the connection itself.
    LoadPriceHeadings(headings, connection);
    // EXPECT rather than ASSERT lets the loop go through all six prices, and the index in the
    // message tells which one differs.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(headings.Baslik[i], QString::fromUtf8(c.captions[i])) << c.name << " caption " << i;
        EXPECT_EQ(headings.Goster[i], c.flags[i]) << c.name << " flag " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, PriceHeadingsTest, ::testing::ValuesIn(kCases));

TEST(PriceHeadingsFailureTest, shouldRunTheQueryEvenWhenEveryKeyIsGiven)
{
    TempStation station;
    station.writeSettings(QStringLiteral(
        "[Sorvelin]\nfiyatbaslik0=A\nfiyatbaslik1=B\nfiyatbaslik2=C\nfiyatbaslik3=D\nfiyatbaslik4=E\nfiyatbaslik5=F\n"
        "fiyatgoster0=E\nfiyatgoster1=H\nfiyatgoster2=E\nfiyatgoster3=H\nfiyatgoster4=E\nfiyatgoster5=H\n"));

    // No SABITAYARLAR table.
    TempDatabase bare(QStringLiteral("BOS.FDB"), QStringList{});
    sorvelin::db::Connection connection;
    sorvelin::test::PointAtTestServer(connection, bare.path());
    TFiyatBasGos headings;
    // All twelve keys are set, so the row could add nothing, yet the missing table must still
    // surface as an Error. Skipping the query when the keys suffice would break this.
    EXPECT_THROW(LoadPriceHeadings(headings, connection), sorvelin::Error);

    // Unreachable database.
    sorvelin::db::Connection nowhere;
    sorvelin::test::PointAtTestServer(nowhere, bare.folder() + QStringLiteral("/YOK.FDB"));
    EXPECT_THROW(LoadPriceHeadings(headings, nowhere), sorvelin::Error);
    // The load tries to open the connection itself, so a failed open must not leave it reporting
    // that it is connected.
    EXPECT_FALSE(nowhere.connected());
}

TEST(PriceHeadingsFailureTest, shouldFailForAMissingColumnAndChangeNothing)
{
    TempStation station;
    // The key gives price 0 a caption that needs no row. If the load stored captions as it found
    // them, Baslik[0] would already hold 'Perakende' when the query fails.
    station.writeSettings(QStringLiteral("[Sorvelin]\nfiyatbaslik0=Perakende\n"));
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"),
                      QStringList{QStringLiteral("CREATE TABLE SABITAYARLAR (ID INTEGER, FIYATBASLIK VARCHAR(20))")});
    sorvelin::db::Connection connection;
    sorvelin::test::PointAtTestServer(connection, firm.path());
    TFiyatBasGos headings;
    // A marker in an entry that a successful load would overwrite; it must still be there after
    // the throw.
    headings.Baslik[1] = QStringLiteral("önceki");
    EXPECT_THROW(LoadPriceHeadings(headings, connection), sorvelin::Error);
    // The missing FIYATBASLIK1 column fails the whole load: no half of the new headings stands.
    EXPECT_TRUE(headings.Baslik[0].isEmpty());
    EXPECT_EQ(headings.Baslik[1], QStringLiteral("önceki"));
}

// A mistyped campaign setting leaves the station without a discount, as without the key.
TEST(CampaignRowTest, shouldReadTheListPriceNamedByTheSetting)
{
    // Accepted rows are 1 to 5, and 0 means no campaign. A number outside that range (6, -2), text
    // that is no number and a key under another section all give 0. The case of the key and blanks
    // round the value do not matter: INDIRIMFIYATI= 3 gives 3.
    const struct {
        const char* settings;
        std::size_t row;
    } rows[] = {
        {"", 0},
        {"[Sorvelin]\n", 0},
        {"[Sorvelin]\nindirimfiyati=\n", 0},
        {"[Sorvelin]\nindirimfiyati=0\n", 0},
        {"[Sorvelin]\nindirimfiyati=1\n", 1},
        {"[Sorvelin]\nINDIRIMFIYATI= 3 \n", 3},
        {"[Sorvelin]\nindirimfiyati=5\n", 5},
        {"[Sorvelin]\nindirimfiyati=6\n", 0},
        {"[Sorvelin]\nindirimfiyati=-2\n", 0},
        {"[Sorvelin]\nindirimfiyati=Fiyatı2\n", 0},
        {"[Ekran]\nindirimfiyati=2\n", 0},
    };
    for (const auto& r : rows) {
        // A new station for each row, so that no setting from the row before can answer for this
        // one.
        TempStation station;
        station.writeSettings(QString::fromUtf8(r.settings));
        EXPECT_EQ(sorvelin::ReadPriceSettings().campaignRow, r.row) << r.settings;
    }
}
