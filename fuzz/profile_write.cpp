// The profile-file writer on arbitrary bytes (UTF-8, Windows-1251 or UTF-16). For every write it
// checks that what can be stored is stored and reads back as the reader returns it, that what
// cannot is refused, that an existing key's line becomes name=value, that no other line changes and
// no other key reads differently, and that writing the same again changes nothing.

#include "FuzzInput.h"
#include "ProfileReference.h"

#include "platform/Profile.h"

#include <cstdio>
#include <cstdlib>

using namespace fuzz_reference;

namespace {

[[noreturn]] void Fail(const char* what, const QByteArray& file, const QString& section,
                       const QString& key, const QString& value) {
    std::fprintf(stderr, "%s\nfile: %s\nsection \"%s\" key \"%s\" value \"%s\"\n", what,
                 file.toPercentEncoding(" []=;\"'").constData(), qPrintable(section),
                 qPrintable(key), qPrintable(value));
    std::abort();
}

bool hasLineBreak(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

// Names and values that read back as themselves once written.
bool storable(const QString& section, const QString& key, const QString& value) {
    const QString sec = Trim(section);
    const QString name = Trim(key);
    return !sec.isEmpty() && !hasLineBreak(sec) && !sec.contains(u']') && !name.isEmpty() &&
           !hasLineBreak(name) && !name.contains(u'=') && !name.startsWith(u'[') &&
           !hasLineBreak(value);
}

// The file's lines as text: at most one of them may change, and at most three be added
// (a line break after a last line without one, a heading, the key).
bool onlyOneLineTouched(const QByteArray& before, const QByteArray& after) {
    const QStringList a = LinesWithBreaks(Decode(before).text);
    const QStringList b = LinesWithBreaks(Decode(after).text);
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const qsizetype changed = a.size() - prefix - suffix;
    const qsizetype added = b.size() - prefix - suffix;
    return changed <= 1 && added >= changed && added - changed <= 3;
}

void CheckWrite(const QByteArray& file, const QString& section, const QString& key,
                const QString& value, const Names& others) {
    const std::optional<QByteArray> out = platform::SetProfileValue(file, section, key, value);
    // A UTF-16 file whose code units do not all pair up cannot be rewritten exactly.
    const Text before = Decode(file);
    if (!storable(section, key, value) || (before.utf16 && !before.wellFormedUtf16)) {
        if (out)
            Fail("stored what cannot read back", file, section, key, value);
        return;
    }
    if (!out)
        Fail("refused a storable value", file, section, key, value);

    const QString expected = AsRead(value);
    if (platform::FindProfileValue(*out, section, key) != expected)
        Fail("does not read back", file, section, key, value);
    if (Find(*out, section, key) != expected)
        Fail("reads back otherwise by the plain reader", file, section, key, value);
    if (out->startsWith(kBom) != file.startsWith(kBom))
        Fail("byte order mark changed", file, section, key, value);
    if (Decode(file).utf8 && !Decode(*out).utf8)
        Fail("a UTF-8 file stopped being UTF-8", file, section, key, value);
    if (before.utf16 && (!Decode(*out).utf16 || out->first(2) != file.first(2)))
        Fail("a UTF-16 file changed its encoding or byte order", file, section, key, value);
    if (!onlyOneLineTouched(file, *out))
        Fail("other lines changed", file, section, key, value);
    for (const QString& s : others.sections) {
        for (const QString& k : others.keys) {
            if (SameName(s, Trim(section)) && SameName(k, Trim(key)))
                continue;
            if (platform::FindProfileValue(file, s, k) != platform::FindProfileValue(*out, s, k))
                Fail(qPrintable(QStringLiteral("another key reads differently: ") + s + u'/' + k),
                     file, section, key, value);
        }
    }
    // An existing key's line is rewritten whole as name=value, keeping only the name's
    // spelling and the line's break.
    const QStringList linesBefore = LinesWithBreaks(Decode(file).text);
    if (const auto at = KeyLineIndex(Lines(Decode(file).text), section, key)) {
        QStringList expectedLines = linesBefore;
        expectedLines[*at] = KeyLineAsWritten(linesBefore[*at], value);
        if (LinesWithBreaks(Decode(*out).text) != expectedLines)
            Fail("the key's line is not written as name=value", file, section, key, value);
    }
    if (platform::SetProfileValue(*out, section, key, value) != out)
        Fail("writing the same again changed the file", file, section, key, value);
}

const QStringList& values() {
    static const QStringList values = {
        QStringLiteral("v"),
        QString(),
        QStringLiteral("  padded\t"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'x'"),
        QStringLiteral("Вставай!!!"),
        QStringLiteral("日本"),
        QStringLiteral("a=b"),
        QString::fromUtf8("\xF0\x9F\x98\x80 outside the BMP"),
        QStringLiteral("\uFEFFafter a byte order mark"),
        QString(2100, u'z'),
        QString::fromUtf8("\xF0\x9F\x98\x80").repeated(2100),
    };
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz_input::Split in = fuzz_input::SplitInput(data, size, 3);
    Names names = NamesIn(Lines(Decode(in.file).text));
    names.sections = names.sections.mid(0, 3);
    names.keys = names.keys.mid(0, 3);
    if (!in.fields.isEmpty()) {
        CheckWrite(in.file, in.fields[0], in.fields[1], in.fields[2], names);
        return 0;
    }
    Names targets = names;
    targets.sections << QStringLiteral("New section");
    targets.keys << QStringLiteral("NewKey");
    qsizetype pick = in.file.size();
    for (const QString& section : targets.sections)
        for (const QString& key : targets.keys)
            CheckWrite(in.file, section, key, values()[pick++ % values().size()], names);
    return 0;
}
