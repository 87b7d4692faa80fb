// The profile-file reader on arbitrary bytes, against the simple reader in
// ProfileReference.h: every section and key named in the file (and one that is not),
// or the names given after the file.

#include "FuzzInput.h"
#include "ProfileReference.h"

#include "platform/Profile.h"

#include <cstdio>
#include <cstdlib>

namespace {

QString show(const std::optional<QString>& v) {
    return v ? u'"' + *v + u'"' : QStringLiteral("(none)");
}

void Check(const QByteArray& file, const QStringList& lines, const QString& section,
           const QString& key) {
    const std::optional<QString> got = platform::FindProfileValue(file, section, key);
    const std::optional<QString> want = fuzz_reference::Find(lines, section, key);
    if (got != want) {
        std::fprintf(stderr, "section \"%s\" key \"%s\": read %s, expected %s\n",
                     qPrintable(section), qPrintable(key), qPrintable(show(got)),
                     qPrintable(show(want)));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz_input::Split in = fuzz_input::SplitInput(data, size, 2);
    const QStringList lines = fuzz_reference::Lines(fuzz_reference::Decode(in.file).text);
    if (!in.fields.isEmpty()) {
        Check(in.file, lines, in.fields[0], in.fields[1]);
        return 0;
    }
    fuzz_reference::Names names = fuzz_reference::NamesIn(lines);
    // A bounded number of pairs keeps each run fast on files with many lines.
    names.sections = names.sections.mid(0, 6);
    names.keys = names.keys.mid(0, 6);
    names.sections << QStringLiteral("missing");
    names.keys << QStringLiteral("missing");
    for (const QString& section : names.sections)
        for (const QString& key : names.keys)
            Check(in.file, lines, section, key);
    return 0;
}
