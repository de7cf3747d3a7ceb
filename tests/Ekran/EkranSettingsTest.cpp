// SPDX-License-Identifier: MIT
#include "Ekran/EkranSettings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using sorvelin::ekran::CampaignFolderPath;
using sorvelin::ekran::EkranSettings;
using sorvelin::ekran::ParsePictureSeconds;
using sorvelin::ekran::ReadEkranSettings;
using sorvelin::test::SettingsText;
using sorvelin::test::TempStation;

namespace {

const SettingsText kDatabaseOnly = SettingsText().db(QStringLiteral("datayolu"), QStringLiteral("x"));

// The settings file with [Ekran] holding the given lines; a null line leaves the key out.
EkranSettings readWith(const TempStation& station, const QString& lines)
{
    station.writeSettings(kDatabaseOnly.text() + QStringLiteral("[Ekran]\n") + lines);
    return ReadEkranSettings();
}

TEST(EkranSettingsTest, shouldLeaveEverythingOffWithoutTheSection)
{
    TempStation station;
    station.writeSettings(kDatabaseOnly);
    // As the README has it: no kiosk, the built-in picture for 8 seconds, nothing said when not found.
    EXPECT_EQ(ReadEkranSettings(), (EkranSettings{false, QString(), 8, false}));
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

// The rule the reader and the settings page share: the reader falls back to 8 where the page refuses.
struct SecondsCase {
    const char16_t* text;
    std::optional<int> expected;
};

void PrintTo(const SecondsCase& c, std::ostream* os)
{
    *os << '"' << QString::fromUtf16(c.text).toStdString() << '"';
}

class PictureSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(PictureSecondsTest, shouldAcceptOnlyWholeSecondsFromTwoToSixHundred)
{
    EXPECT_EQ(ParsePictureSeconds(QString::fromUtf16(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PictureSecondsTest,
    ::testing::Values(SecondsCase{u"", std::nullopt}, SecondsCase{u"1", std::nullopt}, SecondsCase{u"2", 2},
                      SecondsCase{u"600", 600}, SecondsCase{u"601", std::nullopt},
                      SecondsCase{u"abc", std::nullopt}, SecondsCase{u" 10 ", 10}, SecondsCase{u"\t30\r", 30},
                      SecondsCase{u"0", std::nullopt}, SecondsCase{u"-5", std::nullopt},
                      SecondsCase{u"10s", std::nullopt}, SecondsCase{u"2.5", std::nullopt},
                      SecondsCase{u"0x10", std::nullopt},
                      SecondsCase{u"99999999999999999999", std::nullopt}));

TEST(EkranSettingsTest, shouldReadAPictureTimeItCannotUseAsEightSeconds)
{
    TempStation station;
    const struct {
        QString lines;
        int seconds;
    } cases[] = {
        {QString(), 8},
        {QStringLiteral("resimsuresi=\n"), 8},
        {QStringLiteral("resimsuresi=601\n"), 8},
        {QStringLiteral("resimsuresi=\" 10 \"\n"), 10}, // quoted, so the blanks reach the rule
        {QStringLiteral("resimsuresi=45\n"), 45},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readWith(station, c.lines).resimSuresi, c.seconds) << c.lines.toStdString();
}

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
