#include "alarm/WakeWords.h"

namespace {
// Agreement with a number: ending in 1 takes the first form, in 2 to 4 the second,
// anything else (and 11 to 14) the third.
QString agree(int n, const char16_t* one, const char16_t* few, const char16_t* many) {
    const int lastTwo = n % 100;
    const int last = n % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return QString::fromUtf16(many);
    if (last == 1)
        return QString::fromUtf16(one);
    if (last >= 2 && last <= 4)
        return QString::fromUtf16(few);
    return QString::fromUtf16(many);
}
} // namespace

std::optional<QString> HourWord(int hour) {
    if (hour < 0 || hour > 24)
        return std::nullopt;
    return agree(hour, u"час", u"часа", u"часов");
}

std::optional<QString> MinuteWord(int minute) {
    if (minute < 0 || minute > 59)
        return std::nullopt;
    return agree(minute, u"минута", u"минуты", u"минут");
}
