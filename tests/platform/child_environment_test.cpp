#include "platform/child_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::ChildEnvironment;
using platform::EnvironmentNames;
using Entries = std::vector<std::string>;

const Entries kOurs = {"PATH=/bin", "Path=C:\\x", "ISC_USER=old", "=C:=C:\\work", "HOME=/h"};

TEST(ChildEnvironment, OnPosixAddedValuesReplaceOnlyTheExactNameAndTheOrderStaysOurs) {
    EXPECT_EQ(ChildEnvironment(kOurs, {{"ISC_USER", "SYSDBA"}, {"PATH", "/usr/bin"}}, EnvironmentNames::CaseSensitive),
              (Entries{"Path=C:\\x", "=C:=C:\\work", "HOME=/h", "ISC_USER=SYSDBA", "PATH=/usr/bin"}));
}

TEST(ChildEnvironment, OnWindowsNamesCompareWithoutCaseAndTheBlockIsSortedByName) {
    // Both spellings of PATH go: the child must see one value only. The drive entry keeps its
    // place first, as '=' sorts before every letter.
    EXPECT_EQ(
        ChildEnvironment(kOurs, {{"path", "C:\\bin"}, {"isc_password", "s"}}, EnvironmentNames::IgnoringCaseSorted),
        (Entries{"=C:=C:\\work", "HOME=/h", "isc_password=s", "ISC_USER=old", "path=C:\\bin"}));
}

TEST(ChildEnvironment, NothingAddedLeavesOursAsItIs) {
    EXPECT_EQ(ChildEnvironment(kOurs, {}, EnvironmentNames::CaseSensitive), kOurs);
}

}  // namespace
