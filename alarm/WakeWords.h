#pragma once

#include <QString>
#include <optional>

// The Russian word that agrees with an hour 0..24, or nothing for other numbers.
std::optional<QString> HourWord(int hour);
// The Russian word that agrees with a minute 0..59, or nothing for other numbers.
std::optional<QString> MinuteWord(int minute);
