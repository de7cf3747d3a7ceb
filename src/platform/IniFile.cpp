// SPDX-License-Identifier: MIT
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "core/Error.h"
#include "platform/UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvelin::ini {

namespace {

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Cp1254 };

// Windows-1254 bytes 0x80-0xFF. The seven bytes the code page leaves undefined map to the C1 control of
// the same number, as Windows does, so every byte survives a round trip.
constexpr char16_t kCp1254High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178, // 0x98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, // 0xA0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, // 0xA8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, // 0xB8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, // 0xC0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, // 0xC8
    0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, // 0xD0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF, // 0xD8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, // 0xE0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, // 0xE8
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, // 0xF0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF, // 0xF8
};

bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int follow = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c == 0xE0) {
            follow = 2, lo = 0xA0; // no overlong forms
        } else if (c == 0xED) {
            follow = 2, hi = 0x9F; // no surrogates
        } else if (c >= 0xE1 && c <= 0xEF) {
            follow = 2;
        } else if (c == 0xF0) {
            follow = 3, lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            follow = 3;
        } else if (c == 0xF4) {
            follow = 3, hi = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (n - i <= follow)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= follow; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += follow + 1;
    }
    return true;
}

Encoding detectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return Encoding::Utf16Le;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8Bom;
    return isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Cp1254;
}

qsizetype bomLength(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8Bom:
        return 3;
    case Encoding::Utf16Le:
        return 2;
    case Encoding::Utf8:
    case Encoding::Cp1254:
        break;
    }
    return 0;
}

QString decode(const QByteArray& raw, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return QString::fromUtf8(raw);
    case Encoding::Utf16Le: {
        QString text(raw.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto lo = static_cast<unsigned char>(raw[2 * i]);
            const auto hi = static_cast<unsigned char>(raw[2 * i + 1]);
            text[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
        }
        return text;
    }
    case Encoding::Cp1254: {
        QString text(raw.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const auto b = static_cast<unsigned char>(raw[i]);
            text[i] = QChar(b < 0x80 ? char16_t{b} : kCp1254High[b - 0x80]);
        }
        return text;
    }
    }
    return {};
}

