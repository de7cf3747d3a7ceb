// SPDX-License-Identifier: MIT
// Replacing a file's contents so that a crash or power loss leaves either the old file or the new one,
// never half of one: a temporary file beside it, fsync, rename over it.
#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace sorvelin::fs {

// How createMode becomes a new file's mode.
enum class CreateMask { LessUmask, Exact };

// Writes data to a new hidden file in target's folder and renames it over target (a symlink at target
// is replaced, not followed: callers that want the link kept pass FollowLinks' answer). The temporary
// file is named "." + target's name + ".sorvelin-<pid>-<random>.tmp" and created 0600, so a crash
// leaves nothing others can read; once written it takes, with keepFrom, the owner (where permitted)
// and mode recorded there, otherwise createMode (less the umask unless mask says Exact). Only a
// regular file or a symlink is ever replaced: a device, a FIFO, a socket or a folder at target gives
// EINVAL (EISDIR for a folder) before anything is written. Returns 0 on success, otherwise the errno
// value of the step that failed; the temporary file is then removed and target left as it was.
[[nodiscard]] int ReplaceFile(const QByteArray& target, const QByteArray& data, mode_t createMode,
                              const struct stat* keepFrom = nullptr, CreateMask mask = CreateMask::LessUmask);

// Writes a new file's contents into the descriptor it is handed; returns 0 or an errno value.
using FillFile = std::function<int(int fd)>;

// As ReplaceFile, for contents that a writer of its own puts into the temporary file: fill gets the
// open temporary file (empty, at offset 0) and may also reopen it as /proc/self/fd/<fd>. Everything else
// (the checks on target, the mode, fsync, the rename, the clean-up on failure) is ReplaceFile's.
[[nodiscard]] int ReplaceFileBy(const QByteArray& target, const FillFile& fill, mode_t createMode,
                                const struct stat* keepFrom = nullptr,
                                CreateMask mask = CreateMask::LessUmask);

// The file a write through path lands in: path itself, or, when path is a symbolic link, the path its
// chain of links ends at (a relative link taken from its own folder). Empty, with the errno value in
// error, when the chain cannot be followed (a loop, an unreadable link).
QByteArray FollowLinks(const QByteArray& path, int* error = nullptr);

// The folder part of path: "." for a bare name, "/" for a file at the root.
QByteArray FolderOf(const QByteArray& path);

// Removes the temporary files of replaces that a crash cut short in folder (not below it): regular
// files of this user named as ReplaceFile names them, whose writing process is gone or which are older
// than maxAge. Anything else stays; errors are ignored. Returns how many were removed.
int RemoveStaleTemporaries(const QByteArray& folder, std::chrono::seconds maxAge = std::chrono::seconds(10));

// The steps of a replace, in order.
enum class ReplaceStep { Create, Write, Sync, Close, Rename };

// Test seam for failures a test cannot provoke (disk full, a crash half-way): called before each step
// of every replace; a non-zero result fails that step with that errno value. Empty: no hook.
using ReplaceStepHook = std::function<int(ReplaceStep)>;
void SetReplaceStepHook(ReplaceStepHook hook);

} // namespace sorvelin::fs
