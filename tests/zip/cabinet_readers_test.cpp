// Cabinets made on 1, 2 and 8 threads are the same byte for byte, and every reader there is here
// takes them whole: the project's own (libmspack), cabextract and gcab (those two on POSIX alone: no
// Linux program runs under Windows). At the sizes where the data blocks can go wrong, for one file
// and for several, as with the server's files.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "text_and_noise.h"
#include "zip/cabinet_check.h"
#include "zip/cabinet_extract.h"
#include "zip/cabinet_maker.h"

using cabinet_testing::TextAndNoise;
using compression::CabinetMaker;
using testing_support::MakeFolders;
using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

// The uncompressed size of every data block but the last; the file sets sit at, just under and
// just over it.
constexpr std::size_t kBlock = 32768;

// The files of one case, written and added in this order.
struct FileSet {
    const char* name;
    std::vector<std::size_t> sizes;  // the last file is the backup
};
void PrintTo(const FileSet& set, std::ostream* out) { *out << set.name; }

const FileSet kFileSets[] = {
    {"Empty", {0}},
    {"OneByte", {1}},
    {"BlockLessOne", {kBlock - 1}},
    {"OneBlock", {kBlock}},
    {"BlockAndOne", {kBlock + 1}},
    {"SomeMebibytes", {3 * 1024 * 1024 + 4321}},
    {"ServerFilesThenBackup", {18, 0, kBlock - 1, 40000, kBlock, 1024 * 1024 + 5, 2 * 1024 * 1024 + 3}},
};

std::string NameOf(std::size_t index, std::size_t count) {
    return index + 1 == count ? "BASE.GBK" : "server" + std::to_string(index) + ".log";
}

// Reads a little-endian unsigned field of size bytes at at, taking the bytes from the last to the
// first: 0x34 0x12 with size 2 gives 0x1234. The caller must keep at + size within bytes.
std::uint32_t Field(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Every data block but the last gives 32 KiB, holds at most 32 KiB and 12 bytes of MSZIP data
// starting "CK", and the blocks end where the cabinet does.
void ExpectWellFormedBlocks(const std::string& cabinet, std::uint64_t dataSize) {
    // With no reserved header, the single folder entry starts at 36: its first four bytes give the
    // offset of the first data block and the next two, at 40, the block count. 32769 bytes make
    // two blocks, and an empty set makes none.
    const std::size_t blocks = Field(cabinet, 40, 2);
    EXPECT_EQ(blocks, (dataSize + kBlock - 1) / kBlock);
    std::size_t at = Field(cabinet, 36, 4);
    // Each data block opens with an 8-byte header: checksum, compressed size and uncompressed
    // size. The bound keeps a short cabinet from being read past its end.
    for (std::size_t block = 0; block < blocks && at + 8 <= cabinet.size(); ++block) {
        const std::uint32_t compressed = Field(cabinet, at + 4, 2);
        const std::uint32_t uncompressed = Field(cabinet, at + 6, 2);
        // The last block holds the rest: with 32769 bytes, block 1 gives 1.
        EXPECT_EQ(uncompressed, block + 1 < blocks ? kBlock : dataSize - block * kBlock) << "block " << block;
        EXPECT_LE(compressed, kBlock + 12) << "block " << block;
        EXPECT_EQ(cabinet.substr(at + 8, 2), "CK") << "block " << block;
        at += 8 + compressed;
    }
    // The walk must land on the cabinet's last byte, and the total size in the header, at 8, must
    // match the file.
    EXPECT_EQ(at, cabinet.size());
    EXPECT_EQ(Field(cabinet, 8, 4), cabinet.size());
}

class CabinetReaders : public testing::TestWithParam<FileSet> {};

TEST_P(CabinetReaders, TakeTheSameCabinetFromAnyThreadCountWhole) {
    const std::vector<std::size_t>& sizes = GetParam().sizes;
    TemporaryFolder folder;
    MakeFolders(folder / "in");
    std::vector<std::string> contents;
    std::uint64_t dataSize = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The seed differs with both index and size, so no two files share content.
        contents.push_back(TextAndNoise(sizes[i], static_cast<unsigned>(i + sizes[i])));
        WriteFile(folder / ("in/" + NameOf(i, sizes.size())), contents.back());
        dataSize += sizes[i];
    }
    std::string first;
    // The first pass, on one thread, keeps its bytes as the reference; every later thread count
    // must match it exactly.
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const std::string cabinet = folder / ("t" + std::to_string(threads) + ".CAB");
        CabinetMaker maker;
        maker.SetThreads(threads);
        maker.SetFileName(cabinet);
        for (std::size_t i = 0; i < sizes.size(); ++i) maker.AddFiles(folder / ("in/" + NameOf(i, sizes.size())), 0);
        maker.Close();
        if (first.empty())
            first = ReadFile(cabinet);
        else
            EXPECT_TRUE(ReadFile(cabinet) == first) << "differs from the cabinet made on one thread";
    }
    // Checked once, on the reference, since the other cabinets equal it byte for byte.
    ExpectWellFormedBlocks(first, dataSize);

    // Only the one-thread cabinet goes to the readers, as the others are the same bytes.
    const std::string cabinet = folder / "t1.CAB";
    const compression::RequiredEntry backup{"BASE.GBK", sizes.back()};
    EXPECT_NO_THROW(compression::CheckCabinet(cabinet, backup));
    compression::ExtractCabinetBackup(cabinet, backup, folder / "restored.GBK");
    EXPECT_TRUE(ReadFile(folder / "restored.GBK") == contents.back());

#ifndef _WIN32
    using testing_support::RunCommand;
    using testing_support::ShellQuote;
    auto test = RunCommand("cabextract -q -t " + ShellQuote(cabinet));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    // The gcab listing is kept to look each entry name up in it below.
    auto listing = RunCommand("gcab -t " + ShellQuote(cabinet));
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    MakeFolders(folder / "gcab");
    auto extract = RunCommand("gcab -x -C " + ShellQuote(folder / "gcab") + " " + ShellQuote(cabinet));
    EXPECT_EQ(extract.exitCode, 0) << extract.output;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = NameOf(i, sizes.size());
        SCOPED_TRACE(name);
        EXPECT_NE(listing.output.find(name + "\n"), std::string::npos) << listing.output;
        // -F picks the one entry and -p writes it to standard output, so each file is compared
        // with what was written.
        EXPECT_TRUE(RunCommand("cabextract -q -p -F " + name + " " + ShellQuote(cabinet)).output == contents[i]);
        EXPECT_TRUE(ReadFile(folder / ("gcab/" + name)) == contents[i]);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, CabinetReaders, testing::ValuesIn(kFileSets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
