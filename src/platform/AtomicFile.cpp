// SPDX-License-Identifier: MIT
#include "platform/AtomicFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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

int replaceFile(const QByteArray& target, const QByteArray& data, mode_t createMode, const struct stat* keepFrom)
{
    const QByteArray folder = FolderOf(target);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepFrom ? 0600 : createMode);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;

    auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return error;
    };
    if (keepFrom) {
        // Ownership first: changing it may clear the set-id bits that the mode then restores.
        if ((keepFrom->st_uid != ::geteuid() || keepFrom->st_gid != ::getegid()) &&
            ::fchown(fd, keepFrom->st_uid, keepFrom->st_gid) != 0) {
            // Not ours to hand back (not root): the file is still written, owned by us.
        }
        if (::fchmod(fd, keepFrom->st_mode & 07777) != 0)
            return fail(errno);
    }
    if (!writeAll(fd, data) || ::fsync(fd) != 0)
        return fail(errno);
    // The close error is where some file systems report a failed write.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(errno);
    // Make the rename itself durable; the data is already safe, so a failure here changes nothing.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace sorvelin::fs
