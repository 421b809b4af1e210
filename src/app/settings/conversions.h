#pragma once
// Text conversions with the messages and forms the user knows: whole numbers, the date and time of
// the last backup (dd/mm/yyyy hh:nn:ss, the time left out at midnight) and the run's name stamp.

#include <string>

#include "platform/date_time.h"

namespace app {

// Throws "'<text>' não é um valor inteiro válido" when the text is not a whole number.
int StrToInt(const std::string& text);

std::string DateTimeToText(platform::DateTime value);
// False when the text is no date, or no date and time, of that form.
bool TryTextToDateTime(const std::string& text, platform::DateTime& value);

// "dd/mm/yyyy hh:nn", as hints and reports show a run's time.
std::string ShortDateTimeText(platform::DateTime value);

// "yyyymmddhhnn".
std::string StampText(platform::DateTime value);

}  // namespace app
