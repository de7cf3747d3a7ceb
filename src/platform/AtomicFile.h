// SPDX-License-Identifier: MIT
// Replacing a file's contents so that a crash or power loss leaves either the old file or the new one,
// never half of one: a temporary file beside it, fsync, rename over it.
#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

namespace sorvelin::fs {

// Writes data to a new hidden file in target's folder and renames it over target (a symlink at target
// is replaced, not followed: callers that want the link kept pass its resolved path). With keepFrom, the
// new file is created 0600 and then takes the owner (where permitted) and mode recorded there;
// otherwise it is created with createMode, less the umask. Returns 0 on success, otherwise the errno
// value of the step that failed; the temporary file is then removed and target left as it was.
[[nodiscard]] int replaceFile(const QByteArray& target, const QByteArray& data, mode_t createMode,
                              const struct stat* keepFrom = nullptr);

// The folder part of path: "." for a bare name, "/" for a file at the root.
QByteArray FolderOf(const QByteArray& path);

} // namespace sorvelin::fs
