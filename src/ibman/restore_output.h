#pragma once
// What the tool's verbose output says about a backup's or a restore's data: each table is named
// before its data and its record count follows (repeated as it grows), and a restore names its
// errors and a database it could not bring online. A drill compares the two outputs.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ibman {

class TableCounts {
public:
    // Takes one line of the output; lines about anything else pass.
    void Take(std::string_view line);
    // The tables whose data the output went through, in its order, with their last counts.
    const std::vector<std::pair<std::string, std::uint64_t>>& Counts() const { return counts_; }
    // The count the output gave for table; 0 for a table it never named (an empty table's restore
    // names nothing).
    std::uint64_t CountOf(const std::string& table) const;

private:
    std::vector<std::pair<std::string, std::uint64_t>> counts_;
};

class RestoreOutput {
public:
    void Take(std::string_view line);
    const TableCounts& Counts() const { return counts_; }
    // The first line reporting an error, or empty.
    const std::string& FirstError() const { return firstError_; }
    // The line saying the restored database was left offline (indices that could not be
    // activated), or empty: the tool may still end with exit code 0.
    const std::string& NotOnline() const { return notOnline_; }

private:
    TableCounts counts_;
    std::string firstError_;
    std::string notOnline_;
};

}  // namespace ibman
