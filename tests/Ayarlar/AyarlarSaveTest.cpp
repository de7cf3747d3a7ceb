// SPDX-License-Identifier: MIT
// The settings dialog's save when the file cannot be replaced: the file stays exactly as it was, the
// dialog stays open with what was typed, and the next save, once the fault is gone, writes all of it.
#include "Ayarlar/Ayarlar.h"
#include "Ayarlar/AyarlarTestHelpers.h"
#include "support/FakeShop.h"
#include "platform/AtomicFile.h"
#include "support/CaseName.h"
#include "support/ModalDialog.h"
#include "support/TestSupport.h"
#include "uSabitTanim/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>

using sorvelin::ShowSettingsDialog;
using sorvelin::fs::ReplaceStep;
using sorvelin::fs::SetReplaceStepHook;
using sorvelin::test::CaseName;
using sorvelin::test::MessageRecorder;
using sorvelin::test::FakeShop;
using sorvelin::test::TempStation;

using sorvelin::test::kCaptionEdits;
using sorvelin::test::kShowBoxes;
using sorvelin::test::OpenSettingsDialog;
using sorvelin::test::ReplaceText;
using sorvelin::test::widget;

namespace {

using Values = std::map<QString, QString>;

// A failure the save meets, and how it is lifted again.
struct SaveFault {
    const char* name;
    std::optional<ReplaceStep> failingStep; // with error; none: the file is made read-only
    int error = 0;
};

void PrintTo(const SaveFault& fault, std::ostream* os)
{
    *os << fault.name;
}

class FailedSaveTest : public ::testing::TestWithParam<SaveFault> {
protected:
    MessageRecorder messages;
    TempStation station;
    QTemporaryDir firm; // the data folder: the dialog lists it, nothing opens it
    FakeShop shop;

    void TearDown() override { SetReplaceStepHook({}); }

    // The fifteen keys the dialog saves among keys set by hand, which it must leave alone.
    QString settingsText(const Values& values) const
    {
        QString text = QStringLiteral("; Sorvelin istasyonu\n[DatabaseName]\nserver=%1\ndatayolu=%2\n"
                                      "veritabaniadi=%3\nusername=%4\npassword=%5\nport=%6\n\n[Sorvelin]\n")
                           .arg(values.at(QStringLiteral("server")), values.at(QStringLiteral("datayolu")),
                                values.at(QStringLiteral("veritabaniadi")), QStringLiteral("SYSDBA"),
                                QStringLiteral("gizli-Parola-512"))
                           .arg(FakeShop::kNoServerPort);
        for (int i = 0; i < 6; ++i)
            text += QStringLiteral("fiyatbaslik%1=%2\n")
                        .arg(i)
                        .arg(values.at(QStringLiteral("fiyatbaslik%1").arg(i)));
        for (int i = 0; i < 6; ++i)
            text += QStringLiteral("fiyatgoster%1=%2\n")
                        .arg(i)
                        .arg(values.at(QStringLiteral("fiyatgoster%1").arg(i)));
        return text + QStringLiteral("; elle eklenen\n\n[OndalikHane]\nfiyathanesi=2\n");
    }

