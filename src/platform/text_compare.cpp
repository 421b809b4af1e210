/*
 * Compares ASCII names without case by mapping each byte to its std::toupper form, both for
 * equality and for ordering.
 */
#include "platform/text_compare.h"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

unsigned char Upper(char c) { return static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

// Upper-cased letters sort before '_' (95): "AB" comes before "a_", because 'B' (66) is less than
// '_'.
bool LessIgnoringCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Upper(x) < Upper(y); });
}

}  // namespace platform
