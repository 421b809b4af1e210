#include "app/destinations/retention.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

// A folder's names in name order.
const std::vector<std::string> kFolder{"BASE_200405281720.GBK", "BASE_200405291720-7.ZIP", "BASE_200405300900.GBK",
                                       "BASE_200405311720.GBK", "BASE_antes.GBK",          "BASE_manual.GBK"};
const std::vector<std::string> kClockAhead{"BASE_200405291720.GBK", "BASE_200405301720.GBK", "BASE_200405311720.GBK",
                                           "BASE_209912311720.GBK", "BASE_209912311721.GBK"};
// Several archive runs in one minute: as text "-10" sorts before "-7", "-8" and "-9".
const std::vector<std::string> kOneMinute{"BASE_200405310336-10.CAB", "BASE_200405310336-7.CAB",
                                          "BASE_200405310336-8.CAB", "BASE_200405310336-9.CAB"};
// The archive number wraps from 10 to 1 as the minute turns.
const std::vector<std::string> kWrap{"BASE_200405310336-10.CAB", "BASE_200405310336-8.CAB", "BASE_200405310336-9.CAB",
                                     "BASE_200405310337-1.CAB"};
// Listed in no order, stamps across days and midnight, hand-made names and names that only look dated.
const std::vector<std::string> kUnsorted{"BASE_200406010000-2.ZIP",  "BASE_200405300900.GBK",
                                         "BASE_200405312359-10.ZIP", "BASE_manual.GBK",
                                         "BASE_200405312359-11.ZIP", "BASE_200405281720.GBK",
                                         "BASE_200405312359-9.ZIP",  "BASE_200405312359-04.ZIP",
                                         "BASE_200406010000-1.ZIP",  "BASE_200405312359-3.CAB",
                                         "BASE_antes.GBK"};
// The plain backup of a minute beside its archives: as text it sorts after them ("-" before ".").
const std::vector<std::string> kPlainBeside{"BASE_200405310335-10.ZIP", "BASE_200405310336-1.ZIP",
                                            "BASE_200405310336-2.ZIP", "BASE_200405310336.GBK"};
// One number in both archive formats (the format changed within the minute).
const std::vector<std::string> kBothFormats{"BASE_200405310336-3.ZIP", "BASE_200405310336-3.CAB",
                                            "BASE_200405310336-4.ZIP"};
const std::vector<std::string> kArchivesAhead{"BASE_200405310336-8.CAB", "BASE_200405310336-9.CAB",
                                              "BASE_200405310336-10.CAB", "BASE_209912311720-1.CAB",
                                              "BASE_209912311720-10.CAB"};

struct RetentionCase {
    const char* what;
    const std::vector<std::string>* names;
    int keep;
    const char* newest;
    std::vector<std::string> deleted;
};

void PrintTo(const RetentionCase& c, std::ostream* out) { *out << c.what; }

class Retention : public ::testing::TestWithParam<RetentionCase> {};

// A destination may list its names in any order: every turn of the list, both ways round, gives the
// same answer.
TEST_P(Retention, DeletesTheOldestBeyondTheCount) {
    const auto& c = GetParam();
    std::vector<std::string> names = *c.names;
    for (int way = 0; way < 2; ++way) {
        for (std::size_t turn = 0; turn < names.size(); ++turn) {
            SCOPED_TRACE(::testing::PrintToString(names));
            EXPECT_EQ(app::DatedCopiesToDelete(names, "BASE.GBK", c.keep, c.newest, "200406011720"), c.deleted);
            std::rotate(names.begin(), names.begin() + 1, names.end());
        }
        std::reverse(names.begin(), names.end());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Retention,
    ::testing::Values(
        RetentionCase{"the oldest go and the run's own result stays", &kFolder, 2, "BASE_200405311720.GBK",
                      {"BASE_200405281720.GBK", "BASE_200405291720-7.ZIP"}},
        // A clock set back gives the run a name that sorts first: it stays all the same.
        RetentionCase{"a result that sorts first stays", &kFolder, 2, "BASE_200405281720.GBK",
                      {"BASE_200405291720-7.ZIP", "BASE_200405300900.GBK"}},
        RetentionCase{"fewer copies than the count", &kFolder, 5, "BASE_200405311720.GBK", {}},
        RetentionCase{"a count of one keeps the result alone", &kFolder, 1, "BASE_200405311720.GBK",
                      {"BASE_200405281720.GBK", "BASE_200405291720-7.ZIP", "BASE_200405300900.GBK"}},
        // The result failed to land here: the count is kept by the copies there are.
        RetentionCase{"a result that is not there", &kFolder, 2, "BASE_200406010000.GBK",
                      {"BASE_200405281720.GBK", "BASE_200405291720-7.ZIP"}},
        RetentionCase{"copies from a clock set ahead take no place", &kClockAhead, 2, "BASE_200405311720.GBK",
                      {"BASE_200405291720.GBK"}},
        RetentionCase{"-10 is the newest of its minute", &kOneMinute, 3, "BASE_200405310336-10.CAB",
                      {"BASE_200405310336-7.CAB"}},
        // The run's result did not land here: -10, the newest there is, stays.
        RetentionCase{"-10 stays when the result is not there", &kOneMinute, 3, "BASE_200405310337-1.CAB",
                      {"BASE_200405310336-7.CAB"}},
        RetentionCase{"-10 is older than the next minute's -1", &kWrap, 3, "BASE_200405310337-1.CAB",
                      {"BASE_200405310336-8.CAB"}},
        RetentionCase{"-10 stays beside the next minute's -1", &kWrap, 2, "BASE_200405310337-1.CAB",
                      {"BASE_200405310336-8.CAB", "BASE_200405310336-9.CAB"}},
        RetentionCase{"names in no order", &kUnsorted, 3, "BASE_200406010000-2.ZIP",
                      {"BASE_200405281720.GBK", "BASE_200405300900.GBK", "BASE_200405312359-3.CAB",
                       "BASE_200405312359-9.ZIP"}},
        RetentionCase{"a plain backup before the archives of its minute", &kPlainBeside, 2,
                      "BASE_200405310336-2.ZIP", {"BASE_200405310335-10.ZIP", "BASE_200405310336.GBK"}},
        RetentionCase{"a plain backup after the archives of the minute before", &kPlainBeside, 3,
                      "BASE_200405310336-2.ZIP", {"BASE_200405310335-10.ZIP"}},
        RetentionCase{"one number in both formats goes in name order", &kBothFormats, 2, "BASE_200405310336-4.ZIP",
                      {"BASE_200405310336-3.CAB"}},
        RetentionCase{"archives from a clock set ahead take no place", &kArchivesAhead, 2,
                      "BASE_200405310336-10.CAB", {"BASE_200405310336-8.CAB"}},
        // A count below one, with the result not there, still leaves the newest copy.
        RetentionCase{"a count of none keeps the newest", &kOneMinute, 0, "BASE_200405310337-1.CAB",
                      {"BASE_200405310336-7.CAB", "BASE_200405310336-8.CAB", "BASE_200405310336-9.CAB"}}));

}  // namespace
