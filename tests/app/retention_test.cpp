#include "app/retention.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A folder's names in name order, as the pruning gets them.
const std::vector<std::string> kFolder{"BASE_200405281720.GBK", "BASE_200405291720-7.ZIP", "BASE_200405300900.GBK",
                                       "BASE_200405311720.GBK", "BASE_antes.GBK",          "BASE_manual.GBK"};
const std::vector<std::string> kClockAhead{"BASE_200405291720.GBK", "BASE_200405301720.GBK", "BASE_200405311720.GBK",
                                           "BASE_209912311720.GBK", "BASE_209912311721.GBK"};

struct RetentionCase {
    const char* what;
    const std::vector<std::string>* names;
    int keep;
    const char* newest;
    std::vector<std::string> deleted;
};

void PrintTo(const RetentionCase& c, std::ostream* out) { *out << c.what; }

class Retention : public ::testing::TestWithParam<RetentionCase> {};

TEST_P(Retention, DeletesTheOldestBeyondTheCount) {
    const auto& c = GetParam();
    EXPECT_EQ(app::DatedCopiesToDelete(*c.names, "BASE.GBK", c.keep, c.newest, "200406011720"), c.deleted);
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
                      {"BASE_200405291720.GBK"}}));

}  // namespace
