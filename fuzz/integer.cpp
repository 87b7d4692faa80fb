// Text to integer, against a plain reference of the same grammar: leading spaces, at
// most one sign, then decimal digits or a hexadecimal prefix ($, x, X, 0x, 0X) with at
// most eight significant digits taken as a 32-bit pattern; nothing after.

#include "toolkit/IniFile.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

bool isDec(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int hexValue(char16_t c) {
    if (isDec(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<int32_t> reference(const std::u16string& s) {
    std::size_t i = s.find_first_not_of(u' ');
    if (i == std::u16string::npos)
        return std::nullopt;
    bool negative = false;
    if (s[i] == u'+' || s[i] == u'-')
        negative = s[i++] == u'-';
    std::u16string digits = s.substr(i);
    bool hex = false;
    if (digits.starts_with(u"0x") || digits.starts_with(u"0X")) {
        hex = true;
        digits.erase(0, 2);
    } else if (digits.starts_with(u"$") || digits.starts_with(u"x") || digits.starts_with(u"X")) {
        hex = true;
        digits.erase(0, 1);
    }
    if (digits.empty())
        return std::nullopt;
    for (char16_t c : digits)
        if (hex ? hexValue(c) < 0 : !isDec(c))
            return std::nullopt;
    const std::size_t firstSignificant = digits.find_first_not_of(u'0');
    const std::u16string significant =
        firstSignificant == std::u16string::npos ? u"" : digits.substr(firstSignificant);
    if (significant.size() > (hex ? 8u : 10u))
        return std::nullopt;
    uint64_t magnitude = 0;
    for (char16_t c : significant)
        magnitude = magnitude * (hex ? 16 : 10) + uint64_t(hexValue(c));
    if (hex) {
        const uint32_t pattern = negative ? uint32_t(0) - uint32_t(magnitude) : uint32_t(magnitude);
        return int32_t(pattern);
    }
    if (negative)
        return magnitude <= 2147483648u ? std::optional<int32_t>(int32_t(-int64_t(magnitude)))
                                        : std::nullopt;
    return magnitude <= 2147483647u ? std::optional<int32_t>(int32_t(magnitude)) : std::nullopt;
}

void check(const QString& text) {
    const std::optional<qint32> got = toolkit::ParseInteger(text);
    const std::optional<int32_t> want = reference(text.toStdU16String());
    if (got != want) {
        std::fprintf(stderr, "\"%s\": parsed %s, expected %s\n", qPrintable(text),
                     got ? std::to_string(*got).c_str() : "(none)",
                     want ? std::to_string(*want).c_str() : "(none)");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    // As UTF-8 text, and the same bytes as UTF-16 code units (any 16-bit value).
    check(QString::fromUtf8(bytes, qsizetype(size)));
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), bytes, units.size() * sizeof(char16_t));
    // Not fromUtf16, which would take a leading byte order mark away.
    check(QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size())));
    return 0;
}
