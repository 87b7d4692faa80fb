#include "platform/Profile.h"

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/Services.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

const QString kDefaultWindowsDirectory = QStringLiteral("/var/lib/dawnling");

// ---------------------------------------------------------------------------
// Text: UTF-8, or Windows-1251 for older files written in that code page.

// Bytes 0x80..0xFF of Windows-1251. The one unassigned byte, 0x98, maps to U+0098 so
// that every byte converts and converts back.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

QString decode1251(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[i] = QChar(b < 0x80 ? char16_t(b) : kCp1251High[b - 0x80]);
    }
    return text;
}

std::optional<QByteArray> encode1251(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            bytes.append(char(u));
            continue;
        }
        const auto* hit = std::find(std::begin(kCp1251High), std::end(kCp1251High), u);
        if (hit == std::end(kCp1251High))
            return std::nullopt;
        bytes.append(char(0x80 + (hit - std::begin(kCp1251High))));
    }
    return bytes;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

bool hasNonAscii(QByteArrayView bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

const QByteArrayView kBom("\xEF\xBB\xBF");

struct Encoding {
    qsizetype bomSize = 0;
    bool utf8 = true;
};

Encoding detectEncoding(QByteArrayView file) {
    Encoding e;
    if (file.startsWith(kBom))
        e.bomSize = kBom.size();
    e.utf8 = isValidUtf8(file.sliced(e.bomSize));
    return e;
}

// ---------------------------------------------------------------------------
// UTF-16 with a byte order mark, as the profile functions write a file created as
// Unicode. Such a file is worked on as UTF-8 behind a UTF-8 mark (so that a U+FEFF after
// the mark stays text) and turned back into UTF-16 in its own byte order.

enum class Utf16Order { None, Little, Big };

Utf16Order utf16Mark(QByteArrayView file) {
    if (file.startsWith("\xFF\xFE"))
        return Utf16Order::Little;
    if (file.startsWith("\xFE\xFF"))
        return Utf16Order::Big;
    return Utf16Order::None;
}

constexpr qsizetype kUtf16MarkSize = 2;

// The code units after the mark; an odd last byte is left out.
QString utf16Units(QByteArrayView file, Utf16Order order) {
    const QByteArrayView body = file.sliced(kUtf16MarkSize);
    QString text(body.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto first = static_cast<unsigned char>(body[2 * i]);
        const auto second = static_cast<unsigned char>(body[2 * i + 1]);
        text[i] = QChar(order == Utf16Order::Little ? char16_t(first | second << 8)
                                                    : char16_t(first << 8 | second));
    }
    return text;
}

// Whether every code unit pairs up: a file that does not cannot be rewritten exactly.
bool isWellFormedUtf16(QByteArrayView file, Utf16Order order) {
    return file.size() % 2 == 0 && utf16Units(file, order).isValidUtf16();
}

// The text as UTF-8 behind a UTF-8 mark; a code unit that does not pair up, and an odd
// last byte, read as U+FFFD.
QByteArray utf16ToUtf8(QByteArrayView file, Utf16Order order) {
    QString text = utf16Units(file, order);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    if (file.size() % 2 != 0)
        text.append(QChar::ReplacementCharacter);
    return kBom.toByteArray() + text.toUtf8();
}

QByteArray utf8ToUtf16(QByteArrayView utf8, Utf16Order order) {
    // A U+FEFF right after the mark is text: QString::fromUtf8 would drop it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    const QString text = decoder(utf8.sliced(kBom.size()));
    QByteArray out;
    out.reserve(kUtf16MarkSize + text.size() * 2);
    out.append(order == Utf16Order::Little ? "\xFF\xFE" : "\xFE\xFF", kUtf16MarkSize);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char high = char(u >> 8);
        const char low = char(u & 0xFF);
        out.append(order == Utf16Order::Little ? low : high);
        out.append(order == Utf16Order::Little ? high : low);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Lines. A line ends at CR LF, LF or a lone CR, or at the end of the file.

struct Line {
    qsizetype begin = 0; // first byte
    qsizetype end = 0;   // end of its text, before the line break
    qsizetype next = 0;  // first byte of the next line
};

Line lineAt(QByteArrayView f, qsizetype pos) {
    Line line{pos, pos, pos};
    const qsizetype n = f.size();
    qsizetype e = pos;
    while (e < n && f[e] != '\n' && f[e] != '\r')
        ++e;
    line.end = e;
    if (e < n)
        e += (f[e] == '\r' && e + 1 < n && f[e + 1] == '\n') ? 2 : 1;
    line.next = e;
    return line;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
    bool empty() const { return begin == end; }
};

Span trimmed(QByteArrayView f, qsizetype b, qsizetype e) {
    while (b < e && isBlank(f[b]))
        ++b;
    while (e > b && isBlank(f[e - 1]))
        --e;
    return {b, e};
}

QStringView trimmed(QStringView s) {
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

struct ParsedLine {
    enum class Kind { Other, Header, Key } kind = Kind::Other;
    Span name;
    Span value;            // a key's value without the blanks around it
    qsizetype equals = -1; // a key's first "="
};

ParsedLine parseLine(QByteArrayView f, const Line& line) {
    ParsedLine p;
    const Span text = trimmed(f, line.begin, line.end);
    if (text.empty())
        return p;
    if (f[text.begin] == '[') {
        for (qsizetype i = text.begin + 1; i < line.end; ++i) {
            if (f[i] == ']') {
                p.kind = ParsedLine::Kind::Header;
                p.name = trimmed(f, text.begin + 1, i);
                break;
            }
        }
        return p;
    }
    for (qsizetype i = text.begin; i < line.end; ++i) {
        if (f[i] == '=') {
            p.kind = ParsedLine::Kind::Key;
            p.equals = i;
            p.name = trimmed(f, text.begin, i);
            p.value = trimmed(f, i + 1, line.end);
            break;
        }
    }
    return p;
}

QString decodeSpan(QByteArrayView f, Span s, const Encoding& enc) {
    const QByteArrayView bytes = f.sliced(s.begin, s.end - s.begin);
    if (!enc.utf8)
        return decode1251(bytes);
    // QString::fromUtf8 drops a U+FEFF at the start of what it decodes; only the one
    // at the start of the file is a byte order mark, anywhere else it is text.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return utf8(bytes);
}

bool namesMatch(QByteArrayView f, Span name, QStringView wanted, const Encoding& enc) {
    return decodeSpan(f, name, enc).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Where a key stands: the first section of the name and, in it, the first line of the key.
struct Location {
    std::optional<Line> header;
    std::optional<Line> lastKey; // last key line of that section seen so far
    std::optional<Line> keyLine;
    ParsedLine key;
};

Location locate(QByteArrayView f, const Encoding& enc, QStringView section, QStringView key) {
    Location loc;
    bool inSection = false;
    qsizetype pos = enc.bomSize;
    while (pos < f.size()) {
        const Line line = lineAt(f, pos);
        const ParsedLine p = parseLine(f, line);
        if (p.kind == ParsedLine::Kind::Header) {
            if (loc.header)
                break; // later sections of the same name are never looked at
            inSection = namesMatch(f, p.name, section, enc);
            if (inSection)
                loc.header = line;
        } else if (inSection && p.kind == ParsedLine::Kind::Key) {
            loc.lastKey = line;
            if (namesMatch(f, p.name, key, enc)) {
                loc.keyLine = line;
                loc.key = p;
                break;
            }
        }
        pos = line.next;
    }
    return loc;
}

QString cutToMaxLength(const QString& s) {
    qsizetype i = 0;
    qsizetype count = 0;
    while (i < s.size() && count < MaxProfileValueLength) {
        const bool pair = s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
        ++count;
    }
    return s.left(i);
}

bool hasLineBreak(QStringView s) {
    return s.contains(u'\n') || s.contains(u'\r');
}

// ---------------------------------------------------------------------------
// Files.

QString resolvePath(const QString& fileName) {
    if (fileName.isEmpty())
        return {};
    if (!fileName.contains(u'/'))
        return WindowsDirectory() + u'/' + fileName;
    return fileName;
}

struct FileContent {
    bool exists = false;
    QByteArray bytes;
    struct stat st {};
};

// The file's bytes; exists false when there is no such file; nullopt when it cannot be
// read, is no regular file or is too large.
std::optional<FileContent> readFile(const QString& path) {
    FileContent content;
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so a FIFO planted in the file's place cannot hang the program.
    FileDescriptor fd(
        ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return content;
        // Every user may plant a link in the shared folder. Read through, it would copy a
        // file of the reader's own (with its permission bits) into the shared file on the
        // next save; so a link counts as no file, and the next write replaces it.
        struct stat link {};
        if (errno == ELOOP && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return content;
        return std::nullopt;
    }
    if (::fstat(fd.get(), &content.st) != 0 || !S_ISREG(content.st.st_mode) ||
        content.st.st_size > MaxProfileFileSize)
        return std::nullopt;
    content.exists = true;
    content.bytes.resize(qsizetype(content.st.st_size));
    qsizetype got = 0;
    for (;;) {
        if (got == content.bytes.size()) {
            // The file may have grown since fstat.
            if (content.bytes.size() > MaxProfileFileSize)
                return std::nullopt;
            content.bytes.resize(std::max<qsizetype>(64, content.bytes.size() * 2));
        }
        const ssize_t n =
            ::read(fd.get(), content.bytes.data() + got, size_t(content.bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > MaxProfileFileSize)
        return std::nullopt;
    content.bytes.resize(got);
    return content;
}

// SetProfileValue on a UTF-8 or Windows-1251 file, for names and a value that can be stored.
QByteArray setValue8(QByteArrayView file, QStringView section, QStringView key, QStringView value) {
    const QStringView sec = trimmed(section);
    const QStringView name = trimmed(key);

    const Encoding enc = detectEncoding(file);
    bool encodable = true;
    auto encode = [&](QStringView text) -> QByteArray {
        if (enc.utf8)
            return text.toUtf8();
        auto bytes = encode1251(text);
        encodable = encodable && bytes.has_value();
        return bytes.value_or(QByteArray());
    };

    const QByteArrayView crlf("\r\n");
    const Location loc = locate(file, enc, sec, name);
    QByteArray out;
    out.reserve(file.size() + sec.size() * 3 + name.size() * 3 + value.size() * 3 + 8);
    if (loc.keyLine) {
        // The key's line becomes "name=value" with the name spelled as the file has it;
        // blanks around the name and the old value go, the line's own break stays.
        const Span name = loc.key.name;
        out.append(file.first(loc.keyLine->begin));
        out.append(file.sliced(name.begin, name.end - name.begin));
        out.append('=');
        out.append(encode(value));
        out.append(file.sliced(loc.keyLine->end));
    } else if (loc.header) {
        const Line after = loc.lastKey ? *loc.lastKey : *loc.header;
        out.append(file.first(after.next));
        if (after.next == after.end) // the last line of the file had no line break
            out.append(crlf);
        out.append(encode(name));
        out.append('=');
        out.append(encode(value));
        out.append(crlf);
        out.append(file.sliced(after.next));
    } else {
        out.append(file);
        if (file.size() > enc.bomSize && file.back() != '\n' && file.back() != '\r')
            out.append(crlf);
        out.append('[');
        out.append(encode(sec));
        out.append(']');
        out.append(crlf);
        out.append(encode(name));
        out.append('=');
        out.append(encode(value));
        out.append(crlf);
    }

    if (!enc.utf8) {
        // A Windows-1251 file stays so while the new text fits the code page and the
        // result still reads as Windows-1251; otherwise the whole file becomes UTF-8.
        const QByteArrayView body = QByteArrayView(out).sliced(enc.bomSize);
        if (!encodable || (hasNonAscii(body) && isValidUtf8(body))) {
            QByteArray converted = file.first(enc.bomSize).toByteArray();
            converted.append(decode1251(file.sliced(enc.bomSize)).toUtf8());
            return setValue8(converted, section, key, value);
        }
    }
    return out;
}

} // namespace

QString WindowsDirectory() {
    const QString& folder = CurrentServices().profileFolder;
    return folder.isEmpty() ? kDefaultWindowsDirectory : folder;
}

std::optional<QString> FindProfileValue(QByteArrayView file, QStringView section, QStringView key) {
    if (const Utf16Order order = utf16Mark(file); order != Utf16Order::None)
        return FindProfileValue(utf16ToUtf8(file, order), section, key);
    const Encoding enc = detectEncoding(file);
    const Location loc = locate(file, enc, trimmed(section), trimmed(key));
    if (!loc.keyLine)
        return std::nullopt;
    QString value = decodeSpan(file, loc.key.value, enc);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return cutToMaxLength(value);
}

bool CanStoreProfileValue(QStringView section, QStringView key, QStringView value) {
    const QStringView sec = trimmed(section);
    const QStringView name = trimmed(key);
    if (sec.isEmpty() || hasLineBreak(sec) || sec.contains(u']'))
        return false;
    if (name.isEmpty() || hasLineBreak(name) || name.contains(u'=') || name.front() == u'[')
        return false;
    return !hasLineBreak(value);
}

bool ProfileValueReadsBack(QStringView value) {
    const auto bytes = SetProfileValue({}, u"s", u"k", value);
    if (!bytes)
        return false;
    const auto back = FindProfileValue(*bytes, u"s", u"k");
    return back && *back == value;
}

std::optional<QByteArray> SetProfileValue(QByteArrayView file, QStringView section, QStringView key,
                                          QStringView value) {
    const ProfileValue one{section.toString(), key.toString(), value.toString()};
    ProfileEdit edit = SetProfileValues(file, {&one, 1});
    if (!edit.refused.empty())
        return std::nullopt;
    return std::move(edit.bytes);
}

ProfileEdit SetProfileValues(QByteArrayView file, std::span<const ProfileValue> values) {
    ProfileEdit edit;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!CanStoreProfileValue(values[i].section, values[i].key, values[i].value))
            edit.refused.push_back(i);
    const Utf16Order order = utf16Mark(file);
    if (order != Utf16Order::None && !isWellFormedUtf16(file, order))
        return edit;
    QByteArray bytes = order == Utf16Order::None ? file.toByteArray() : utf16ToUtf8(file, order);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::find(edit.refused.begin(), edit.refused.end(), i) == edit.refused.end())
            bytes = setValue8(bytes, values[i].section, values[i].key, values[i].value);
    edit.bytes = order == Utf16Order::None ? std::move(bytes) : utf8ToUtf16(bytes, order);
    return edit;
}

std::optional<QByteArray> ReadProfileFile(const QString& fileName) {
    const QString path = resolvePath(fileName);
    if (path.isEmpty())
        return std::nullopt;
    const auto content = readFile(path);
    if (!content || !content->exists)
        return std::nullopt;
    return content->bytes;
}

QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& fileName) {
    const auto bytes = ReadProfileFile(fileName);
    if (!bytes)
        return defaultValue;
    return FindProfileValue(*bytes, section, key).value_or(defaultValue);
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName) {
    const ProfileValue one{section, key, value};
    const ProfileWriteResult result = WriteProfileValues({&one, 1}, fileName);
    return result.written && result.refused.empty();
}

// The whole text is made in memory and replaces the file once, so a killed writer, or
// two writers at once, leave one whole write in the file and never a mix of two.
ProfileWriteResult WriteProfileValues(std::span<const ProfileValue> values,
                                      const QString& fileName) {
    ProfileWriteResult result;
    const QString path = resolvePath(fileName);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!CanStoreProfileValue(values[i].section, values[i].key, values[i].value))
            result.refused.push_back(i);
    if (path.isEmpty())
        return result;
    if (result.refused.size() == values.size()) { // nothing to write
        result.written = true;
        return result;
    }
    if (!fileName.contains(u'/') && !MakeFolders(WindowsDirectory()))
        return result;
    const auto old = readFile(path);
    if (!old)
        return result;
    const ProfileEdit edit = SetProfileValues(old->bytes, values);
    if (!edit.bytes)
        return result;
    std::optional<FileOwnership> replaced;
    if (old->exists)
        replaced = FileOwnership{old->st.st_uid, old->st.st_gid, old->st.st_mode};
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    result.written = ReplaceFile(folder, path.mid(slash + 1), *edit.bytes, replaced);
    return result;
}

bool WritePrivateProfileString(std::nullptr_t, std::nullptr_t, std::nullptr_t, const QString&) {
    return true;
}

} // namespace platform
