// The backup's gbak yields the processor and the disk to the database's users unless config.ini
// says PRIORIDADEBAIXA=0; any other value is a load error that names the allowed ones.
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <optional>

#include "app_fixture.h"
#include "platform/error.h"
#include "texts/failure_text.h"

namespace app_testing {
namespace {

struct PriorityCase {
    const char* name;
    const char* value;        // of PRIORIDADEBAIXA in config.ini; nothing: no such line
    std::optional<bool> low;  // nothing: the load fails
};

void PrintTo(const PriorityCase& c, std::ostream* out) { *out << c.name; }

class BackupPriority : public AppFixture, public testing::WithParamInterface<PriorityCase> {};

// What the stand-in tool records of its priority, low or as this program's: on POSIX its nice value;
// under Windows its priority class, below normal (BELOW_NORMAL_PRIORITY_CLASS) or normal.
#ifdef _WIN32
const char* kPriorityFile = "fb/bin/priority";
std::string Recorded(bool low, int) { return low ? "16384" : "32"; }
#else
const char* kPriorityFile = "fb/bin/nice";
std::string Recorded(bool low, int ours) { return std::to_string(low ? 10 : ours) + "\n"; }
#endif

TEST_P(BackupPriority, FollowsTheSetting) {
#ifdef _WIN32
    const int ours = 0;
#else
    errno = 0;
    const int ours = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || ours >= 10) GTEST_SKIP() << "this test runs at low priority already";
#endif
    const std::string value = GetParam().value ? GetParam().value : "";
    const std::string lines = "TESTARESTAURO=0\n" + (GetParam().value ? "PRIORIDADEBAIXA=" + value + "\n" : "");
    if (!GetParam().low) {
        try {
            LoadConfig(Path("copias/BASE.GBK"), 1, lines);
            ADD_FAILURE() << "loaded";
        } catch (const platform::Error& error) {
            EXPECT_EQ(texts::FailureText(error),
                      "PRIORIDADEBAIXA=" + value + " não é válido: use 0 (prioridade normal) ou 1 (prioridade baixa).");
        }
        return;
    }
    LoadConfig(Path("copias/BASE.GBK"), 1, lines);
    EXPECT_EQ(core.Loaded().lowPriority, *GetParam().low);
    core.RunBackup();
    EXPECT_EQ(testing_support::ReadFile(Path(kPriorityFile)), Recorded(*GetParam().low, ours));
    EXPECT_EQ(testing_support::FolderNames(Path("copias")), std::vector<std::string>{"BASE.GBK"});
}

INSTANTIATE_TEST_SUITE_P(Values, BackupPriority,
                         testing::Values(PriorityCase{"NotSet", nullptr, true}, PriorityCase{"Off", "0", false},
                                         PriorityCase{"On", "1", true}, PriorityCase{"Two", "2", std::nullopt},
                                         PriorityCase{"Word", "sim", std::nullopt},
                                         PriorityCase{"Empty", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app_testing
