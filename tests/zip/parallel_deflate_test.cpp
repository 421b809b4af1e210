// The zip library's deflate on several threads: the same archive whatever the count, read by
// unzip and by Python's zipfile (under Windows by libzip), at the sizes where the chunking can go wrong.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "zip/dzip32/dzip_results.h"
#include "zip/zip_file.h"
#include "zip_readers.h"

using namespace compression;
using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

// The sizes below are chosen around this chunk size: one byte under, exactly at and one byte over
// a boundary.
constexpr std::size_t kChunk = 128 * 1024;

// Text that deflates well and noise that does not, in turns, so that matches cross the chunks.
std::string MixedData(std::size_t size) {
    // Seeding with the size makes the data for each size the same on every run.
    std::mt19937 random(static_cast<unsigned>(size));
    std::string data;
    data.reserve(size);
    while (data.size() < size) {
        // About one turn in three appends up to 5000 noise bytes; the others append an order line
        // that compresses well.
        if (random() % 3 == 0) {
            for (int i = 0; i < 5000 && data.size() < size; ++i) data += static_cast<char>(random());
        } else {
            data += "PEDIDO " + std::to_string(random() % 1000) + " CLIENTE SILVA & FILHOS LTDA; ";
        }
    }
    // The last turn can overshoot the target, so the data is cut back to exactly size bytes.
    data.resize(size);
    return data;
}

bool PackWithThreads(const std::string& archive, const std::string& file, int threads) {
    TZipFile zip;
    zip.ZipFormats = {TZipFormat::QuietFlag};
    zip.Options = {TZipFlag::NoDirectoryNamesFlag, TZipFlag::NoDirectoryEntriesFlag};
    // Extra1 carries the thread count for the library's deflate.
    zip.Extra1 = threads;
    zip.lpszZipFile.SetText(archive.c_str());
    zip.lpszItemList.SetText(file.c_str());
    return zip.Execute(kDzipAddFunction);
}

class ThreadCounts : public testing::TestWithParam<std::size_t> {};

TEST_P(ThreadCounts, MakeTheSameArchiveThatEveryReaderTakes) {
    TemporaryFolder folder;
    const std::string data = MixedData(GetParam());
    const std::string file = folder / "BASE.GBK";
    WriteFile(file, data);
    std::string first;
    // One thread comes first, so first holds the single-threaded archive, and every later count
    // must reproduce it byte for byte.
    for (int threads : {1, 2, 8, 0}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const std::string archive = folder / ("t" + std::to_string(threads) + ".zip");
        ASSERT_TRUE(PackWithThreads(archive, file, threads));
        auto test = zip_testing::TestZip(archive);
        EXPECT_EQ(test.exitCode, 0) << test.output;
        EXPECT_TRUE(zip_testing::ZipEntryContent(archive, "BASE.GBK") == data);
#ifndef _WIN32  // no Linux program runs under Windows
        using testing_support::RunCommand;
        using testing_support::ShellQuote;
        // The script exits nonzero if zipfile finds a bad entry or the entry's bytes differ from
        // the source file.
        auto python = RunCommand(
            "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
            "sys.exit(z.testzip() is not None or z.read('BASE.GBK') != open(sys.argv[2], 'rb').read())\" " +
            ShellQuote(archive) + " " + ShellQuote(file));
        EXPECT_EQ(python.exitCode, 0) << python.output;
#endif
        if (first.empty())
            first = ReadFile(archive);
        else
            EXPECT_TRUE(ReadFile(archive) == first) << "differs from the archive made on one thread";
    }
}

// Sizes cover a single byte, both sides of one chunk boundary, exactly two chunks, and many chunks
// with a remainder. Each case is named by its byte count, for example Bytes131072.
INSTANTIATE_TEST_SUITE_P(Sizes, ThreadCounts,
                         testing::Values(1, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, 23 * kChunk + 4321),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

}  // namespace
