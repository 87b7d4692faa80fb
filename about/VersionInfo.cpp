#include "about/VersionInfo.h"

#include <QStringList>

namespace {

// "0.5.5.0" -> {0, 5, 5, 0}; missing parts count as 0.
std::array<int, 4> versionNumbers(const QString& text) {
    std::array<int, 4> numbers{};
    const QStringList parts = text.split(u'.');
    for (std::size_t i = 0; i < numbers.size() && i < std::size_t(parts.size()); ++i)
        numbers[i] = parts[qsizetype(i)].toInt();
    return numbers;
}

TVersionRecord makeVersionRecord() {
    TVersionRecord record;
    record.FileVersionText = QStringLiteral(DAWNLING_FILE_VERSION);
    record.ProductVersionText = QStringLiteral(DAWNLING_PRODUCT_VERSION);
    record.FileVersion = versionNumbers(record.FileVersionText);
    record.ProductVersion = record.FileVersion; // one number for both, as built
    record.LegalCopyright =
        QStringLiteral("© 2026 Команда Dawnling. Бесплатная программа, распространяется свободно.");
    return record;
}

} // namespace

const TVersionRecord& VersionRecord() {
    static const TVersionRecord record = makeVersionRecord();
    return record;
}
