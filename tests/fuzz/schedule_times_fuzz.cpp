// The time normaliser and the time conversion: the input is one typed time. A normalised time is
// "hh:nn" of a real time of day, normalises to itself and converts to that time; a converted time
// lies within the day and converts again, written out, to the same value.

#include <cstdio>
#include <string>

#include "app/schedule/schedule_times.h"
#include "fuzz_support.h"
#include "platform/date_time.h"
#include "platform/error.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

platform::DateTime TimeOfDay(int hours, int minutes, int seconds) {
    platform::DateTime value = 0;
    FUZZ_CHECK(platform::TryEncodeDateTime({1899, 12, 30, hours, minutes, seconds, 0}, value));
    return value;
}

void CheckNormalized(const std::string& text) {
    std::string normal;
    try {
        normal = app::NormalizeTime(text);
    } catch (const platform::Error&) {
        return;  // refused with the user's message: any other exception is a finding
    }
    FUZZ_CHECK(normal.size() == 5 && IsDigit(normal[0]) && IsDigit(normal[1]) && normal[2] == ':' &&
               IsDigit(normal[3]) && IsDigit(normal[4]));
    int hours = (normal[0] - '0') * 10 + (normal[1] - '0');
    int minutes = (normal[3] - '0') * 10 + (normal[4] - '0');
    FUZZ_CHECK(hours < 24 && minutes < 60);
    FUZZ_CHECK(app::NormalizeTime(normal) == normal);
    FUZZ_CHECK(app::StrToTime(normal) == TimeOfDay(hours, minutes, 0));
}

void CheckConverted(const std::string& text) {
    platform::DateTime value = 0;
    try {
        value = app::StrToTime(text);
    } catch (const platform::Error&) {
        return;
    }
    FUZZ_CHECK(value >= 0 && value < 1);
    auto parts = platform::DecodeDateTime(value);
    char written[16];
    std::snprintf(written, sizeof written, "%02d:%02d:%02d", parts.hour, parts.minute, parts.second);
    FUZZ_CHECK(app::StrToTime(written) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzing::Text(data, size);
    CheckNormalized(text);
    CheckConverted(text);
    return 0;
}
