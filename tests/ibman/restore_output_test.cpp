// The tool's verbose output as it comes, lines copied from real backups and restores.

#include "ibman/restore_output.h"

#include <gtest/gtest.h>

namespace {

using Counts = std::vector<std::pair<std::string, std::uint64_t>>;

// Take reads one line at a time: a "data for table X" line makes X current, and each later "N
// records" line replaces X's count, so 10000 then 45000 leaves 45000.
TEST(TableCounts, TheLastCountOfEachTableStands) {
    ibman::TableCounts backup;
    for (const char* line :
         {"gbak:writing stored procedures", "gbak:    writing data for table GRANDE", "gbak:10000 records written",
          "gbak:45000 records written", "gbak:    writing data for table Com Espaço", "gbak:1 records written",
          "gbak:    writing data for table VAZIA", "gbak:0 records written", "gbak:writing table constraints",
          "gbak:closing file, committing, and finishing. 2048 bytes written"})
        backup.Take(line);
    // Counts keeps tables in the order they were first named; a name may hold spaces and non-ASCII
    // letters.
    EXPECT_EQ(backup.Counts(), (Counts{{"GRANDE", 45000}, {"Com Espaço", 1}, {"VAZIA", 0}}));

    // A restore names no empty table, and indents its counts.
    ibman::TableCounts restore;
    // Restore counts carry leading spaces after the prefix, and the privilege line changes no
    // count.
    for (const char* line : {"gbak:restoring data for table GRANDE", "gbak:   10000 records restored",
                             "gbak:   45000 records restored", "gbak:restoring data for table Com Espaço",
                             "gbak:   1 records restored", "gbak:    restoring privilege for user SYSDBA"})
        restore.Take(line);
    EXPECT_EQ(restore.Counts(), (Counts{{"GRANDE", 45000}, {"Com Espaço", 1}}));
    // CountOf gives 0 for a table that was never named.
    EXPECT_EQ(restore.CountOf("VAZIA"), 0u);
}

// The 12 before any table is dropped, and "twelve" is no number, so T keeps 0.
TEST(TableCounts, CountsBeforeAnyTableBelongToNone) {
    ibman::TableCounts counts;
    counts.Take("gbak:12 records written");
    counts.Take("gbak:    writing data for table T");
    counts.Take("gbak:twelve records written");
    EXPECT_EQ(counts.Counts(), (Counts{{"T", 0}}));
}

// FirstError keeps the first line with ERROR:, without its "gbak: " prefix, and ignores the later
// one; NotOnline keeps the line saying the database is not online.
TEST(RestoreOutput, KeepsTheFirstErrorAndTheOfflineVerdict) {
    ibman::RestoreOutput output;
    for (const char* line : {"gbak:    activating and creating deferred index UX", "gbak:cannot commit index UX",
                             "gbak: ERROR:attempt to store duplicate value (visible to active transactions) in unique "
                             "index \"UX\"",
                             "gbak: ERROR:    Problematic key value is (<expression> = 0)",
                             "gbak:Database is not online due to failure to activate one or more indices.",
                             "gbak:Run gfix -online to bring database online without active indices."})
        output.Take(line);
    EXPECT_EQ(output.FirstError(),
              "ERROR:attempt to store duplicate value (visible to active transactions) in unique index \"UX\"");
    EXPECT_EQ(output.NotOnline(), "Database is not online due to failure to activate one or more indices.");

    ibman::RestoreOutput clean;
    clean.Take("gbak:adjusting the ONLINE and FORCED WRITES flags");
    clean.Take("gbak:finishing, closing, and going home");
    // With no such lines both stay empty.
    EXPECT_EQ(clean.FirstError(), "");
    EXPECT_EQ(clean.NotOnline(), "");
}

}  // namespace
