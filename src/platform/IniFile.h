// SPDX-License-Identifier: MIT
// INI files with the semantics of the Windows profile functions, so a settings file brought from a
// Windows station reads and writes the same here. Each call opens the file, does one thing, closes it.
#pragma once

#include <QString>

namespace sorvelin::ini {

// Longest value a read delivers, in UTF-16 code units; longer values are cut.
inline constexpr int kMaxValueLength = 2047;

// The value of key in section, trimmed and unquoted; the empty text when the file, the section or the
// key is missing or the file cannot be read. Section and key names match without regard to case.
QString ReadValue(const QString& path, const QString& section, const QString& key);

// The text of a file in any of the encodings a settings file may have: UTF-16LE with a byte-order mark,
// UTF-8 with or without one, and Windows-1254 when the bytes are not valid UTF-8. The mark is dropped.
QString DecodeText(const QByteArray& bytes);

// Writes value under key in section, creating the file, the section or the key when missing. Every
// other line stays byte for byte; the file keeps its encoding (UTF-8, UTF-16LE with BOM or
// Windows-1254; a Windows-1254 file that must take a character outside the code page turns UTF-8 as a
// whole) and is replaced atomically; a symlink is followed and stays. Names and a value that would not
// read back as written (a line break anywhere, "=" in the key, "]" in the section, an empty name) are
// refused. Throws sorvelin::Error naming the file on any failure; the file is then left as it was.
void WriteValue(const QString& path, const QString& section, const QString& key, const QString& value);

} // namespace sorvelin::ini