std::optional<char> toCp1254(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return static_cast<char>(u);
    for (int i = 0; i < 128; ++i) {
        if (kCp1254High[i] == u)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

bool fitsCp1254(const QString& text)
{
    for (const QChar c : text) {
        if (!toCp1254(c))
            return false;
    }
    return true;
}

// Callers make sure a Windows-1254 text fits the code page first.
QByteArray encode(const QString& text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return text.toUtf8();
    case Encoding::Utf16Le: {
        QByteArray raw;
        raw.reserve(text.size() * 2);
        for (const QChar c : text) {
            raw.append(static_cast<char>(c.unicode() & 0xFF));
            raw.append(static_cast<char>(c.unicode() >> 8));
        }
        return raw;
    }
    case Encoding::Cp1254: {
        QByteArray raw;
        raw.reserve(text.size());
        for (const QChar c : text)
            raw.append(toCp1254(c).value_or('?'));
        return raw;
    }
    }
    return {};
}

// One line as it stands in the file: its bytes without the line end, and the line end itself (empty only
// for a last line that has none).
struct RawLine {
    QByteArray content;
    QByteArray eol;
};

struct Document {
    Encoding encoding = Encoding::Utf8;
    QByteArray bom;
    std::vector<RawLine> lines;
};

Document splitLines(const QByteArray& bytes)
{
    Document doc;
    doc.encoding = detectEncoding(bytes);
    const qsizetype start = bomLength(doc.encoding);
    doc.bom = bytes.left(start);
    // A line ends at LF; a CR right before it belongs to the line end.
    const qsizetype unit = doc.encoding == Encoding::Utf16Le ? 2 : 1;
    auto isUnit = [&](qsizetype at, char c) {
        return bytes[at] == c && (unit == 1 || bytes[at + 1] == '\0');
    };
    qsizetype lineStart = start;
    for (qsizetype i = start; i + unit <= bytes.size(); i += unit) {
        if (!isUnit(i, '\n'))
            continue;
        qsizetype contentEnd = i;
        if (contentEnd - unit >= lineStart && isUnit(contentEnd - unit, '\r'))
            contentEnd -= unit;
        doc.lines.push_back(
            {bytes.mid(lineStart, contentEnd - lineStart), bytes.mid(contentEnd, i + unit - contentEnd)});
        lineStart = i + unit;
    }
    if (lineStart < bytes.size())
        doc.lines.push_back({bytes.mid(lineStart), {}});
    return doc;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

struct Entry {
    enum class Kind { Ignored, Section, Key } kind = Kind::Ignored;
    QString name;  // trimmed
    QString value; // everything after the first "=", untrimmed
};

Entry classify(const QString& line)
{
    const QString text = trimBlanks(line);
    if (text.isEmpty() || text.startsWith(u';'))
        return {};
    if (text.startsWith(u'[')) {
        const qsizetype close = text.lastIndexOf(u']');
        if (close < 0)
            return {};
        return {Entry::Kind::Section, trimBlanks(text.mid(1, close - 1)), {}};
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return {Entry::Kind::Key, text, {}};
    return {Entry::Kind::Key, trimBlanks(text.left(eq)), text.mid(eq + 1)};
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString deliveredValue(const QString& stored)
{
    QString value = trimBlanks(stored);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    if (value.size() > kMaxValueLength) {
        value.truncate(kMaxValueLength);
        // Never hand out half a character.
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failWrite(const QString& path, const QString& reason)
{
    throw Error(QStringLiteral("Ayar dosyasına yazılamadı: %1 (%2)").arg(path, reason));
}

// A settings file as read from disk: the file, or why there is none to read.
struct FileRead {
    enum class Outcome { Read, Missing, Refused } outcome = Outcome::Missing;
    QString reason; // why it was refused
    struct stat st {};
    QByteArray bytes;
};

FileRead refused(const QString& reason)
{
    FileRead read;
    read.outcome = FileRead::Outcome::Refused;
    read.reason = reason;
    return read;
}

QString notRegular()
{
    return QStringLiteral("düzenli bir dosya değil");
}

QString tooLarge()
{
    return QStringLiteral("1 MiB'tan büyük");
}

// Reads a regular file (links followed) of at most kMaxFileSize bytes. Anything else is refused
// without being read: a FIFO would block the start for good and /dev/zero would never end. The type is
// looked at before opening, so no device is ever opened, and again on the open file, which O_NONBLOCK
// keeps from blocking should a FIFO take the file's place in between.
FileRead readRegularFile(const QByteArray& target)
{
    FileRead read;
    if (::stat(target.constData(), &read.st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileRead{} : refused(systemReason(errno));
    if (!S_ISREG(read.st.st_mode))
        return refused(notRegular());
    if (read.st.st_size > kMaxFileSize)
        return refused(tooLarge());
    const UniqueFd file(::open(target.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return errno == ENOENT ? FileRead{} : refused(systemReason(errno));
    if (::fstat(file.get(), &read.st) != 0)
        return refused(systemReason(errno));
    if (!S_ISREG(read.st.st_mode))
        return refused(notRegular());
    read.bytes.reserve(static_cast<qsizetype>(std::min<off_t>(read.st.st_size, kMaxFileSize)) + 1);
    // One byte over the limit is enough to tell a file that grew since.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refused(systemReason(errno));
        }
        if (n == 0)
            break;
        read.bytes.append(buffer, static_cast<qsizetype>(n));
        if (read.bytes.size() > kMaxFileSize)
            return refused(tooLarge());
    }
    read.outcome = FileRead::Outcome::Read;
    return read;
}

// ---- reading: one pass over the file builds an index, lookups use it -----------------------------------
//
// A start reads some fifty keys, each with its own read of the file. Parsing every line on every read
// made a 1 MiB file of short lines take seconds; the index is built once per content and a lookup then
// decodes only the lines whose name hashes as the asked one does.

std::atomic<quint64> examined{0};

constexpr quint64 kHashStart = 14695981039346656037ull;
constexpr quint64 kHashPrime = 1099511628211ull;

// A name's hash under the case folding QString's case-insensitive comparison uses, so that names
// sameName() calls equal hash alike.
quint64 foldedHash(QStringView name)
{
    quint64 hash = kHashStart;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        hash = (hash ^ QChar::toCaseFolded(c)) * kHashPrime;
    }
    return hash;
}

// The same hash for a name of ASCII bytes, without making a QString of it.
quint64 foldedAsciiHash(const char* begin, const char* end)
{
    quint64 hash = kHashStart;
    for (const char* p = begin; p != end; ++p) {
        char32_t c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        hash = (hash ^ c) * kHashPrime;
    }
    return hash;
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A section or key line: its name's hash and where its bytes are (without the line end).
struct NamedLine {
    quint64 hash;
    qint32 begin; // a file is at most kMaxFileSize bytes
    qint32 end;
};
static_assert(kMaxFileSize < std::numeric_limits<qint32>::max());

struct SectionSpan {
    NamedLine line;
    quint32 firstKey; // its key lines are keys[firstKey, endKey)
    quint32 endKey;
};

struct ReadIndex {
    Encoding encoding = Encoding::Utf8;
    std::vector<SectionSpan> sections; // in file order
    std::vector<NamedLine> keys;       // per section by hash, then in file order
    // The sections asked for so far, as asked, and where each is (-1: none). A start asks for a handful
    // of names, so one pass over the sections per name costs less than sorting them.
    mutable std::mutex mutex;
    mutable std::vector<std::pair<QString, std::ptrdiff_t>> found;
};

bool byHashThenPlace(const NamedLine& a, const NamedLine& b)
{
    return a.hash != b.hash ? a.hash < b.hash : a.begin < b.begin;
}

// The hash of a name of bytes [begin, end) of a one-byte-per-unit file, blanks already trimmed.
quint64 nameHash(const QByteArray& bytes, qsizetype begin, qsizetype end, Encoding encoding)
{
    const char* first = bytes.constData() + begin;
    const char* last = bytes.constData() + end;
    if (std::all_of(first, last, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return foldedAsciiHash(first, last);
    return foldedHash(decode(bytes.mid(begin, end - begin), encoding));
}

void buildIndex(const QByteArray& bytes, ReadIndex& index)
{
    index.encoding = detectEncoding(bytes);
    const qsizetype start = bomLength(index.encoding);
    const bool utf16 = index.encoding == Encoding::Utf16Le;
    const qsizetype unit = utf16 ? 2 : 1;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();

    auto closeSection = [&] {
        if (!index.sections.empty())
            index.sections.back().endKey = static_cast<quint32>(index.keys.size());
    };
    auto addSection = [&](quint64 hash, qsizetype begin, qsizetype end) {
        closeSection();
        const auto keys = static_cast<quint32>(index.keys.size());
        index.sections.push_back({{hash, static_cast<qint32>(begin), static_cast<qint32>(end)}, keys, keys});
    };
    // Key lines before the first section belong to none and are never found.
    auto addKey = [&](quint64 hash, qsizetype begin, qsizetype end) {
        if (!index.sections.empty())
            index.keys.push_back({hash, static_cast<qint32>(begin), static_cast<qint32>(end)});
    };

    examined.fetch_add(static_cast<quint64>(size), std::memory_order_relaxed);
    qsizetype lineStart = start;
    while (lineStart < size) {
        qsizetype lineEnd = lineStart;
        if (utf16) {
            while (lineEnd + unit <= size && !(data[lineEnd] == '\n' && data[lineEnd + 1] == '\0'))
                lineEnd += unit;
        } else {
            const void* lf = std::memchr(data + lineStart, '\n', static_cast<std::size_t>(size - lineStart));
            lineEnd = lf ? static_cast<const char*>(lf) - data : size;
        }
        if (lineEnd + unit > size)
            lineEnd = size; // the last line, without a line end

        if (utf16) {
            const Entry entry = classify(decode(bytes.mid(lineStart, lineEnd - lineStart), index.encoding));
            if (entry.kind == Entry::Kind::Section)
                addSection(foldedHash(entry.name), lineStart, lineEnd);
            else if (entry.kind == Entry::Kind::Key)
                addKey(foldedHash(entry.name), lineStart, lineEnd);
        } else {
            // Blanks, '[', ']', ';' and '=' are ASCII, and no byte of another character equals one in
            // UTF-8 or Windows-1254, so the line is classified on its bytes as classify() would.
            qsizetype begin = lineStart;
            qsizetype end = lineEnd;
            while (begin < end && isBlankByte(data[begin]))
                ++begin;
            while (end > begin && isBlankByte(data[end - 1]))
                --end;
            if (begin < end && data[begin] != ';') {
                if (data[begin] == '[') {
                    qsizetype close = end - 1;
                    while (close > begin && data[close] != ']')
                        --close;
                    if (close > begin) {
                        qsizetype nameBegin = begin + 1;
                        qsizetype nameEnd = close;
                        while (nameBegin < nameEnd && isBlankByte(data[nameBegin]))
                            ++nameBegin;
                        while (nameEnd > nameBegin && isBlankByte(data[nameEnd - 1]))
                            --nameEnd;
                        addSection(nameHash(bytes, nameBegin, nameEnd, index.encoding), lineStart, lineEnd);
                    }
                } else {
                    const char* eq = static_cast<const char*>(
                        std::memchr(data + begin, '=', static_cast<std::size_t>(end - begin)));
                    qsizetype nameEnd = eq ? eq - data : end;
                    while (nameEnd > begin && isBlankByte(data[nameEnd - 1]))
                        --nameEnd;
                    addKey(nameHash(bytes, begin, nameEnd, index.encoding), lineStart, lineEnd);
                }
            }
        }
        lineStart = lineEnd + unit;
    }
    closeSection();

    for (const SectionSpan& section : index.sections) {
        if (section.endKey - section.firstKey > 1)
            std::sort(index.keys.begin() + static_cast<std::ptrdiff_t>(section.firstKey),
                      index.keys.begin() + static_cast<std::ptrdiff_t>(section.endKey), byHashThenPlace);
    }
}

// The line's entry as classify() reads it.
Entry entryAt(const QByteArray& bytes, const NamedLine& line, Encoding encoding)
{
    examined.fetch_add(static_cast<quint64>(line.end - line.begin), std::memory_order_relaxed);
    return classify(decode(bytes.mid(line.begin, line.end - line.begin), encoding));
}

// Only the first section of a name counts, and only its first key of a name.
QString lookUp(const ReadIndex& index, const QByteArray& bytes, const QString& section, const QString& key)
{
    const QString sectionName = trimBlanks(section);
    std::optional<std::ptrdiff_t> at;
    {
        const std::lock_guard lock(index.mutex);
        for (const auto& [name, where] : index.found) {
            if (name == sectionName) {
                at = where;
                break;
            }
        }
    }
    if (!at) {
        at = -1;
        const quint64 sectionHash = foldedHash(sectionName);
        for (std::size_t i = 0; i < index.sections.size(); ++i) {
            const SectionSpan& span = index.sections[i];
            if (span.line.hash == sectionHash &&
                sameName(entryAt(bytes, span.line, index.encoding).name, sectionName)) {
                at = static_cast<std::ptrdiff_t>(i);
                break;
            }
        }
        const std::lock_guard lock(index.mutex);
        if (index.found.size() < 256)
            index.found.emplace_back(sectionName, *at);
    }
    if (*at < 0)
        return {};
    const SectionSpan* found = &index.sections[static_cast<std::size_t>(*at)];

    const QString keyName = trimBlanks(key);
    const quint64 keyHash = foldedHash(keyName);
    const auto first = index.keys.begin() + static_cast<std::ptrdiff_t>(found->firstKey);
    const auto last = index.keys.begin() + static_cast<std::ptrdiff_t>(found->endKey);
    for (auto line = std::lower_bound(first, last, NamedLine{keyHash, -1, -1}, byHashThenPlace);
         line != last && line->hash == keyHash; ++line) {
        const Entry entry = entryAt(bytes, *line, index.encoding);
        if (entry.kind == Entry::Kind::Key && sameName(entry.name, keyName))
            return deliveredValue(entry.value);
    }
    return {};
}

// The indexes of the files' present contents: one is built again only when the bytes differ from those
// last read, so every call still reads the file as it is now. A few are kept, as the station reads its
// settings and its regional file in turns.
std::shared_ptr<const ReadIndex> indexOf(const QByteArray& bytes)
{
    struct Parsed {
        QByteArray bytes;
        std::shared_ptr<const ReadIndex> index;
    };
    static std::mutex mutex;
    static std::vector<Parsed> parsed; // most recent last
    {
        const std::lock_guard lock(mutex);
        for (auto it = parsed.begin(); it != parsed.end(); ++it) {
            if (it->bytes == bytes) {
                std::rotate(it, it + 1, parsed.end());
                return parsed.back().index;
            }
        }
    }
    auto built = std::make_shared<ReadIndex>();
    buildIndex(bytes, *built);
    std::shared_ptr<const ReadIndex> index = std::move(built);
    const std::lock_guard lock(mutex);
    if (parsed.size() >= 4)
        parsed.erase(parsed.begin());
    parsed.push_back({bytes, index});
    return index;
}

QString valueIn(const QByteArray& bytes, const QString& section, const QString& key)
{
    return lookUp(*indexOf(bytes), bytes, section, key);
}

// The file a write must replace: a symlink is followed to its target, so the link itself stays.
QByteArray followLinks(const QString& path)
{
    int error = 0;
    const QByteArray target = fs::FollowLinks(QFile::encodeName(path), &error);
    if (target.isEmpty())
        failWrite(path, systemReason(error));
    return target;
}

void validate(const QString& path, const QString& section, const QString& key, const QString& value)
{
    auto hasLineBreak = [](const QString& text) { return text.contains(u'\r') || text.contains(u'\n'); };
    const QString sectionName = trimBlanks(section);
    if (sectionName.isEmpty() || hasLineBreak(section) || section.contains(u']'))
        failWrite(path, QStringLiteral("geçersiz bölüm adı: \"%1\"").arg(section));
    // A key that reads back as a comment or a section line would be lost the same way.
    const QString keyName = trimBlanks(key);
    if (keyName.isEmpty() || hasLineBreak(key) || key.contains(u'=') || keyName.startsWith(u';') ||
        keyName.startsWith(u'['))
        failWrite(path, QStringLiteral("geçersiz anahtar adı: \"%1\"").arg(key));
    if (hasLineBreak(value))
        failWrite(path, QStringLiteral("değer satır sonu içeremez"));
}

// What setValue needs to know of a line, worked out once per write rather than once per entry, so a save
// of many keys into a large file stays one pass over it.
struct LineInfo {
    Entry entry;
    bool filled; // anything but blanks
};

std::vector<LineInfo> describe(const Document& doc)
{
    std::vector<LineInfo> info;
    info.reserve(doc.lines.size());
    for (const RawLine& line : doc.lines) {
        const QString text = decode(line.content, doc.encoding);
        info.push_back({classify(text), !trimBlanks(text).isEmpty()});
    }
    return info;
}

// Puts "key=value" in place, touching no other line's bytes; info follows the lines.
void setValue(Document& doc, std::vector<LineInfo>& info, const QString& section, const QString& key,
              const QString& value)
{
    const bool utf16 = doc.encoding == Encoding::Utf16Le;
    QByteArray newline = utf16 ? QByteArray("\r\0\n\0", 4) : QByteArray("\r\n");
    for (const RawLine& line : doc.lines) {
        if (!line.eol.isEmpty()) {
            newline = line.eol;
            break;
        }
    }
    auto endLine = [&](RawLine& line) {
        if (line.eol.isEmpty())
            line.eol = newline;
    };

    const auto count = doc.lines.size();
    std::size_t sectionLine = 0;
    while (sectionLine < count && !(info[sectionLine].entry.kind == Entry::Kind::Section &&
                                    sameName(info[sectionLine].entry.name, section)))
        ++sectionLine;

    if (sectionLine == count) {
        if (!doc.lines.empty())
            endLine(doc.lines.back());
        doc.lines.push_back({encode(u'[' + section + u']', doc.encoding), newline});
        doc.lines.push_back({encode(key + u'=' + value, doc.encoding), newline});
        info.push_back({{Entry::Kind::Section, section, {}}, true});
        info.push_back({{Entry::Kind::Key, key, value}, true});
        return;
    }

    std::size_t lastFilled = sectionLine;
    for (std::size_t i = sectionLine + 1; i < count && info[i].entry.kind != Entry::Kind::Section; ++i) {
        RawLine& line = doc.lines[i];
        if (info[i].entry.kind == Entry::Kind::Key && sameName(info[i].entry.name, key)) {
            // Keep the key as it is spelled and indented in the file; only the value changes.
            const QByteArray eq = encode(QStringLiteral("="), doc.encoding);
            qsizetype at = line.content.indexOf(eq);
            while (utf16 && at >= 0 && at % 2 != 0)
                at = line.content.indexOf(eq, at + 1);
            QByteArray prefix;
            if (at >= 0) {
                prefix = line.content.left(at + eq.size());
            } else {
                QString name = decode(line.content, doc.encoding);
                while (!name.isEmpty() && isBlank(name.back()))
                    name.chop(1);
                prefix = encode(name + u'=', doc.encoding);
            }
            line.content = prefix + encode(value, doc.encoding);
            endLine(line);
            return;
        }
        if (info[i].filled)
            lastFilled = i;
    }
    endLine(doc.lines[lastFilled]);
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1,
                     RawLine{encode(key + u'=' + value, doc.encoding), newline});
    info.insert(info.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1,
                LineInfo{{Entry::Kind::Key, key, value}, true});
}

// A Windows-1254 file that must take a character outside the code page becomes UTF-8 as a whole: every
// line keeps its text, and no character turns into "?".
void switchToUtf8(Document& doc)
{
    for (RawLine& line : doc.lines) {
        line.content = decode(line.content, Encoding::Cp1254).toUtf8();
    }
    doc.encoding = Encoding::Utf8;
    doc.bom.clear();
}

QByteArray join(const Document& doc)
{
    QByteArray out = doc.bom;
    for (const RawLine& line : doc.lines)
        out += line.content + line.eol;
    return out;
}

// Replaces target atomically; a new file takes newFileMode or the umask, a replaced one keeps its owner
// and mode.
void replaceFile(const QString& path, const QByteArray& target, const QByteArray& data,
                 const struct stat* old, std::optional<mode_t> newFileMode)
{
    const int error = newFileMode ? fs::ReplaceFile(target, data, *newFileMode, old, fs::CreateMask::Exact)
                                  : fs::ReplaceFile(target, data, 0666, old);
    if (error)
        failWrite(path, systemReason(error));
}

} // namespace

QString ReadValue(const QString& path, const QString& section, const QString& key)
{
    const FileRead read = readRegularFile(QFile::encodeName(path));
    if (read.outcome != FileRead::Outcome::Read)
        return {};
    return valueIn(read.bytes, section, key);
}

QString ReadValueOrFail(const QString& path, const QString& section, const QString& key)
{
    const FileRead read = readRegularFile(QFile::encodeName(path));
    switch (read.outcome) {
    case FileRead::Outcome::Missing:
        return {};
    case FileRead::Outcome::Refused:
        throw Error(QStringLiteral("Ayar dosyası okunamadı: %1 (%2)").arg(path, read.reason));
    case FileRead::Outcome::Read:
        break;
    }
    return valueIn(read.bytes, section, key);
}

Snapshot::Snapshot() = default;

Snapshot Snapshot::Read(const QString& path)
{
    const FileRead read = readRegularFile(QFile::encodeName(path));
    if (read.outcome == FileRead::Outcome::Refused)
        throw Error(QStringLiteral("Ayar dosyası okunamadı: %1 (%2)").arg(path, read.reason));
    Snapshot snapshot;
    if (read.outcome == FileRead::Outcome::Read) {
        snapshot.bytes_ = read.bytes;
        snapshot.index_ = indexOf(read.bytes);
    }
    return snapshot;
}

QString Snapshot::value(const QString& section, const QString& key) const
{
    if (!index_)
        return {};
    return lookUp(*static_cast<const ReadIndex*>(index_.get()), bytes_, section, key);
}

quint64 BytesExamined()
{
    return examined.load(std::memory_order_relaxed);
}

QString DecodeText(const QByteArray& bytes)
{
    const Encoding encoding = detectEncoding(bytes);
    return decode(bytes.mid(bomLength(encoding)), encoding);
}

void WriteValues(const QString& path, const QList<SettingEntry>& entries, std::optional<mode_t> newFileMode)
{
    // Every entry is checked before anything is read or written, so one bad entry writes none.
    for (const SettingEntry& entry : entries)
        validate(path, entry.section, entry.key, entry.value);
    if (entries.isEmpty())
        return;

    const QByteArray target = followLinks(path);
    const FileRead read = readRegularFile(target);
    if (read.outcome == FileRead::Outcome::Refused)
        failWrite(path, read.reason);
    const bool exists = read.outcome == FileRead::Outcome::Read;
    if (exists) {
        // The mode bits stand for the read-only attribute; root would pass access() regardless.
        if ((read.st.st_mode & 0222) == 0)
            failWrite(path, QStringLiteral("dosya salt okunur"));
        if (::access(target.constData(), W_OK) != 0)
            failWrite(path, systemReason(errno));
    }

    Document doc = splitLines(read.bytes);
    if (doc.encoding == Encoding::Utf16Le && read.bytes.size() % 2 != 0)
        failWrite(path, QStringLiteral("UTF-16 dosyasının uzunluğu tek sayı; dosya bozuk"));
    if (doc.encoding == Encoding::Cp1254) {
        const bool fits = std::all_of(entries.begin(), entries.end(), [](const SettingEntry& entry) {
            return fitsCp1254(trimBlanks(entry.section)) && fitsCp1254(trimBlanks(entry.key)) &&
                   fitsCp1254(entry.value);
        });
        if (!fits)
            switchToUtf8(doc);
    }
    // In order, on one document: the same lines as one write per entry would leave.
    std::vector<LineInfo> info = describe(doc);
    for (const SettingEntry& entry : entries)
        setValue(doc, info, trimBlanks(entry.section), trimBlanks(entry.key), entry.value);
    const QByteArray data = join(doc);
    // A file the reader would refuse is not written either.
    if (data.size() > kMaxFileSize)
        failWrite(path, tooLarge());
    replaceFile(path, target, data, exists ? &read.st : nullptr, newFileMode);
}

void WriteValue(const QString& path, const QString& section, const QString& key, const QString& value,
                std::optional<mode_t> newFileMode)
{
    WriteValues(path, {SettingEntry{section, key, value}}, newFileMode);
}

} // namespace sorvelin::ini
