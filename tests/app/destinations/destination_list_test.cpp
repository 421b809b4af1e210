/*
 * Tests SplitDestinations, which splits the destination setting into paths at commas and blanks.
 * Double quotes keep blanks inside a single path, and a doubled quote inside them stands for one
 * quote.
 */
#include "app/destinations/destination_list.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> items;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.text; }

class SplitDestinationsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDestinationsTest, CommasAndBlanksSeparateItems) {
    EXPECT_EQ(app::SplitDestinations(GetParam().text), GetParam().items);
}

// An empty item between two commas is kept as "". A trailing comma adds no item. Blank or empty
// text gives no items, and an unclosed quote runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitDestinationsTest,
    ::testing::Values(SplitCase{"/a/x.gbk,/b/y.gbk", {"/a/x.gbk", "/b/y.gbk"}},
                      SplitCase{"/a/x.gbk /b/y.gbk", {"/a/x.gbk", "/b/y.gbk"}},
                      SplitCase{"  /a/x.gbk ,  /b/y.gbk  ", {"/a/x.gbk", "/b/y.gbk"}},
                      SplitCase{"/a b/x.gbk", {"/a", "b/x.gbk"}},
                      SplitCase{"\"/a b/x.gbk\"", {"/a b/x.gbk"}},
                      SplitCase{"\"/a \"\"q\"\"/x.gbk\",/c", {"/a \"q\"/x.gbk", "/c"}},
                      SplitCase{"/a,,/b", {"/a", "", "/b"}},
                      SplitCase{"/a,", {"/a"}},
                      SplitCase{"   ", {}},
                      SplitCase{"", {}},
                      SplitCase{"\"/open", {"/open"}}));

}  // namespace
