// SPDX-License-Identifier: MIT
// INI files with the semantics of the Windows profile functions, so a settings file brought from a
// Windows station reads and writes the same here. Each call opens the file, does one thing, closes it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace sorvelin::ini {

// Longest value a read delivers, in UTF-16 code units; longer values are cut.
inline constexpr int kMaxValueLength = 2047;

// Largest settings file read or written, in bytes.
inline constexpr qint64 kMaxFileSize = 1024 * 1024;

// The value of key in section, trimmed and unquoted; the empty text when the file, the section or the
// key is missing or the file cannot be read. Section and key names match without regard to case. Only
// a regular file (a link to one included) of at most kMaxFileSize bytes is read; a FIFO, a device or a
// folder is not opened for reading, and nothing blocks.
QString ReadValue(const QString& path, const QString& section, const QString& key);

// As ReadValue, but a file that is there and is refused (not a regular file, over kMaxFileSize bytes,
// not readable) throws sorvelin::Error "Ayar dosyası okunamadı: <path> (<why>)" instead of reading as
// empty. A missing file still reads as empty.
QString ReadValueOrFail(const QString& path, const QString& section, const QString& key);

// One read of a file for many lookups, each giving what ReadValueOrFail gives for the file as it was when
// read: the station reads its settings file once at start and hands each section to its owner.
class Snapshot {
public:
    Snapshot(); // a file that is not there: every value empty
    // Throws as ReadValueOrFail does for a file that is there and is refused; a missing file reads empty.
    static Snapshot Read(const QString& path);
    QString value(const QString& section, const QString& key) const;

private:
    QByteArray bytes_;
    std::shared_ptr<const void> index_;
};

// Bytes of settings files the readers have looked at in this process, lines parsed and decoded: the
// work of reading, which stays linear in a file's size however many keys are read from it.
quint64 BytesExamined();

// The text of a file in any of the encodings a settings file may have: UTF-16LE with a byte-order mark,
// UTF-8 with or without one, and Windows-1254 when the bytes are not valid UTF-8. The mark is dropped.
QString DecodeText(const QByteArray& bytes);

// Writes value under key in section, creating the file, the section or the key when missing. Every
// other line stays byte for byte; the file keeps its encoding (UTF-8, UTF-16LE with BOM or
// Windows-1254; a Windows-1254 file that must take a character outside the code page turns UTF-8 as a
// whole) and is replaced atomically; a symlink is followed and stays. Names and a value that would not
// read back as written (a line break anywhere, "=" in the key, "]" in the section, an empty name) are
// refused. Throws sorvelin::Error naming the file on any failure; the file is then left as it was.
// A file the write creates gets exactly newFileMode, or without one 0666 less the umask; an existing
// file keeps its owner and mode.
void WriteValue(const QString& path, const QString& section, const QString& key, const QString& value,
                std::optional<mode_t> newFileMode = std::nullopt);

struct SettingEntry {
    QString section;
    QString key;
    QString value;
};

// Writes every entry as WriteValue would, in their order (new keys go to the end of their section, new
// sections to the end of the file, in that order), but in one read and one atomic replace: the file
// then holds all of them or, when anything fails, is left as it was. An entry WriteValue would refuse
// refuses the whole write.
void WriteValues(const QString& path, const QList<SettingEntry>& entries,
                 std::optional<mode_t> newFileMode = std::nullopt);

} // namespace sorvelin::ini