    Values oldValues() const
    {
        Values v = {{QStringLiteral("server"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("datayolu"), firm.path()},
                    {QStringLiteral("veritabaniadi"), QStringLiteral("FIRMA1")}};
        for (int i = 0; i < 6; ++i) {
            v[QStringLiteral("fiyatbaslik%1").arg(i)] = QStringLiteral("Eski %1").arg(i);
            v[QStringLiteral("fiyatgoster%1").arg(i)] =
                i % 2 == 0 ? QStringLiteral("E") : QStringLiteral("H");
        }
        return v;
    }

    // Every one of the fifteen changed: a save that wrote some of them would show.
    static Values newValues()
    {
        Values v = {{QStringLiteral("server"), QStringLiteral("yeni-sunucu")},
                    {QStringLiteral("datayolu"), QStringLiteral("/yeni/klasör")},
                    {QStringLiteral("veritabaniadi"), QStringLiteral("YEDEK")}};
        for (int i = 0; i < 6; ++i) {
            v[QStringLiteral("fiyatbaslik%1").arg(i)] = QStringLiteral("Peşin %1").arg(i);
            v[QStringLiteral("fiyatgoster%1").arg(i)] =
                i % 2 == 0 ? QStringLiteral("H") : QStringLiteral("E");
        }
        return v;
    }

    static void typeNewValues(TfrAyarlar& dialog)
    {
        const Values v = newValues();
        ReplaceText(widget<QLineEdit>(dialog, "Ed_Server"), v.at(QStringLiteral("server")));
        ReplaceText(widget<QLineEdit>(dialog, "Ed_VeritabaniKlasoru"), v.at(QStringLiteral("datayolu")));
        ReplaceText(widget<QComboBox>(dialog, "Ed_VeritabaniAdi"), v.at(QStringLiteral("veritabaniadi")));
        for (int i = 0; i < 6; ++i) {
            ReplaceText(widget<QLineEdit>(dialog, kCaptionEdits[i]),
                        v.at(QStringLiteral("fiyatbaslik%1").arg(i)));
            QTest::mouseClick(widget<QCheckBox>(dialog, kShowBoxes[i]), Qt::LeftButton);
        }
    }
};

TEST_P(FailedSaveTest, shouldLeaveTheFileAsItWasAndStayOpenThenSaveAllOnceTheFaultIsGone)
{
    const SaveFault& fault = GetParam();
    station.writeSettings(settingsText(oldValues()));
    QFile file(station.settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = file.readAll();
    file.close();
    const QStringList onlyTheFile = {QStringLiteral("dvayarlar.ini")};
    auto folderEntries = [&] {
        return QDir(station.folder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };

    int replaces = 0;
    const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
        ASSERT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
        typeNewValues(dialog);
        if (fault.failingStep)
            SetReplaceStepHook(
                [&](ReplaceStep step) { return step == *fault.failingStep ? fault.error : 0; });
        else
            ASSERT_TRUE(QFile::setPermissions(station.settingsFile(), QFile::ReadOwner | QFile::ReadGroup));
        QTest::mouseClick(widget<QPushButton>(dialog, "cxButton2"), Qt::LeftButton);

        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown.first().startsWith(QStringLiteral("Ayar dosyasına yazılamadı: ") +
                                                      SettingsPath(kSettingsBaseName)))
            << messages.shown.first().toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.modalResultCode(), 2);
        QFile now(station.settingsFile());
        EXPECT_TRUE(now.open(QIODevice::ReadOnly) && now.readAll() == oldBytes);
        EXPECT_EQ(folderEntries(), onlyTheFile);
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_Server")->text(), QStringLiteral("yeni-sunucu"));

        // The fault gone, the same dialog saves everything that was typed, in one replace.
        ASSERT_TRUE(QFile::setPermissions(station.settingsFile(), QFile::ReadOwner | QFile::WriteOwner));
        SetReplaceStepHook([&](ReplaceStep step) {
            replaces += step == ReplaceStep::Rename ? 1 : 0;
            return 0;
        });
        QTest::mouseClick(widget<QPushButton>(dialog, "cxButton2"), Qt::LeftButton);
        SetReplaceStepHook({});
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(messages.shown.size(), 1) << messages.shown.join(u'\n').toStdString();
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(station.readSettings(), settingsText(newValues()));
    EXPECT_EQ(folderEntries(), onlyTheFile);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedSaveTest,
                         ::testing::Values(SaveFault{"readOnlyFile", std::nullopt},
                                           SaveFault{"noRoomForTheTemporaryFile", ReplaceStep::Create,
                                                     EDQUOT},
                                           SaveFault{"diskFullWhileWriting", ReplaceStep::Write, ENOSPC},
                                           SaveFault{"ioErrorAtSync", ReplaceStep::Sync, EIO},
                                           SaveFault{"ioErrorAtClose", ReplaceStep::Close, EIO},
                                           SaveFault{"renameRefused", ReplaceStep::Rename, EACCES}),
                         CaseName());

} // namespace
