// SPDX-License-Identifier: MIT
#include "platform/AtomicFile.h"

#include "platform/UniqueFd.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <unistd.h>
#include <vector>

namespace sorvelin::fs {

namespace {

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<qsizetype>(n);
    }
    return true;
}

constexpr char kTemporaryMark[] = ".sorvelin-";
constexpr char kTemporarySuffix[] = ".tmp";

std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

ReplaceStepHook& hookSlot()
{
    static ReplaceStepHook hook;
    return hook;
}

int injectedFailure(ReplaceStep step)
{
    ReplaceStepHook hook;
    {
        const std::lock_guard lock(hookMutex());
        hook = hookSlot();
    }
    return hook ? hook(step) : 0;
}

// Read rather than set and restored: umask() would change it for every thread for a moment.
mode_t currentUmask()
{
    UniqueFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (fd) {
        char buffer[4096];
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
        fd.reset();
        if (n > 0) {
            const QByteArray status(buffer, static_cast<qsizetype>(n));
            const qsizetype at = status.indexOf("\nUmask:");
            if (at >= 0) {
                bool ok = false;
                const uint mask =
                    status.mid(at + 7, status.indexOf('\n', at + 1) - at - 7).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(mask & 0777);
            }
        }
    }
    return 022;
}

// The process that named a temporary file as ReplaceFile does, or 0 for any other name.
pid_t temporaryWriter(const QByteArray& name)
{
    if (!name.startsWith('.') || !name.endsWith(kTemporarySuffix))
        return 0;
    const qsizetype mark = name.lastIndexOf(kTemporaryMark);
    // At least one character of the replaced file's name before the mark.
    if (mark < 2)
        return 0;
    const qsizetype start = mark + qsizetype(sizeof kTemporaryMark) - 1;
    const QByteArray tail = name.mid(start, name.size() - start - (qsizetype(sizeof kTemporarySuffix) - 1));
    const qsizetype dash = tail.indexOf('-');
    if (dash <= 0 || dash == tail.size() - 1)
        return 0;
    const QByteArray pid = tail.left(dash);
    const QByteArray random = tail.mid(dash + 1);
    auto all = [](const QByteArray& text, auto allowed) {
        return std::all_of(text.begin(), text.end(), allowed);
    };
    if (!all(pid, [](char c) { return c >= '0' && c <= '9'; }) ||
        !all(random, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
        return 0;
    bool ok = false;
    const int value = pid.toInt(&ok);
    return ok && value > 0 ? static_cast<pid_t>(value) : 0;
}

bool processRuns(pid_t pid)
{
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

std::chrono::seconds ageOf(const struct stat& st)
{
    const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - modified);
}

} // namespace

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray FollowLinks(const QByteArray& path, int* error)
{
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray target(st.st_size > 0 ? static_cast<qsizetype>(st.st_size) + 1 : 4096, '\0');
        const ssize_t n = ::readlink(current.constData(), target.data(), static_cast<size_t>(target.size()));
        if (n < 0) {
            if (error)
                *error = errno;
            return {};
        }
        target.truncate(static_cast<qsizetype>(n));
        current = target.startsWith('/') ? target : FolderOf(current) + '/' + target;
    }
    if (error)
        *error = ELOOP;
    return {};
}

int ReplaceFile(const QByteArray& target, const QByteArray& data, mode_t createMode,
                const struct stat* keepFrom, CreateMask mask)
{
    return ReplaceFileBy(
        target, [&data](int fd) { return writeAll(fd, data) ? 0 : errno; }, createMode, keepFrom, mask);
}

int ReplaceFileBy(const QByteArray& target, const FillFile& fill, mode_t createMode,
                  const struct stat* keepFrom, CreateMask mask)
{
    // rename() would put a regular file in place of a device node or a FIFO (as root, of anything).
    if (struct stat there {}; ::lstat(target.constData(), &there) == 0 && !S_ISREG(there.st_mode) &&
                              !S_ISLNK(there.st_mode))
        return S_ISDIR(there.st_mode) ? EISDIR : EINVAL;
    const QByteArray folder = FolderOf(target);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    const QByteArray prefix = folder + "/." + name + kTemporaryMark + QByteArray::number(::getpid()) + '-';
    if (const int error = injectedFailure(ReplaceStep::Create))
        return error;
    QByteArray temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 36) + kTemporarySuffix;
        fd.reset(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd && errno != EEXIST)
            return errno;
    }
    if (!fd)
        return EEXIST;

    auto fail = [&](int error) {
        fd.reset();
        ::unlink(temp.constData());
        return error;
    };
    if (const int error = injectedFailure(ReplaceStep::Write))
        return fail(error);
    if (const int error = fill(fd.get()))
        return fail(error);
    // Owner and mode only now, so a crash while writing leaves a file nobody else can read.
    if (keepFrom) {
        // Ownership first: changing it may clear the set-id bits that the mode then restores.
        if ((keepFrom->st_uid != ::geteuid() || keepFrom->st_gid != ::getegid()) &&
            ::fchown(fd.get(), keepFrom->st_uid, keepFrom->st_gid) != 0) {
            // Not ours to hand back (not root): the file is still written, owned by us.
        }
        if (::fchmod(fd.get(), keepFrom->st_mode & 07777) != 0)
            return fail(errno);
    } else if (::fchmod(fd.get(), (mask == CreateMask::Exact ? createMode : createMode & ~currentUmask()) &
                                      07777) != 0) {
        return fail(errno);
    }
    if (const int error = injectedFailure(ReplaceStep::Sync))
        return fail(error);
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    if (const int error = injectedFailure(ReplaceStep::Close))
        return fail(error);
    // The close error is where some file systems report a failed write.
    if (fd.close() != 0)
        return fail(errno);
    if (const int error = injectedFailure(ReplaceStep::Rename))
        return fail(error);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(errno);
    // Make the rename itself durable; the data is already safe, so a failure here changes nothing.
    if (const UniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        ::fsync(dir.get());
    return 0;
}

int RemoveStaleTemporaries(const QByteArray& folder, std::chrono::seconds maxAge)
{
    UniqueFd opened(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened)
        return 0;
    DIR* listing = ::fdopendir(opened.get());
    if (listing == nullptr)
        return 0;
    // From here the listing owns the descriptor; closedir closes it.
    const int folderFd = opened.release();
    // Names first, removals after: the listing of a folder that changes under it is unspecified.
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t writer = temporaryWriter(QByteArray(entry->d_name));
        if (writer == 0)
            continue;
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (!processRuns(writer) || ageOf(st) > maxAge)
            stale.emplace_back(entry->d_name);
    }
    int removed = 0;
    for (const QByteArray& name : stale) {
        // unlinkat never follows a link, so a file swapped for one in between cannot reach elsewhere.
        if (::unlinkat(folderFd, name.constData(), 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

void SetReplaceStepHook(ReplaceStepHook hook)
{
    const std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}

} // namespace sorvelin::fs
