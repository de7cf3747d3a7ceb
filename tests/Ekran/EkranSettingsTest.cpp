// SPDX-License-Identifier: MIT
#include "Ekran/EkranSettings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using sorvelin::ekran::CampaignFolderPath;
using sorvelin::ekran::EkranSettings;
using sorvelin::ekran::ReadEkranSettings;
using sorvelin::test::TempStation;

namespace {

// The settings file with [Ekran] holding the given lines; a null line leaves the key out.
EkranSettings readWith(const TempStation& station, const QString& lines)
{
    station.writeSettings(QStringLiteral("[DatabaseName]\ndatayolu=x\n[Ekran]\n") + lines);
    return ReadEkranSettings();
}

TEST(EkranSettingsTest, shouldLeaveEverythingOffWithoutTheSection)
{
    TempStation station;
    station.writeSettings(QStringLiteral("[DatabaseName]\ndatayolu=x\n"));
    EXPECT_EQ(ReadEkranSettings(), EkranSettings{});
    EXPECT_FALSE(EkranSettings{}.tamEkran);
    EXPECT_FALSE(EkranSettings{}.bulunamadi);
    EXPECT_TRUE(EkranSettings{}.resimKlasoru.isEmpty());
    EXPECT_EQ(EkranSettings{}.resimSuresi, 8);
}

struct FlagCase {
    const char16_t* line; // nullptr: the key is absent
    bool expected;
};

class EkranFlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(EkranFlagTest, shouldReadEachFlagAsAYesNoCodeThatDefaultsToNo)
{
    TempStation station;
    const FlagCase& c = GetParam();
    const QString value = c.line ? QString::fromUtf16(c.line) : QString();
    for (const QString& key : {QStringLiteral("tamekran"), QStringLiteral("bulunamadi")}) {
        SCOPED_TRACE(key.toStdString());
        const EkranSettings s = readWith(station, c.line ? key + u'=' + value + u'\n' : QString());
        EXPECT_EQ(key == u"tamekran" ? s.tamEkran : s.bulunamadi, c.expected);
        // One flag never switches the other.
        EXPECT_FALSE(key == u"tamekran" ? s.bulunamadi : s.tamEkran);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, EkranFlagTest,
                         ::testing::Values(FlagCase{nullptr, false}, FlagCase{u"", false},
                                           FlagCase{u"E", true}, FlagCase{u"e", true}, FlagCase{u"1", true},
                                           FlagCase{u"H", false}, FlagCase{u"x", false},
                                           FlagCase{u"\"E\"", true}, FlagCase{u"Evet", false}));

struct SecondsCase {
    const char16_t* line; // nullptr: the key is absent
    int expected;
};

class PictureSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(PictureSecondsTest, shouldAcceptTwoToSixHundredSecondsAndOtherwiseTakeEight)
{
    TempStation station;
    const SecondsCase& c = GetParam();
    const QString lines =
        c.line ? QStringLiteral("resimsuresi=") + QString::fromUtf16(c.line) + u'\n' : QString();
    EXPECT_EQ(readWith(station, lines).resimSuresi, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PictureSecondsTest,
    ::testing::Values(SecondsCase{nullptr, 8}, SecondsCase{u"", 8}, SecondsCase{u"1", 8},
                      SecondsCase{u"2", 2}, SecondsCase{u"600", 600}, SecondsCase{u"601", 8},
                      SecondsCase{u"abc", 8},
                      SecondsCase{u"\" 10 \"", 10}, // quoted, so the blanks reach the reader
                      SecondsCase{u"0", 8}, SecondsCase{u"-5", 8}, SecondsCase{u"10s", 8},
                      SecondsCase{u"2.5", 8}, SecondsCase{u"99999999999999999999", 8}));

TEST(EkranSettingsTest, shouldTakeARelativePictureFolderFromTheStationFolder)
{
    TempStation station;
    const struct {
        QString written;
        QString folder;
        QString path;
    } cases[] = {
        {QString(), QString(), QString()},
        {QStringLiteral("/srv/kampanya"), QStringLiteral("/srv/kampanya"), QStringLiteral("/srv/kampanya")},
        {QStringLiteral("\"/srv/yaz kampanyası/\""), QStringLiteral("/srv/yaz kampanyası/"),
         QStringLiteral("/srv/yaz kampanyası")},
        {QStringLiteral("resimler"), QStringLiteral("resimler"),
         station.folder() + QStringLiteral("resimler")},
        {QStringLiteral("./resimler/../afis"), QStringLiteral("./resimler/../afis"),
         station.folder() + QStringLiteral("afis")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const EkranSettings s = readWith(station, QStringLiteral("resimklasoru=") + c.written + u'\n');
        EXPECT_EQ(s.resimKlasoru, c.folder);
        EXPECT_EQ(CampaignFolderPath(s), c.path);
    }
}

TEST(EkranSettingsTest, shouldReadAllKeysTogetherWhateverTheirCase)
{
    TempStation station;
    const EkranSettings s =
        readWith(station, QStringLiteral("TamEkran=E\nResimKlasoru=/srv/k\nRESIMSURESI=15\nbulunamadi=1\n"));
    EXPECT_EQ(s, (EkranSettings{true, QStringLiteral("/srv/k"), 15, true}));
}

} // namespace
