#pragma once

// The input layout of the profile targets: the file's bytes, optionally followed by
// NUL-separated names (and a value) at the end. Without them the targets take their
// names from the file, so plain INI files are good seeds as they are.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace fuzz_input {

struct Split {
    QByteArray file;
    QList<QString> fields; // empty when the input has no trailer
};

// UTF-8 with replacement characters for broken sequences; a leading U+FEFF stays.
inline QString Text(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return utf8(bytes);
}

// The last `count` NUL-separated fields of the input, and the file before them.
inline Split SplitInput(const uint8_t* data, std::size_t size, int count) {
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    Split split;
    qsizetype end = all.size();
    QList<QString> fields;
    for (int i = 0; i < count; ++i) {
        const qsizetype nul = end == 0 ? -1 : all.lastIndexOf('\0', end - 1);
        if (nul < 0) {
            split.file = all;
            return split;
        }
        fields.prepend(Text(all.mid(nul + 1, end - nul - 1)));
        end = nul;
    }
    split.file = all.left(end);
    split.fields = fields;
    return split;
}

} // namespace fuzz_input
