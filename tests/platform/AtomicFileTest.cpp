// SPDX-License-Identifier: MIT
// The atomic replace: what its temporary file looks like while it exists, that a failure at any step
// leaves the target as it was, and which leftovers of a crash the start-up clean-up removes.
#include "platform/AtomicFile.h"
#include "platform/PlatformTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using sorvelin::fs::RemoveStaleTemporaries;
using sorvelin::fs::ReplaceStep;
using sorvelin::fs::SetReplaceStepHook;
using sorvelin::test::StepHook;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;

    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QByteArray target() const { return QFile::encodeName(dir_.filePath(QStringLiteral("dvayarlar.ini"))); }

    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    QByteArray contents(const QString& name) const
    {
        QFile file(dir_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList entries(const QString& folder = {}) const
    {
        return QDir(folder.isEmpty() ? dir_.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// A process id no running process can have.
pid_t goneProcess()
{
    QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
    const long long max = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    return max > 0 && max < INT_MAX ? static_cast<pid_t>(max + 1) : INT_MAX;
}

QString temporaryName(const QString& file, pid_t pid, const char* random)
{
    return QStringLiteral(".%1.sorvelin-%2-%3.tmp").arg(file).arg(pid).arg(QLatin1String(random));
}

// The temporary file is written while only its owner can read it, beside the target, under a name
// the clean-up knows; only then does it take the mode the target will have.
TEST_F(AtomicFileTest, shouldWriteTheTemporaryFile0600BesideTheTargetUnderOurName)
{
    struct Case {
        const char* what;
        bool existing;
        mode_t finalMode;
    };
    const Case cases[] = {{"new file, 0644 less umask 022", false, 0644},
                          {"existing file kept at 0640", true, 0640}};
    const mode_t savedUmask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir_.filePath(QStringLiteral("dvayarlar.ini")));
        struct stat old {};
        if (c.existing) {
            put(QStringLiteral("dvayarlar.ini"), "eski");
            ASSERT_EQ(::chmod(target().constData(), c.finalMode), 0);
            ASSERT_EQ(::stat(target().constData(), &old), 0);
        }
        QStringList seen;
        mode_t modeWhileWriting = 0;
        {
            StepHook hook([&](ReplaceStep step) {
                if (step == ReplaceStep::Write) {
                    seen = entries();
                    seen.removeAll(QStringLiteral("dvayarlar.ini"));
                    struct stat st {};
                    if (seen.size() == 1 && ::lstat(QFile::encodeName(dir_.filePath(seen[0])), &st) == 0)
                        modeWhileWriting = st.st_mode & 07777;
                }
                return 0;
            });
            ASSERT_EQ(sorvelin::fs::ReplaceFile(target(), "yeni", 0644, c.existing ? &old : nullptr), 0);
        }
        ASSERT_EQ(seen.size(), 1) << seen.join(u' ').toStdString();
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral("^\\.dvayarlar\\.ini\\.sorvelin-%1-[0-9a-z]+\\.tmp$").arg(::getpid()))
                        .match(seen[0])
                        .hasMatch())
            << seen[0].toStdString();
        EXPECT_EQ(modeWhileWriting, 0600u);
        struct stat st {};
        ASSERT_EQ(::stat(target().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.finalMode);
        EXPECT_EQ(contents(QStringLiteral("dvayarlar.ini")), QByteArray("yeni"));
        EXPECT_EQ(entries(), QStringList{QStringLiteral("dvayarlar.ini")});
    }
    ::umask(savedUmask);
}

// A full disk, an I/O error or a failed rename at any step: the step's error comes back, the target
// keeps its old bytes and no temporary file stays behind.
TEST_F(AtomicFileTest, shouldLeaveTheTargetAsItWasWhenAnyStepFails)
{
    struct Case {
        ReplaceStep step;
        int error;
    };
    const Case cases[] = {{ReplaceStep::Create, ENOSPC},
                          {ReplaceStep::Write, ENOSPC},
                          {ReplaceStep::Sync, EIO},
                          {ReplaceStep::Close, EIO},
                          {ReplaceStep::Rename, EXDEV}};
    put(QStringLiteral("dvayarlar.ini"), "eski\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        const StepHook hook([&](ReplaceStep step) { return step == c.step ? c.error : 0; });
        EXPECT_EQ(sorvelin::fs::ReplaceFile(target(), "yeni\r\n", 0644), c.error);
        EXPECT_EQ(contents(QStringLiteral("dvayarlar.ini")), QByteArray("eski\r\n"));
        EXPECT_EQ(entries(), QStringList{QStringLiteral("dvayarlar.ini")});
    }
}

// A writer of its own fills the temporary file, here through its /proc/self/fd name as a library that opens
// files by name does; its error, after writing half, leaves the target as it was and nothing behind.
TEST_F(AtomicFileTest, shouldReplaceWithWhatAFillerWroteAndNothingWhenTheFillerFails)
{
    auto fillByName = [](const QByteArray& data, int error) {
        return [data, error](int fd) {
            QFile reopened(QStringLiteral("/proc/self/fd/%1").arg(fd));
            if (!reopened.open(QIODevice::WriteOnly) || reopened.write(data) != data.size())
                return EIO;
            return error;
        };
    };
    put(QStringLiteral("dvayarlar.ini"), "eski\r\n");
    EXPECT_EQ(sorvelin::fs::ReplaceFileBy(target(), fillByName("yar", ENOSPC), 0600), ENOSPC);
    EXPECT_EQ(contents(QStringLiteral("dvayarlar.ini")), QByteArray("eski\r\n"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("dvayarlar.ini")});

    EXPECT_EQ(sorvelin::fs::ReplaceFileBy(target(), fillByName("yeni\r\n", 0), 0600), 0);
    EXPECT_EQ(contents(QStringLiteral("dvayarlar.ini")), QByteArray("yeni\r\n"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("dvayarlar.ini")});
    struct stat st {};
    ASSERT_EQ(::stat(target().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// rename() would put a regular file in place of whatever is at the target; only a regular file or a
// link is ever replaced, so a device node, a FIFO or a folder stays what it was and nothing is left.
TEST_F(AtomicFileTest, shouldReplaceNothingButARegularFileOrALink)
{
    struct Case {
        const char* what;
        std::function<void(const QByteArray&)> make;
        int error;
    };
    const Case cases[] = {
        {"fifo", [](const QByteArray& at) { ASSERT_EQ(::mkfifo(at.constData(), 0600), 0); }, EINVAL},
        {"folder", [](const QByteArray& at) { ASSERT_EQ(::mkdir(at.constData(), 0700), 0); }, EISDIR},
        {"deviceNode",
         [](const QByteArray& at) {
             if (::mknod(at.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                 ASSERT_EQ(::mkfifo(at.constData(), 0600), 0); // not root: a FIFO stands in
             }
         },
         EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray at = QFile::encodeName(dir_.filePath(QString::fromLatin1(c.what)));
        c.make(at);
        struct stat before {};
        ASSERT_EQ(::lstat(at.constData(), &before), 0);
        EXPECT_EQ(sorvelin::fs::ReplaceFile(at, "metrik\n", 0644), c.error);
        struct stat after {};
        ASSERT_EQ(::lstat(at.constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("deviceNode"), QStringLiteral("fifo"), QStringLiteral("folder")}));
}

// Only our own leftovers go: files of our name pattern whose writer is gone or which are old. A
// writer still at work, other files, links, folders and anything below the folder stay.
TEST_F(AtomicFileTest, shouldRemoveOnlyOurStaleTemporariesFromTheFolderItself)
{
    const pid_t gone = goneProcess();
    const pid_t self = ::getpid();
    const pid_t parent = ::getppid(); // runs for as long as this test does

    const QStringList removed = {
        temporaryName(QStringLiteral("dvayarlar.ini"), gone, "k3j2x"),
        temporaryName(QStringLiteral("NotFound.txt"), gone, "0"),
        temporaryName(QStringLiteral("dvayarlar.ini"), parent, "old1"), // running, but long stale
    };
    const QStringList kept = {
        temporaryName(QStringLiteral("dvayarlar.ini"), self, "busy"),   // a write of ours in progress
        temporaryName(QStringLiteral("dvayarlar.ini"), parent, "busy"), // another writer at work
        QStringLiteral("dvayarlar.ini"),
        QStringLiteral(".dvayarlar.ini.k3j2x"),                           // not our pattern
        QStringLiteral(".sorvelin-%1-a.tmp").arg(gone),                   // no file name in it
        QStringLiteral(".dvayarlar.ini.sorvelin-x%1-a.tmp").arg(gone),    // not a process id
        QStringLiteral(".dvayarlar.ini.sorvelin-%1-A.tmp").arg(gone),     // not our random part
        QStringLiteral(".dvayarlar.ini.sorvelin-%1-a.tmp.bak").arg(gone), // ends otherwise
        QStringLiteral("dvayarlar.ini.sorvelin-%1-a.tmp").arg(gone),      // not hidden
        QStringLiteral("yedek.tmp"),
    };
    for (const QString& name : removed + kept)
        put(name, "sifre=gizli\r\n");
    // Old enough to be stale whoever wrote it.
    const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir_.filePath(removed[2])), hourAgo, 0), 0);

    // Named as ours but not a regular file: a link (to a file that must survive), a folder, and a
    // leftover one folder down, where the clean-up does not look.
    const QString outside = dir_.filePath(QStringLiteral("alt/hedef"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("alt")));
    put(QStringLiteral("alt/hedef"), "dokunma");
    const QString link = temporaryName(QStringLiteral("dvayarlar.ini"), gone, "link");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(dir_.filePath(link))), 0);
    const QString folder = temporaryName(QStringLiteral("dvayarlar.ini"), gone, "dir");
    ASSERT_TRUE(QDir(dir_.path()).mkdir(folder));
    const QString below =
        QStringLiteral("alt/") + temporaryName(QStringLiteral("dvayarlar.ini"), gone, "alt");
    put(below, "x");

    EXPECT_EQ(RemoveStaleTemporaries(QFile::encodeName(dir_.path())), removed.size());

    QStringList expected = kept;
    expected << QStringLiteral("alt") << link << folder;
    expected.sort();
    QStringList left = entries();
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(contents(QStringLiteral("alt/hedef")), QByteArray("dokunma"));
    EXPECT_TRUE(QFile::exists(dir_.filePath(below)));
    // A missing folder is no error.
    EXPECT_EQ(RemoveStaleTemporaries(QFile::encodeName(dir_.filePath(QStringLiteral("yok")))), 0);
}

} // namespace
