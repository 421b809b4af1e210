#pragma once
// The schedule's time texts: the conversion the tick uses, the normalisation of a typed time and
// the characters the time boxes and the copy-count box accept.

#include <string>

#include "platform/date_time.h"

namespace app {

// "hh:nn" or "hh:nn:ss" as a time of day; throws "'<text>' não é um horário válido" otherwise.
platform::DateTime StrToTime(const std::string& text);

// A typed time as "hh:nn": "8" is 08:00, "123" is 12:30, "7:5" is 07:05, "" is 00:00. Throws when
// the text is no valid time.
std::string NormalizeTime(const std::string& text);

// Key filters: a refused character becomes 0, as the window discards it.
void FilterTimeKey(char& key);
void FilterCountKey(char& key);

}  // namespace app
