#pragma once
// Names compared as Windows compares file, key and section names: ASCII letters without case,
// ordered by their upper-case form.

#include <string_view>

namespace platform {

bool SameTextIgnoringCase(std::string_view a, std::string_view b);
bool LessIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
