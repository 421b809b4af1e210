/*
 * Converts the settings' texts to and from numbers and DateTime values. StrToInt refuses any text
 * outside the int range. DateTimeToText writes day/month/year with an optional time, and
 * TryTextToDateTime reads that same form back. Two fixed-width forms serve display and stamps.
 */
#include "app/settings/conversions.h"

#include <climits>
#include <cstdio>

#include "platform/error.h"
#include "platform/ini_file.h"

namespace app {

int StrToInt(const std::string& text) {
    long long value = 0;
    // A text such as 3000000000 parses as a long long but is refused here, so the cast below never
    // narrows.
    if (!platform::TryParseInteger(text, value) || value < INT_MIN || value > INT_MAX)
        throw platform::Error(platform::FormatMessage("'%s' não é um valor inteiro válido", text));
    return static_cast<int>(value);
}

std::string DateTimeToText(platform::DateTime value) {
    auto p = platform::DecodeDateTime(value);
    char buffer[32];
    // A midnight value is written as the date alone, which TryTextToDateTime reads back as three
    // fields.
    if (p.hour == 0 && p.minute == 0 && p.second == 0)
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", p.day, p.month, p.year);
    else
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                      p.second);
    return buffer;
}

bool TryTextToDateTime(const std::string& text, platform::DateTime& value) {
    platform::DateTimeParts p;
    int consumed = 0;
    // Each %n records how far the match reached, so consumed marks the end of the last complete
    // part: the year, the minutes or the seconds.
    int fields = std::sscanf(text.c_str(), " %2d/%2d/%4d%n %2d:%2d%n:%2d%n", &p.day, &p.month, &p.year, &consumed,
                             &p.hour, &p.minute, &consumed, &p.second, &consumed);
    // An hour with no minutes gives four fields and is refused.
    if (fields != 3 && fields != 5 && fields != 6) return false;
    // A time written as "hh:nn" has its seconds set to 0.
    if (fields == 5) p.second = 0;
    // Only spaces may follow, so a letter after the minutes still yields five fields but fails
    // here.
    for (std::size_t i = static_cast<std::size_t>(consumed); i < text.size(); ++i)
        if (text[i] != ' ') return false;
    return platform::TryEncodeDateTime(p, value);
}

std::string ShortDateTimeText(platform::DateTime value) {
    const auto p = platform::DecodeDateTime(value);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d", p.day, p.month, p.year, p.hour, p.minute);
    return buffer;
}

std::string StampText(platform::DateTime value) {
    auto p = platform::DecodeDateTime(value);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d", p.year, p.month, p.day, p.hour, p.minute);
    return buffer;
}

}  // namespace app
