/*
 * Checks OutputLineSplitter, which turns chunks of tool output into lines handed to a callback:
 * CR, LF and a CR LF pair each end one line, a leading tab is dropped, and Finish hands over the
 * pending text even when it is empty.
 */
#include "ibman/output_lines.h"

#include <gtest/gtest.h>

namespace {

// Feeds the chunks in order, then calls Finish, without which the last pending line would never
// reach the callback.
std::vector<std::string> Split(const std::vector<std::string>& chunks) {
    std::vector<std::string> lines;
    ibman::OutputLineSplitter splitter([&](const std::string& line) { lines.push_back(line); });
    for (const auto& chunk : chunks) splitter.Feed(chunk);
    splitter.Finish();
    return lines;
}

TEST(OutputLines, CarriageReturnLineFeedAndThePairEndLines) {
    // The final pending text is a line of its own, shown even when empty.
    EXPECT_EQ(Split({"abc\r\n\r\ndef\r\n"}), (std::vector<std::string>{"abc", "", "def", ""}));
    EXPECT_EQ(Split({"a\nb\rc"}), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Split({"\tindented\n"}), (std::vector<std::string>{"indented", ""}));
    // With no input at all Finish still emits one empty line.
    EXPECT_EQ(Split({}), std::vector<std::string>{""});
}

TEST(OutputLines, ChunkBoundariesChangeNothing) {
    const std::string output = "gbak:one\r\ngbak:two\n\ngbak:three\r";
    auto whole = Split({output});
    // Every cut from before the first byte to after the last must give the whole text's lines,
    // including a cut between CR and LF, which still ends just one line.
    for (std::size_t cut = 0; cut <= output.size(); ++cut)
        EXPECT_EQ(Split({output.substr(0, cut), output.substr(cut)}), whole) << "cut at " << cut;
    std::vector<std::string> bytes;
    for (char c : output) bytes.emplace_back(1, c);
    EXPECT_EQ(Split(bytes), whole);
}

}  // namespace
