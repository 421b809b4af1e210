/*
 * Tests which names count as a destination's own dated copies. A dated copy is the destination's
 * name with "_" and a twelve-digit stamp put before its last extension, or at the end when there
 * is no extension. Archives may also add "-N", with N from 1 to 10, and the extension ZIP or CAB.
 * The stamp must name a real year, month, day, hour and minute. DatedCopyNumber gives N, or 0 for
 * a plain copy. IsFailedBackup recognises "<name>.falhou-<stamp>" leftovers, which never count as
 * dated copies.
 */
#include "app/destinations/dated_copies.h"

#include <gtest/gtest.h>

namespace {

// Shared by both name tables. For failed backups, dated holds the expected answer of
// IsFailedBackup.
struct NameCase {
    const char* name;
    const char* destination;
    bool dated;
};

// Shows the name and its destination in test output, since the same name is tried against
// different destinations.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name << " of " << c.destination; }

class DatedCopyName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DatedCopyName, OnlyTheToolsOwnNames) {
    EXPECT_EQ(app::IsDatedCopy(GetParam().name, GetParam().destination), GetParam().dated);
}

// "BASE.GDB.GBK" takes the stamp before ".GBK", not after "BASE". The extension must match in
// case. Numbers 0, 11 and the padded "04" are refused, as is the RAR extension.
INSTANTIATE_TEST_SUITE_P(
    Names, DatedCopyName,
    ::testing::Values(NameCase{"BASE_200405311720.GBK", "BASE.GBK", true},
                      NameCase{"BASE_200405311720-4.ZIP", "BASE.GBK", true},
                      NameCase{"BASE_200405311720-10.CAB", "BASE.GBK", true},
                      NameCase{"BASE.GDB_200405311720.GBK", "BASE.GDB.GBK", true},
                      NameCase{"BASE_200405311720", "BASE", true},
                      NameCase{"BASE_200405311720-1.ZIP", "BASE", true},
                      // Hand-made files beside the backups, and other lengths or forms of stamps.
                      NameCase{"BASE_antes.GBK", "BASE.GBK", false},
                      NameCase{"BASE_manual.GBK", "BASE.GBK", false},
                      NameCase{"BASE_20040531172.GBK", "BASE.GBK", false},
                      NameCase{"BASE_2004053117201.GBK", "BASE.GBK", false},
                      NameCase{"BASE_200405311720.gbk", "BASE.GBK", false},
                      NameCase{"BASE_200405311720.GBK.old", "BASE.GBK", false},
                      NameCase{"BASE_200405311720-0.ZIP", "BASE.GBK", false},
                      NameCase{"BASE_200405311720-11.ZIP", "BASE.GBK", false},
                      NameCase{"BASE_200405311720-04.ZIP", "BASE.GBK", false},
                      NameCase{"BASE_200405311720-4.RAR", "BASE.GBK", false},
                      NameCase{"BASEX_200405311720.GBK", "BASE.GBK", false},
                      NameCase{"_200405311720.GBK", "BASE.GBK", false},
                      // Twelve digits that name no moment.
                      NameCase{"BASE_999999999999.GBK", "BASE.GBK", false},
                      NameCase{"BASE_200413311720.GBK", "BASE.GBK", false},
                      NameCase{"BASE_200402301720.GBK", "BASE.GBK", false},
                      NameCase{"BASE_200302291720.GBK", "BASE.GBK", false},
                      NameCase{"BASE_200402291720.GBK", "BASE.GBK", true},
                      NameCase{"BASE_200405312420.GBK", "BASE.GBK", false},
                      NameCase{"BASE_200405311760.GBK", "BASE.GBK", false},
                      NameCase{"_a.doc", "", false}));

struct NumberCase {
    const char* name;
    const char* destination;
    int number;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name << " of " << c.destination; }

class DatedCopyNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DatedCopyNumber, TheArchiveNumberOrNoneForAPlainCopy) {
    EXPECT_EQ(app::DatedCopyNumber(GetParam().name, GetParam().destination), GetParam().number);
}

// A plain copy gives 0; an archive gives its number, including the two-digit 10, both with and
// without an extension on the destination.
INSTANTIATE_TEST_SUITE_P(Numbers, DatedCopyNumber,
                         ::testing::Values(NumberCase{"BASE_200405311720.GBK", "BASE.GBK", 0},
                                           NumberCase{"BASE_200405311720-1.ZIP", "BASE.GBK", 1},
                                           NumberCase{"BASE_200405311720-9.CAB", "BASE.GBK", 9},
                                           NumberCase{"BASE_200405311720-10.CAB", "BASE.GBK", 10},
                                           NumberCase{"BASE_200405311720", "BASE", 0},
                                           NumberCase{"BASE_200405311720-10.ZIP", "BASE", 10},
                                           NumberCase{"BASE.GDB_200405311720.GBK", "BASE.GDB.GBK", 0},
                                           NumberCase{"BASE.GDB_200405311720-7.ZIP", "BASE.GDB.GBK", 7}));

// Reuses NameCase; its dated field holds the expected IsFailedBackup answer.
class FailedBackupName : public ::testing::TestWithParam<NameCase> {};

// Only a failed backup of this destination goes when a newer one is kept; it is never a dated copy.
TEST_P(FailedBackupName, OnlyTheDestinationsOwnFailures) {
    EXPECT_EQ(app::IsFailedBackup(GetParam().name, GetParam().destination), GetParam().dated);
    // A failed backup's name must never be taken for a dated copy, or retention could count it.
    EXPECT_FALSE(app::IsDatedCopy(GetParam().name, GetParam().destination));
}

INSTANTIATE_TEST_SUITE_P(
    Names, FailedBackupName,
    ::testing::Values(NameCase{"BASE.GBK.falhou-200405311720", "BASE.GBK", true},
                      NameCase{"BASE_200405301720.GBK.falhou-200405311720", "BASE.GBK", true},
                      NameCase{"BASE.GBK.falhou-200405311720", "OUTRA.GBK", false},
                      NameCase{"BASE.GBK.falhou-20040531", "BASE.GBK", false},
                      NameCase{"BASE.GBK.falhou-200413311720", "BASE.GBK", false},
                      NameCase{"BASE.GBK.falhou-200405311720.txt", "BASE.GBK", false},
                      NameCase{"BASE_antes.GBK.falhou-200405311720", "BASE.GBK", false},
                      NameCase{"BASE-1.ZIP.falhou-200405311720", "BASE.GBK", false}));

}  // namespace
