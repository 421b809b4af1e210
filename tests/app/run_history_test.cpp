#include "app/run_history.h"

#include <gtest/gtest.h>

namespace {

struct Escape {
    const char* text;
    const char* json;
};

class JsonStringEscapes : public ::testing::TestWithParam<Escape> {};

// Quotes, backslashes and every control character escaped; other text, UTF-8 included, as it is.
TEST_P(JsonStringEscapes, AsJsonRequires) { EXPECT_EQ(app::JsonString(GetParam().text), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(Cases, JsonStringEscapes,
                         ::testing::Values(Escape{"", "\"\""},
                                           Escape{"C:\\dados\\\"x\".gbk", "\"C:\\\\dados\\\\\\\"x\\\".gbk\""},
                                           Escape{"a\nb\r\t\b\f", "\"a\\nb\\r\\t\\b\\f\""},
                                           Escape{"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
                                           Escape{"não/é", "\"não/é\""}));

}  // namespace
