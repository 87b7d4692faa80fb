/*
 * Turns INI text into numbers and carries values between callers and the platform's profile
 * functions. Typed reads are layered: ReadBool calls ReadInteger, which hands the text from the
 * virtual ReadString to ParseInteger, so both file classes share one number syntax. TIniFile goes
 * to the profile functions on each call, while TMemIniFile answers from a snapshot and queues its
 * writes. Only UpdateFile sends that queue to the file; the destructor drops what is still
 * waiting.
 */
#include "toolkit/IniFile.h"

#include "platform/Log.h"
#include "platform/Profile.h"
#include "toolkit/Exception.h"

#include <QStringList>

#include <limits>

namespace toolkit {

namespace {
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

std::optional<qint32> ParseInteger(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == n)
        return std::nullopt; // empty, or a lone sign or prefix

    if (hex) {
        quint32 pattern = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            // Leading zeros don't count: "$00000000FF" is 255, while "$100000000" has nine
            // significant digits and is refused before the shift could lose its top bit.
            if (significant > 0 || d != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            pattern = (pattern << 4) | quint32(d);
        }
        // Unsigned negation wraps where signed negation could overflow: "-$FFFFFFFF" gives 1 and
        // "-$80000000" keeps its pattern.
        if (negative)
            pattern = 0u - pattern;
        return static_cast<qint32>(pattern);
    }

    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        // Lets the magnitude reach 2147483648, which only a negative number may have, and stops
        // there so that a long run of digits cannot overflow the 64-bit value.
        if (value > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Settles the case the loop let through: "-2147483648" passes, "2147483648" does not.
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return static_cast<qint32>(value);
}

int TCustomIniFile::ReadInteger(const QString& section, const QString& key,
                                int defaultValue) const {
    // A missing key reads as empty text, which ParseInteger refuses, so it takes the same path to
    // the default as malformed text.
    return ParseInteger(ReadString(section, key, QString())).value_or(defaultValue);
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

TIniFile::TIniFile(QString fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() {
    platform::WritePrivateProfileString(nullptr, nullptr, nullptr, fileName_);
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    return platform::GetPrivateProfileString(section, key, defaultValue, fileName_);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    if (!platform::WritePrivateProfileString(section, key, value, fileName_))
        throw EIniFileException(QStringLiteral("Unable to write to ") + fileName_);
}

TMemIniFile::TMemIniFile(QString fileName) : fileName_(std::move(fileName)) {}

TMemIniFile::~TMemIniFile() = default;

QString TMemIniFile::ReadString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    // The outer optional records that the read was tried, the inner one whether it found a file. A
    // missing file is therefore looked for once, and later reads keep returning their defaults.
    if (!read_)
        read_ = platform::ReadProfileFile(fileName_);
    if (!*read_)
        return defaultValue;
    return platform::FindProfileValue(**read_, section, key).value_or(defaultValue);
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // Nothing is merged: a key written twice is queued twice, in call order.
    pending_.push_back({section, key, value});
}

void TMemIniFile::UpdateFile() {
    const platform::ProfileWriteResult result = platform::WriteProfileValues(pending_, fileName_);
    // Throws with the queue intact, so a later UpdateFile tries the same writes again.
    if (!result.written) {
        qCWarning(platform::lcSettings, "nothing saved: %s cannot be written",
                  qUtf8Printable(fileName_));
        throw EIniFileException(QStringLiteral("Unable to write to ") + fileName_);
    }
    QStringList refused;
    // The refused entries are indexes into pending_, so their keys must be collected before it is
    // cleared. A key refused twice is named once.
    for (const std::size_t i : result.refused)
        if (!refused.contains(pending_[i].key))
            refused << pending_[i].key;
    // Refused writes go too, so the next UpdateFile doesn't repeat them.
    pending_.clear();
    if (refused.isEmpty()) {
        qCDebug(platform::lcSettings, "saved to %s", qUtf8Printable(fileName_));
        return;
    }
    qCWarning(platform::lcSettings, "saved to %s without %s, which it cannot hold",
              qUtf8Printable(fileName_), qUtf8Printable(refused.join(QStringLiteral(", "))));
    throw EIniFileException(QStringLiteral("Unable to write ") +
                            refused.join(QStringLiteral(", ")) + QStringLiteral(" to ") +
                            fileName_);
}

} // namespace toolkit
