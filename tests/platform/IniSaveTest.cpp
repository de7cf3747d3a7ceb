// SPDX-License-Identifier: MIT
// Saving several settings at once (all or nothing, whatever fails or crashes half-way) and reading
// only what is a settings file: a FIFO, a device, a folder or a huge file is refused without blocking.
#include "platform/AtomicFile.h"
#include "core/Error.h"
#include "platform/IniFile.h"
#include "platform/PlatformTestHelpers.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "uSabitTanim/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using sorvelin::SettingEntry;
using sorvelin::fs::ReplaceStep;
using sorvelin::fs::SetReplaceStepHook;
using sorvelin::test::CaseName;
using sorvelin::test::Cp1254;
using sorvelin::test::StepHook;
using sorvelin::test::TempStation;
using sorvelin::test::Utf16le;

namespace {

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The fifteen keys the settings dialog saves, in its order, each value tagged.
QList<SettingEntry> dialogSave(const QString& tag)
{
    const QString database = QStringLiteral("DatabaseName");
    const QString headings = QStringLiteral("Sorvelin");
    QList<SettingEntry> entries = {
        {database, QStringLiteral("datayolu"), QStringLiteral("/veri/") + tag},
        {database, QStringLiteral("veritabaniadi"), QStringLiteral("FIRMA_") + tag},
        {database, QStringLiteral("server"), QStringLiteral("sunucu-") + tag}};
    for (int i = 0; i < 6; ++i)
        entries.append({headings, QStringLiteral("fiyatbaslik%1").arg(i),
                        QStringLiteral("Fiyat %1 %2").arg(i).arg(tag)});
    for (int i = 0; i < 6; ++i)
        entries.append({headings, QStringLiteral("fiyatgoster%1").arg(i),
                        tag == u"eski" ? QStringLiteral("H") : QStringLiteral("E")});
    return entries;
}

// A settings file holding the dialog's keys with values of the tag, among keys set by hand.
QByteArray savedFile(const QString& tag)
{
    QString text = QStringLiteral("; istasyon\r\n[DatabaseName]\r\nusername=SYSDBA\r\npassword=gizli\r\n");
    QString headings;
    for (const SettingEntry& entry : dialogSave(tag)) {
        if (entry.section == u"DatabaseName")
            text += entry.key + u'=' + entry.value + QStringLiteral("\r\n");
        else
            headings += entry.key + u'=' + entry.value + QStringLiteral("\r\n");
    }
    return (text + QStringLiteral("\r\n[Sorvelin]\r\n") + headings +
            QStringLiteral("[OndalikHane]\r\nfiyathanesi=2\r\n"))
        .toUtf8();
}

// What the dialog's first save makes of a missing file.
QByteArray freshFile(const QString& tag)
{
    QString text = QStringLiteral("[DatabaseName]\r\n");
    bool headings = false;
    for (const SettingEntry& entry : dialogSave(tag)) {
        if (entry.section == u"Sorvelin" && !std::exchange(headings, true))
            text += QStringLiteral("[Sorvelin]\r\n");
        text += entry.key + u'=' + entry.value + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

// ---- several keys in one write ---------------------------------------------------------------------------

struct BatchCase {
    const char* name;
    std::optional<QByteArray> before; // no file when empty
    QList<SettingEntry> entries;
    QByteArray after;
};

void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniBatchWriteTest : public ::testing::TestWithParam<BatchCase> {
protected:
    QTemporaryDir dir_;
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
};

// One write of all the entries leaves exactly the bytes that one write per entry leaves, in every
// encoding: untouched lines byte for byte, new keys at the end of their section, new sections at the
// end, both in the order given.
TEST_P(IniBatchWriteTest, shouldLeaveWhatOneWritePerEntryWouldInOneReplace)
{
    const BatchCase& c = GetParam();
    const QString batch = dir_.filePath(QStringLiteral("toplu.ini"));
    const QString single = dir_.filePath(QStringLiteral("tek.ini"));
    if (c.before) {
        writeBytes(batch, *c.before);
        writeBytes(single, *c.before);
    }
    int replaces = 0;
    {
        const StepHook hook([&](ReplaceStep step) {
            replaces += step == ReplaceStep::Rename ? 1 : 0;
            return 0;
        });
        sorvelin::ini::WriteValues(batch, c.entries);
    }
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(readBytes(batch), c.after);

    for (const SettingEntry& entry : c.entries)
        sorvelin::ini::WriteValue(single, entry.section, entry.key, entry.value);
    EXPECT_EQ(readBytes(single), c.after);
    EXPECT_EQ(entriesOf(dir_.path()), (QStringList{QStringLiteral("tek.ini"), QStringLiteral("toplu.ini")}));
}

const QString kEdited =
    QStringLiteral("; istasyon\n[DatabaseName]\nserver=eski\nusername=SYSDBA\n\n"
                   "[Sorvelin]\n  FIYATBASLIK0 = Eski\n; elle\n\n[OndalikHane]\nfiyathanesi=2\n");
const QString kEditedAfter =
    QStringLiteral("; istasyon\n[DatabaseName]\nserver=yeni\nusername=SYSDBA\n"
                   "datayolu=/veri/şube\n\n[Sorvelin]\n  FIYATBASLIK0 =Satış Fiyatı\n"
                   "; elle\nfiyatgoster0=E\n\n[OndalikHane]\nfiyathanesi=2\n"
                   "[Ekran]\nkiosk=E\n");
const QList<SettingEntry> kEdits = {
    {QStringLiteral("DatabaseName"), QStringLiteral("datayolu"), QStringLiteral("/veri/şube")},
    {QStringLiteral("DatabaseName"), QStringLiteral("server"), QStringLiteral("yeni")},
    {QStringLiteral("sorvelin"), QStringLiteral("fiyatbaslik0"), QStringLiteral("Satış Fiyatı")},
    {QStringLiteral("Sorvelin"), QStringLiteral("fiyatgoster0"), QStringLiteral("E")},
    {QStringLiteral("Ekran"), QStringLiteral("kiosk"), QStringLiteral("E")}};

QString crlf(QString text)
{
    return text.replace(u'\n', QStringLiteral("\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniBatchWriteTest,
    ::testing::Values(
        BatchCase{"newFileUtf8CrlfSectionsInOrder", std::nullopt, dialogSave(QStringLiteral("ilk")),
                  freshFile(QStringLiteral("ilk"))},
        BatchCase{"utf8ExistingAndNewKeysAndSections", utf8(kEdited), kEdits, utf8(kEditedAfter)},
        BatchCase{"utf16leWithBom", Utf16le(crlf(kEdited)), kEdits, Utf16le(crlf(kEditedAfter))},
        BatchCase{
            "windows1254Fitting",
            Cp1254(QStringLiteral("[Sorvelin]\r\nfiyatbaslik0=Şube\r\n")),
            {{QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik0"), QStringLiteral("Satış Fiyatı")},
             {QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik1"), QStringLiteral("Kredi ığüşöçİĞ")}},
            Cp1254(QStringLiteral(
                "[Sorvelin]\r\nfiyatbaslik0=Satış Fiyatı\r\nfiyatbaslik1=Kredi ığüşöçİĞ\r\n"))},
        BatchCase{
            "windows1254TakingTheLiraSignTurnsUtf8",
            Cp1254(QStringLiteral("; Şube\r\n[Sorvelin]\r\nfiyatbaslik0=Satış\r\n")),
            {{QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik0"), QStringLiteral("İndirim")},
             {QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik1"), QStringLiteral("Fiyat ₺")}},
            utf8(QStringLiteral("; Şube\r\n[Sorvelin]\r\nfiyatbaslik0=İndirim\r\nfiyatbaslik1=Fiyat ₺\r\n"))},
        BatchCase{"newSectionsInTheirOrderAfterALastLineWithoutEnd",
                  QByteArray("[genel]\r\nx=1"),
                  {{QStringLiteral("B"), QStringLiteral("k"), QStringLiteral("1")},
                   {QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2")},
                   {QStringLiteral("B"), QStringLiteral("j"), QStringLiteral("3")}},
                  QByteArray("[genel]\r\nx=1\r\n[B]\r\nk=1\r\nj=3\r\n[A]\r\nk=2\r\n")}),
    CaseName());

// ---- all or nothing ------------------------------------------------------------------------------------

// Runs f on a thread of its own and waits for it for a bounded time, so a read that blocks fails the
// test instead of hanging the run; release() is then called to let it go.
template <typename F> auto promptly(F f, const std::function<void()>& release = {})
{
    auto result = std::async(std::launch::async, std::move(f));
    const bool inTime = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(inTime) << "blocked";
    if (!inTime && release)
        release();
    return result.get();
}

// A FIFO's reader waiting in open() is let go by a writer that comes and goes.
std::function<void()> releaseFifo(const QString& path)
{
    return [path] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    };
}

// What a path is now, without opening it (a FIFO must not be read): its type, mode and bytes.
QByteArray snapshot(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "absent";
    QByteArray shot = QByteArray::number(st.st_mode, 8);
    if (S_ISREG(st.st_mode))
        shot += ':' + readBytes(path);
    return shot;
}

struct RefusedWrite {
    const char* name;
    std::function<void(const QString& file)> make;
    QList<SettingEntry> entries;
    const char16_t* reason;
};

void PrintTo(const RefusedWrite& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedWriteTest : public ::testing::TestWithParam<RefusedWrite> {};

// A save that cannot be done whole is not done at all: the good entries before a bad one are not
// written either, and the reason is named after the file.
TEST_P(RefusedWriteTest, shouldWriteNothingAndNameTheFileAndTheReason)
{
    const RefusedWrite& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("dvayarlar.ini"));
    c.make(file);
    const QByteArray before = snapshot(file);

    const QString message = promptly(
        [&] {
            try {
                sorvelin::ini::WriteValues(file, c.entries);
            } catch (const sorvelin::Error& e) {
                return e.message();
            }
            return QStringLiteral("written");
        },
        releaseFifo(file));
    EXPECT_EQ(message.toStdString(), QStringLiteral("Ayar dosyasına yazılamadı: %1 (%2)")
                                         .arg(file, QString::fromUtf16(c.reason))
                                         .toStdString());
    EXPECT_EQ(snapshot(file), before);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("dvayarlar.ini")});
}

QList<SettingEntry> dialogSaveAnd(const SettingEntry& last)
{
    QList<SettingEntry> entries = dialogSave(QStringLiteral("yeni"));
    entries.append(last);
    return entries;
}

void oldFile(const QString& file)
{
    writeBytes(file, savedFile(QStringLiteral("eski")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWriteTest,
    ::testing::Values(
        RefusedWrite{"lineFeedInTheLastValue", oldFile,
                     dialogSaveAnd({QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik0"),
                                    QStringLiteral("a\nb")}),
                     u"değer satır sonu içeremez"},
        RefusedWrite{
            "carriageReturnInTheLastValue", oldFile,
            dialogSaveAnd({QStringLiteral("DatabaseName"), QStringLiteral("server"), QStringLiteral("a\rb")}),
            u"değer satır sonu içeremez"},
        RefusedWrite{"equalsSignInAKey", oldFile,
                     dialogSaveAnd({QStringLiteral("Sorvelin"), QStringLiteral("a=b"), QStringLiteral("1")}),
                     u"geçersiz anahtar adı: \"a=b\""},
        RefusedWrite{"bracketInASection", oldFile,
                     dialogSaveAnd({QStringLiteral("S]"), QStringLiteral("k"), QStringLiteral("1")}),
                     u"geçersiz bölüm adı: \"S]\""},
        RefusedWrite{"readOnlyFile",
                     [](const QString& file) {
                         oldFile(file);
                         ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
                     },
                     dialogSave(QStringLiteral("yeni")), u"dosya salt okunur"},
        RefusedWrite{
            "fifoInPlaceOfTheFile",
            [](const QString& file) { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); },
            dialogSave(QStringLiteral("yeni")), u"düzenli bir dosya değil"},
        RefusedWrite{"resultOverOneMiB",
                     [](const QString& file) {
                         writeBytes(file, "[Sorvelin]\r\n;" +
                                              QByteArray(sorvelin::ini::kMaxFileSize - 100, 'x') + "\r\n");
                     },
                     {{QStringLiteral("Sorvelin"), QStringLiteral("not"), QString(200, u'y')}},
                     u"1 MiB'tan büyük"}),
    CaseName());

// The dialog's save failing at each of its first fifteen write steps (a full disk, an I/O error):
// wherever it fails, the file holds all the old keys or all the new ones, and no temporary file stays.
TEST(SettingsSaveTest, shouldLeaveAllOldOrAllNewWhenTheSaveFailsAtAnyOfFifteenWrites)
{
    TempStation station;
    const QByteArray before = savedFile(QStringLiteral("eski"));
    const QByteArray after = savedFile(QStringLiteral("yeni"));
    int failed = 0;
    for (int position = 1; position <= 15; ++position) {
        SCOPED_TRACE(position);
        writeBytes(station.settingsFile(), before);
        int step = 0;
        bool threw = false;
        {
            const StepHook hook([&](ReplaceStep) { return ++step == position ? EIO : 0; });
            try {
                sorvelin::WriteSettings(kSettingsBaseName, dialogSave(QStringLiteral("yeni")));
            } catch (const sorvelin::Error& e) {
                threw = true;
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ayar dosyasına yazılamadı: ") +
                                                   SettingsPath(kSettingsBaseName)))
                    << e.what();
            }
        }
        EXPECT_EQ(readBytes(station.settingsFile()).toStdString(), (threw ? before : after).toStdString());
        EXPECT_EQ(entriesOf(station.folder()), QStringList{QStringLiteral("dvayarlar.ini")});
        failed += threw ? 1 : 0;
    }
    // Each step of the one replace failed once; past them the save had nothing left to fail.
    EXPECT_EQ(failed, static_cast<int>(ReplaceStep::Rename) + 1);
}

// Where a save writes: the settings file beside the executable, or the file its link leads to, as in
// the package (/opt/sorvelin/dvayarlar.ini -> /var/lib/sorvelin/dvayarlar.ini), perhaps over two links.
struct SaveLayout {
    const char* name;
    int links; // 0: a plain file; 1: an absolute link; 2: that link to a relative one
};

void PrintTo(const SaveLayout& layout, std::ostream* os)
{
    *os << layout.name;
}

class CrashCleanUpTest : public ::testing::TestWithParam<SaveLayout> {
protected:
    TempStation station_;
    QTemporaryDir lib_;

    // Makes the layout and gives the file that saves replace.
    QString written()
    {
        EXPECT_TRUE(lib_.isValid());
        switch (GetParam().links) {
        case 1:
            EXPECT_EQ(::symlink(QFile::encodeName(lib_.filePath(QStringLiteral("dvayarlar.ini"))).constData(),
                                QFile::encodeName(station_.settingsFile()).constData()),
                      0);
            return lib_.filePath(QStringLiteral("dvayarlar.ini"));
        case 2:
            EXPECT_TRUE(QDir(lib_.path()).mkdir(QStringLiteral("gercek")));
            EXPECT_EQ(::symlink(QFile::encodeName(lib_.filePath(QStringLiteral("ara.ini"))).constData(),
                                QFile::encodeName(station_.settingsFile()).constData()),
                      0);
            EXPECT_EQ(::symlink("gercek/dvayarlar.ini", QFile::encodeName(lib_.filePath(QStringLiteral("ara.ini")))),
                      0);
            return lib_.filePath(QStringLiteral("gercek/dvayarlar.ini"));
        default:
            return station_.settingsFile();
        }
    }
};

// The station killed at each step of a save: the file is still the old one, and the temporary file
// the crash left beside the file written (it holds the password) is gone after the next start's
// clean-up, whatever links led there.
TEST_P(CrashCleanUpTest, shouldKeepTheOldFileWhenKilledAtAnyStepAndCleanUpAtTheNextStart)
{
    const QString file = written();
    const QString folder = QFileInfo(file).path();
    const QByteArray before = savedFile(QStringLiteral("eski"));
    writeBytes(file, before);
    const QStringList stationEntries = entriesOf(station_.folder());
    const QStringList folderEntries = entriesOf(folder);
    for (const ReplaceStep crashAt : {ReplaceStep::Create, ReplaceStep::Write, ReplaceStep::Sync,
                                      ReplaceStep::Close, ReplaceStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(crashAt));
        writeBytes(file, before);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SetReplaceStepHook([crashAt](ReplaceStep step) {
                if (step == crashAt)
                    ::_exit(42);
                return 0;
            });
            try {
                sorvelin::WriteSettings(kSettingsBaseName, dialogSave(QStringLiteral("yeni")));
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
        EXPECT_EQ(readBytes(file).toStdString(), before.toStdString());
        // Killed before the temporary file exists, nothing is left; after, the file is, beside the target.
        const QStringList left = entriesOf(folder);
        EXPECT_EQ(left.size(), folderEntries.size() + (crashAt == ReplaceStep::Create ? 0 : 1)) << left.join(u' ').toStdString();
        if (crashAt != ReplaceStep::Create) {
            const QString temporary = *std::find_if(left.begin(), left.end(), [](const QString& name) {
                return name.endsWith(QStringLiteral(".tmp"));
            });
            EXPECT_TRUE(readBytes(QDir(folder).filePath(temporary)).contains("password=gizli") ||
                        crashAt == ReplaceStep::Write);
        }

        sorvelin::RemoveStaleSettingsTemporaries();
        EXPECT_EQ(entriesOf(folder), folderEntries);
        EXPECT_EQ(entriesOf(station_.folder()), stationEntries);
        EXPECT_EQ(readBytes(file).toStdString(), before.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CrashCleanUpTest,
                         ::testing::Values(SaveLayout{"plainFile", 0}, SaveLayout{"throughALink", 1},
                                           SaveLayout{"throughTwoLinks", 2}),
                         [](const auto& named) { return std::string(named.param.name); });

// ---- who may read a settings file ------------------------------------------------------------------------

namespace {

struct ModeCase {
    const char* name;
    bool stationGroupsFolder; // the folder written into belongs to the station's group
    bool throughALink;        // the package's link, into that folder
    std::optional<mode_t> existing; // the file is there with this mode; none: the dialog creates it
    mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Sets the umask for the life of the object.
struct Umask {
    mode_t saved;
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;
};

QString groupNameOf(const QString& folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    const struct group* entry = ::getgrgid(st.st_gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString();
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

class SettingsModeTest : public ::testing::TestWithParam<ModeCase> {
protected:
    void TearDown() override { sorvelin::OverrideStationGroup(QString()); }
};

} // namespace

// At umask 022 a file the dialog creates is private (0600), or 0660 in the station group's folder so
// that every member may save; it may hold the password and the PIN hash. A file that is there keeps
// its mode.
TEST_P(SettingsModeTest, shouldCreateTheFileForItsOwnerOrTheStationsGroupOnly)
{
    const ModeCase& c = GetParam();
    TempStation station;
    QTemporaryDir lib;
    ASSERT_TRUE(lib.isValid());
    QString file = station.settingsFile();
    if (c.throughALink) {
        file = lib.filePath(QStringLiteral("dvayarlar.ini"));
        ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(station.settingsFile()).constData()),
                  0);
    }
    const QString folder = QFileInfo(file).path();
    const QString group = groupNameOf(folder);
    ASSERT_FALSE(group.isEmpty());
    sorvelin::OverrideStationGroup(c.stationGroupsFolder ? group : QStringLiteral("sorvelin-olmayan-grup"));
    if (c.existing) {
        writeBytes(file, savedFile(QStringLiteral("eski")));
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), *c.existing), 0);
    }
    const Umask umask(022);
    sorvelin::WriteSettings(kSettingsBaseName, dialogSave(QStringLiteral("yeni")));
    EXPECT_EQ(modeOf(file), c.expected) << std::oct << modeOf(file);
    if (c.throughALink) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(station.settingsFile()).constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SettingsModeTest,
    ::testing::Values(ModeCase{"newFile", false, false, std::nullopt, 0600},
                      ModeCase{"newFileInTheStationGroupsFolder", true, false, std::nullopt, 0660},
                      ModeCase{"newFileThroughThePackagesLink", true, true, std::nullopt, 0660},
                      ModeCase{"newFileThroughALinkElsewhere", false, true, std::nullopt, 0600},
                      ModeCase{"existingFileKeepsItsMode", false, false, mode_t{0644}, 0644},
                      ModeCase{"existingGroupFileKeepsItsMode", true, false, mode_t{0640}, 0640}),
    [](const auto& named) { return std::string(named.param.name); });

using sorvelin::test::LogCapture;

// A file every user may read is named in one journal warning when it holds the database password,
// however many keys the start reads; a private file, or one without a password, gives none.
TEST(SettingsModeWarningTest, shouldWarnOnceAboutAPasswordEveryoneMayRead)
{
    const struct {
        const char* what;
        mode_t mode;
        const char* text;
        int warnings;
    } cases[] = {
        {"world-readable with a password", 0644, "[DatabaseName]\nserver=s\npassword=gizli\n", 1},
        {"world-readable, password blank", 0644, "[DatabaseName]\nserver=s\npassword= \n", 0},
        {"world-readable, no password", 0604, "[DatabaseName]\nserver=s\n", 0},
        {"group-readable with a password", 0640, "[DatabaseName]\nserver=s\npassword=gizli\n", 0},
        {"owner only with a password", 0600, "[DatabaseName]\nserver=s\npassword=gizli\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempStation station;
        writeBytes(station.settingsFile(), c.text);
        ASSERT_EQ(::chmod(QFile::encodeName(station.settingsFile()).constData(), c.mode), 0);
        const LogCapture warnings(QtWarningMsg);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(ReadSetting(kSettingsBaseName, QStringLiteral("DatabaseName"), QStringLiteral("server")),
                      QStringLiteral("s"));
            (void)ReadSetting(kSettingsBaseName, QStringLiteral("Ekran"), QStringLiteral("tamekran"));
        }
        const QStringList lines = warnings.lines();
        ASSERT_EQ(lines.size(), c.warnings) << warnings.text().toStdString();
        if (c.warnings > 0) {
            EXPECT_TRUE(lines.first().contains(station.settingsFile())) << lines.first().toStdString();
            EXPECT_FALSE(lines.first().contains(QStringLiteral("gizli")));
        }
    }
}

// ---- reading only a settings file ------------------------------------------------------------------------

struct RefusedRead {
    const char* name;
    std::function<void(const QString& file)> make;
    const char16_t* reason; // empty: the system's own text
    bool rootReadsIt = false;
};

void PrintTo(const RefusedRead& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedReadTest : public ::testing::TestWithParam<RefusedRead> {};

// None of these reads as an empty file (which would look like a station with no data folder set): the
// settings reader says what is wrong, at once, and the lenient reader gives the empty text.
TEST_P(RefusedReadTest, shouldRefuseAtOnceNamingTheFileAndWhy)
{
    const RefusedRead& c = GetParam();
    if (c.rootReadsIt && ::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    TempStation station;
    c.make(station.settingsFile());

    const QString message = promptly(
        [] {
            try {
                ReadSetting(kSettingsBaseName, sorvelin::kDatabaseSection, QStringLiteral("datayolu"));
            } catch (const sorvelin::Error& e) {
                return e.message();
            }
            return QStringLiteral("read");
        },
        releaseFifo(station.settingsFile()));
    const QString prefix =
        QStringLiteral("Ayar dosyası okunamadı: %1 (").arg(SettingsPath(kSettingsBaseName));
    if (*c.reason != 0)
        EXPECT_EQ(message.toStdString(), (prefix + QString::fromUtf16(c.reason) + u')').toStdString());
    else
        EXPECT_TRUE(message.startsWith(prefix) && message.endsWith(u')')) << message.toStdString();

    const QString lenient = promptly(
        [&] {
            return sorvelin::ini::ReadValue(station.settingsFile(), sorvelin::kDatabaseSection,
                                            QStringLiteral("datayolu"));
        },
        releaseFifo(station.settingsFile()));
    EXPECT_EQ(lenient, QString());
}

QByteArray paddedTo(qint64 size)
{
    QByteArray bytes = "[DatabaseName]\r\ndatayolu=/veri\r\n;";
    return bytes + QByteArray(size - bytes.size(), 'x');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedReadTest,
    ::testing::Values(RefusedRead{"fifo",
                                  [](const QString& file) {
                                      ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
                                  },
                                  u"düzenli bir dosya değil"},
                      RefusedRead{"linkToDevZero",
                                  [](const QString& file) {
                                      ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(file).constData()),
                                                0);
                                  },
                                  u"düzenli bir dosya değil"},
                      RefusedRead{"folder", [](const QString& file) { ASSERT_TRUE(QDir().mkdir(file)); },
                                  u"düzenli bir dosya değil"},
                      RefusedRead{"oneMiBAndOneByte",
                                  [](const QString& file) {
                                      writeBytes(file, paddedTo(sorvelin::ini::kMaxFileSize + 1));
                                  },
                                  u"1 MiB'tan büyük"},
                      RefusedRead{"unreadable",
                                  [](const QString& file) {
                                      writeBytes(file, paddedTo(100));
                                      ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
                                  },
                                  u"", true}),
    CaseName());

struct AcceptedRead {
    const char* name;
    std::function<void(const QString& folder)> make; // in the station's folder
    const char16_t* value;
};

void PrintTo(const AcceptedRead& c, std::ostream* os)
{
    *os << c.name;
}

class AcceptedReadTest : public ::testing::TestWithParam<AcceptedRead> {};

TEST_P(AcceptedReadTest, shouldReadTheValueOrEmptyWithoutComplaint)
{
    TempStation station;
    GetParam().make(station.folder());
    EXPECT_EQ(ReadSetting(kSettingsBaseName, sorvelin::kDatabaseSection, QStringLiteral("datayolu")),
              QString::fromUtf16(GetParam().value));
}

void link(const QString& folder, const char* target, const char* name)
{
    ASSERT_EQ(::symlink(target, QFile::encodeName(folder + QString::fromLatin1(name)).constData()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedReadTest,
    ::testing::Values(AcceptedRead{"regularFileThroughTwoRelativeLinks",
                                   [](const QString& folder) {
                                       ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("gercek")));
                                       writeBytes(folder + QStringLiteral("gercek/ayar.ini"), paddedTo(100));
                                       link(folder, "gercek/ayar.ini", "ara.ini");
                                       link(folder, "ara.ini", "dvayarlar.ini");
                                   },
                                   u"/veri"},
                      AcceptedRead{"exactlyOneMiB",
                                   [](const QString& folder) {
                                       writeBytes(folder + QStringLiteral("dvayarlar.ini"),
                                                  paddedTo(sorvelin::ini::kMaxFileSize));
                                   },
                                   u"/veri"},
                      AcceptedRead{"missingFile", [](const QString&) {}, u""},
                      AcceptedRead{"linkToNothing",
                                   [](const QString& folder) { link(folder, "yok.ini", "dvayarlar.ini"); },
                                   u""}),
    CaseName());

} // namespace
