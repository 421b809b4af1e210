/*
 * Parses and checks the schedule's time texts by hand. StrToTime reads one- or two-digit fields
 * separated by colons, and NormalizeTime turns a typed box text into "hh:nn". Both pass their
 * fields to the same EncodeTime, so a time the encoder refuses throws just as a malformed text
 * does. The key filters clear characters the time boxes and the copy-count box must not take.
 */
#include "app/schedule/schedule_times.h"

#include <cstdio>

#include "app/settings/conversions.h"
#include "platform/error.h"

namespace app {
namespace {

constexpr char kBackspace = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One to two digits.
bool ReadField(const std::string& text, std::size_t& at, int& value) {
    std::size_t begin = at;
    value = 0;
    while (at < text.size() && IsDigit(text[at]) && at - begin < 2) value = value * 10 + (text[at++] - '0');
    // False when no digit was read, as for the empty hour in ":30".
    return at > begin;
}

platform::DateTime EncodeTime(int hours, int minutes, int seconds, const std::string& text) {
    platform::DateTime value = 0;
    if (!platform::TryEncodeDateTime({1899, 12, 30, hours, minutes, seconds, 0}, value))
        throw platform::Error(platform::FormatMessage("'%s' não é um horário válido", text));
    return value;
}

}  // namespace

platform::DateTime StrToTime(const std::string& text) {
    std::size_t at = 0;
    int hours = 0, minutes = 0, seconds = 0;
    bool valid = ReadField(text, at, hours) && at < text.size() && text[at++] == ':' && ReadField(text, at, minutes);
    // Seconds are optional: "08:30" stops here with seconds 0, while "08:30:" fails because no
    // digit follows the second colon.
    if (valid && at < text.size()) valid = text[at++] == ':' && ReadField(text, at, seconds);
    // Anything left after the last field makes the text invalid: "08:30:005" reads seconds 00 and
    // is refused for the trailing '5'.
    if (!valid || at != text.size()) throw platform::Error(platform::FormatMessage("'%s' não é um horário válido", text));
    return EncodeTime(hours, minutes, seconds, text);
}

std::string NormalizeTime(const std::string& text) {
    int hours = 0, minutes = 0;
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        if (text.size() > 4) throw platform::Error("Hora Inválida!");
        // A single digit is an hour; otherwise the first two digits are the hour.
        std::string s = text.size() == 1 ? "0" + text + "00" : (text + "000").substr(0, 4);
        hours = StrToInt(s.substr(0, 2));
        minutes = StrToInt(s.substr(2, 2));
    } else {
        hours = StrToInt(text.substr(0, colon));
        minutes = StrToInt(text.substr(colon + 1));
    }
    // Called only for its check; the value is dropped, and NormalizeTimeBox replaces its message
    // with "Hora digitada Inválida!".
    EncodeTime(hours, minutes, 0, std::to_string(hours) + ":" + std::to_string(minutes));
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", hours, minutes);
    return buffer;
}

void FilterTimeKey(char& key) {
    // Backspace passes so that typed text can still be erased in a box that takes only digits and
    // colons.
    if (key != kBackspace && !IsDigit(key) && key != ':') key = 0;
}

void FilterCountKey(char& key) {
    if (key != kBackspace && !IsDigit(key)) key = 0;
}

}  // namespace app
