#pragma once

// A second, deliberately simple reader of profile files, and the writer's rule for a
// key's line, for the fuzz targets to compare against: it decodes the whole file first
// and then works on text, where the program parses bytes and decodes only the pieces it
// needs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace fuzz_reference {

inline const QByteArray kBom("\xEF\xBB\xBF");

struct Text {
    bool bom = false; // a UTF-8 byte order mark
    bool utf8 = true;
    bool utf16 = false;           // UTF-16 behind its mark, FF FE or FE FF
    bool wellFormedUtf16 = false; // every code unit pairs up, no odd last byte
    QString text;                 // after the byte order mark
};

// Windows-1251 as Qt's ICU converter reads it, one byte at a time, looked up once.
inline const QString& Cp1251Table() {
    static const QString table = [] {
        QStringDecoder cp1251("windows-1251", QStringDecoder::Flag::ConvertInitialBom);
        if (!cp1251.isValid()) {
            std::fprintf(stderr, "no Windows-1251 decoder in this Qt\n");
            std::abort();
        }
        QString t;
        for (int b = 0; b < 256; ++b) {
            const QString c = cp1251(QByteArray(1, char(b)));
            if (c.size() != 1) {
                std::fprintf(stderr, "byte %d is no one character in Windows-1251\n", b);
                std::abort();
            }
            t += c;
        }
        return t;
    }();
    return table;
}

inline QString From1251(const QByteArray& bytes) {
    const QString& table = Cp1251Table();
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes)
        text += table[static_cast<unsigned char>(b)];
    return text;
}

// UTF-16 after a mark of FF FE (little-endian) or FE FF (big-endian); a code unit that
// pairs with nothing, and an odd last byte, read as U+FFFD.
inline Text DecodeUtf16(const QByteArray& file) {
    Text t;
    t.utf8 = false;
    t.utf16 = true;
    const bool little = file.startsWith("\xFF\xFE");
    QString units;
    for (qsizetype i = 2; i + 1 < file.size(); i += 2) {
        const auto a = static_cast<unsigned char>(file[i]);
        const auto b = static_cast<unsigned char>(file[i + 1]);
        units += QChar(little ? char16_t(a | b << 8) : char16_t(a << 8 | b));
    }
    t.wellFormedUtf16 = file.size() % 2 == 0 && units.isValidUtf16();
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units[i].isHighSurrogate() && i + 1 < units.size() && units[i + 1].isLowSurrogate()) {
            t.text += units[i];
            t.text += units[++i];
        } else {
            t.text += units[i].isSurrogate() ? QChar(QChar::ReplacementCharacter) : units[i];
        }
    }
    if (file.size() % 2 != 0)
        t.text += QChar(QChar::ReplacementCharacter);
    return t;
}

// UTF-16 behind its mark; strict UTF-8 where it decodes without an error; otherwise
// Windows-1251.
inline Text Decode(const QByteArray& file) {
    if (file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF"))
        return DecodeUtf16(file);
    Text t;
    t.bom = file.startsWith(kBom);
    const QByteArray body = t.bom ? file.mid(kBom.size()) : file;
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    t.text = utf8(body);
    if (!utf8.hasError())
        return t;
    t.utf8 = false;
    t.text = From1251(body);
    return t;
}

inline bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

inline QString Trim(QString s) {
    while (!s.isEmpty() && IsBlank(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && IsBlank(s.back()))
        s.chop(1);
    return s;
}

// The lines, each without its break (CR LF, LF or a lone CR).
inline QStringList Lines(const QString& text) {
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << current;
            current.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

// The lines with their breaks kept, so that joining them gives the text back.
inline QStringList LinesWithBreaks(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// A heading's name, or nullopt for a line that is no heading.
inline std::optional<QString> HeadingName(const QString& line) {
    const QString t = Trim(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']', 1);
    if (close < 0)
        return std::nullopt;
    return Trim(t.mid(1, close - 1));
}

struct KeyLine {
    QString name;
    QString value;
};

// A key line's name and value, or nullopt for any other line.
inline std::optional<KeyLine> ParseKeyLine(const QString& line) {
    const QString t = Trim(line);
    if (t.isEmpty() || t.startsWith(u'['))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return KeyLine{Trim(t.left(eq)), Trim(t.mid(eq + 1))};
}

inline bool SameName(const QString& a, const QString& b) {
    return a.toCaseFolded() == b.toCaseFolded();
}

// A value as the reader returns it: without the blanks around it, without one pair of
// enclosing quote marks, cut to 2047 characters (a pair of surrogates counting once).
inline QString AsRead(const QString& raw) {
    QString v = Trim(raw);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    qsizetype i = 0;
    int count = 0;
    while (i < v.size() && count < 2047) {
        i += (v[i].isHighSurrogate() && i + 1 < v.size() && v[i + 1].isLowSurrogate()) ? 2 : 1;
        ++count;
    }
    return v.left(i);
}

// Where the key stands among the file's lines: in the first section of that name, its
// first line of that key.
inline std::optional<qsizetype> KeyLineIndex(const QStringList& lines, const QString& section,
                                             const QString& key) {
    const QString sec = Trim(section);
    const QString name = Trim(key);
    bool seen = false;
    bool inside = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto heading = HeadingName(lines[i])) {
            if (seen)
                return std::nullopt;
            inside = SameName(*heading, sec);
            seen = inside;
        } else if (inside) {
            const auto k = ParseKeyLine(lines[i]);
            if (k && SameName(k->name, name))
                return i;
        }
    }
    return std::nullopt;
}

// The value of the key in the first section of that name, its first line of that key.
inline std::optional<QString> Find(const QStringList& lines, const QString& section,
                                   const QString& key) {
    const auto at = KeyLineIndex(lines, section, key);
    if (!at)
        return std::nullopt;
    return AsRead(ParseKeyLine(lines[*at])->value);
}

// What the writer makes of a key's existing line (given with its break): the name as the
// line spells it, "=", the value, and the line's own break. Nothing else of it stays.
inline QString KeyLineAsWritten(const QString& lineWithBreak, const QString& value) {
    qsizetype end = lineWithBreak.size();
    while (end > 0 && (lineWithBreak[end - 1] == u'\r' || lineWithBreak[end - 1] == u'\n'))
        --end;
    const auto k = ParseKeyLine(lineWithBreak.left(end));
    return k->name + u'=' + value + lineWithBreak.mid(end);
}

inline std::optional<QString> Find(const QByteArray& file, const QString& section,
                                   const QString& key) {
    return Find(Lines(Decode(file).text), section, key);
}

// Section and key names that occur in the file, for targets that want to hit them.
struct Names {
    QStringList sections;
    QStringList keys;
};

inline Names NamesIn(const QStringList& lines) {
    Names names;
    for (const QString& line : lines) {
        if (const auto heading = HeadingName(line))
            names.sections << *heading;
        else if (const auto k = ParseKeyLine(line))
            names.keys << k->name;
    }
    return names;
}

} // namespace fuzz_reference
