/*
 * Checks platform::MatchesMask against a table of names, masks and expected outcomes, and
 * platform::HasWildcards against masks and plain names. Each MaskCase row becomes one instance of
 * the parameterized WildcardTest. PrintTo gives each instance a readable label in gtest output.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace {

// One table row: the name tried, the mask it is tried against, and whether MatchesMask must accept
// it.
struct MaskCase {
    const char* name;
    const char* mask;
    bool matches;
};

// Found by gtest through argument lookup, so a failing instance is shown as "name ~ mask" instead
// of raw bytes.
void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name << " ~ " << c.mask; }

class WildcardTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(WildcardTest, WindowsMeaning) {
    EXPECT_EQ(platform::MatchesMask(GetParam().name, GetParam().mask), GetParam().matches)
        << GetParam().name << " against " << GetParam().mask;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WildcardTest,
    ::testing::Values(MaskCase{"BASE_200405311720.GBK", "BASE_*.*", true},
                      MaskCase{"BASE_200405311720-4.ZIP", "BASE_*.*", true},
                      MaskCase{"BASE_x", "BASE_*.*", true},        // ".*" also matches no extension
                      MaskCase{"README", "*.*", true},
                      MaskCase{".hidden", "*.*", true},
                      MaskCase{"base_1.gbk", "BASE_*.*", true},    // letters compare without case
                      MaskCase{"BASE.GBK", "BASE_*.*", false},
                      MaskCase{"BASEX_1.GBK", "BASE_*.*", false},
                      MaskCase{"a.txt", "?.txt", true},
                      MaskCase{"ab.txt", "?.txt", false},
                      MaskCase{"x.log", "*.txt", false},
                      MaskCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*b", true},
                      MaskCase{"", "*", true},
                      MaskCase{"", "?", false}));

TEST(Wildcards, AreTheStarAndTheQuestionMarkAnywhereInTheName) {
    for (const char* mask : {"*.*", "BASE_*.GBK", "?.txt", "LOG?", "*"})
        EXPECT_TRUE(platform::HasWildcards(mask)) << mask;
    // Brackets and a trailing dot do not count as wildcards; only "*" and "?" do, and an empty
    // name has none.
    for (const char* name : {"BASE_200405311720.GBK", "counters.dat", "[a].txt", "", "BASE.GBK."})
        EXPECT_FALSE(platform::HasWildcards(name)) << name;
}

}  // namespace
