// Scratch copies: contents and modification time kept, private, nothing taken that is not a plain
// file, nothing written through a link.
#include "platform/scratch_copy.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/new_file.h"
#include "platform/read_only_file.h"
#include "platform/scope_exit.h"
#include "small_disk.h"
#include "test_support.h"
#include "texts/failure_text.h"

using platform::CopyScratchFile;
using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::SmallDisk;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

std::string Pseudorandom(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    return data;
}

// Sizes around the copy's one-megabyte chunk.
class ScratchCopyOfSize : public testing::TestWithParam<std::size_t> {};

TEST_P(ScratchCopyOfSize, KeepsContentsAndModificationTimeAndIsPrivate) {
    TemporaryFolder folder;
    const std::string source = folder / "source.log";
    const std::string content = Pseudorandom(GetParam());
    WriteFile(source, content);
    ::chmod(source.c_str(), 0644);
    const timespec times[2] = {{1500000000, 0}, {1117570650, 123456789}};  // 2005-05-31 20:17:30.123456789 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    CopyScratchFile(source, folder / "copy.log");
    EXPECT_TRUE(ReadFile(folder / "copy.log") == content);
    struct stat copy {};
    ASSERT_EQ(::stat((folder / "copy.log").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1117570650);
    EXPECT_EQ(copy.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(copy.st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScratchCopyOfSize,
                         testing::Values(0, 5, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, 5u << 19));

TEST(ScratchCopy, RefusesWhatIsNoPlainFileAndLeavesNothing) {
    TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);  // no writer: the copy must not wait for one
    WriteFile(folder / "file.txt", "x");
    ASSERT_EQ(::symlink("file.txt", (folder / "link").c_str()), 0);
    for (auto [name, reason] :
         {std::pair{"pipe", " não é um arquivo comum (FIFO)"}, std::pair{"link", " é um link simbólico"},
          std::pair{"missing", " não pode ser lido: No such file or directory"}}) {
        try {
            CopyScratchFile(folder / name, folder / "copy");
            ADD_FAILURE() << name << " copied";
        } catch (const platform::Error& error) {
            EXPECT_EQ(texts::FailureText(error), "\"" + folder / name + "\"" + reason);
        }
        EXPECT_FALSE(platform::PathExists(folder / "copy")) << name;
    }
}

// Whatever stands at the target stays as it is: a link planted there is not written through.
TEST(ScratchCopy, NeverReplacesOrWritesThroughWhatIsAtTheTarget) {
    TemporaryFolder folder;
    WriteFile(folder / "source.txt", "new");
    WriteFile(folder / "victim.txt", "victim");
    ASSERT_EQ(::symlink("victim.txt", (folder / "copy").c_str()), 0);
    EXPECT_THROW(CopyScratchFile(folder / "source.txt", folder / "copy"), platform::Error);
    EXPECT_EQ(ReadFile(folder / "victim.txt"), "victim");
    struct stat link {};
    EXPECT_TRUE(::lstat((folder / "copy").c_str(), &link) == 0 && S_ISLNK(link.st_mode));
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"copy", "source.txt", "victim.txt"}));
}

// Where the source and the copy lie: on the test's disk or on a tmpfs of the test's own. Within one
// file system the kernel copies; across two it declines and plain reads and writes do the copy.
struct Placement {
    const char* name;
    bool sourceOnTmpfs;
    bool copyOnTmpfs;
};

void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

class ScratchCopyBetween : public testing::TestWithParam<Placement> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system of its own";
        if (!disk_.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        testing_support::MakeFolders(folder / "disk/work");
        testing_support::MakeFolders(folder / "work");
        ::chmod((folder / "disk/work").c_str(), 0700);
        ::chmod((folder / "work").c_str(), 0700);
    }
    std::string Source() const { return folder / (GetParam().sourceOnTmpfs ? "disk/source.GBK" : "source.GBK"); }
    std::string Copy() const { return folder / (GetParam().copyOnTmpfs ? "disk/work/copy.GBK" : "work/copy.GBK"); }

    TemporaryFolder folder;

private:
    SmallDisk disk_{folder / "disk", "32m"};
};

// Every byte, the modification time and the private mode, whichever way the copy is done.
TEST_P(ScratchCopyBetween, KeepsEveryByte) {
    const std::string content = Pseudorandom((3u << 20) + 12345);
    WriteFile(Source(), content);
    const timespec times[2] = {{1500000000, 0}, {1117570650, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Source().c_str(), times, 0), 0);
    platform::CopyToNewFile(Source(), Copy());
    EXPECT_TRUE(ReadFile(Copy()) == content);
    struct stat copy {};
    ASSERT_EQ(::stat(Copy().c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1117570650);
    EXPECT_EQ(copy.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(copy.st_mode & 07777, 0600u);
}

// A source that another program keeps appending to and cutting back while it is copied: the copy
// holds the source's bytes up to some length between the shortest and the longest the file was,
// never a byte the source did not have there.
TEST_P(ScratchCopyBetween, OfASourceThatChangesSizeHoldsOnlyItsBytes) {
    constexpr std::size_t kShortest = 1u << 20, kStart = 2u << 20, kLongest = 4u << 20;
    const std::string content = Pseudorandom(kLongest);
    WriteFile(Source(), content.substr(0, kStart));
    int writer = ::open(Source().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::atomic<bool> done = false;
    std::atomic<int> rounds = 0;
    std::thread changer([&] {
        while (!done) {
            ::pwrite(writer, content.data() + kStart, kLongest - kStart, kStart);
            ::ftruncate(writer, kShortest);
            ::pwrite(writer, content.data() + kShortest, kStart - kShortest, kShortest);
            rounds.fetch_add(1);
            rounds.notify_all();
        }
    });
    rounds.wait(0);  // the changes are under way before the first copy starts
    for (int i = 0; i < 20; ++i) {
        platform::CopyScratchFile(Source(), Copy());
        const std::string copy = ReadFile(Copy());
        EXPECT_GE(copy.size(), kShortest);
        EXPECT_LE(copy.size(), kLongest);
        EXPECT_TRUE(copy == content.substr(0, copy.size())) << "copy " << i << " of " << copy.size() << " bytes";
        ASSERT_TRUE(platform::RemoveFile(Copy()));
    }
    done = true;
    changer.join();
    ::close(writer);
}

INSTANTIATE_TEST_SUITE_P(Places, ScratchCopyBetween,
                         testing::Values(Placement{"WithinTheDisk", false, false},
                                         Placement{"WithinATmpfs", true, true},
                                         Placement{"FromATmpfsToTheDisk", true, false},
                                         Placement{"FromTheDiskToATmpfs", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// From here on the kernel answers every copy_file_range of this process with code, as a system
// without the call, or a file system that does not offer it, does.
bool RefuseKernelCopy(int code) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_copy_file_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(code) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Within one disk, on a system that refuses the kernel's copy for whatever reason, the plain
// reads and writes make the same copy. In a child, which alone gets the refusal.
class ScratchCopyRefusedByTheKernel : public testing::TestWithParam<int> {};

TEST_P(ScratchCopyRefusedByTheKernel, IsMadeByPlainReadsAndWrites) {
    TemporaryFolder folder;
    const std::string content = Pseudorandom((3u << 20) + 777);
    WriteFile(folder / "source.GBK", content);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!RefuseKernelCopy(GetParam())) ::_exit(3);
        try {
            platform::CopyToNewFile(folder / "source.GBK", folder / "copy.GBK");
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(ReadFile(folder / "copy.GBK") == content ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no system call filter here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the copy differs, 2: it failed";
}

INSTANTIATE_TEST_SUITE_P(Refusals, ScratchCopyRefusedByTheKernel, testing::Values(ENOSYS, EOPNOTSUPP, EINVAL, EXDEV),
                         [](const auto& info) { return std::string(::strerrorname_np(info.param)); });

// The disk fills up halfway through the copy: the error names the copy and says why, and nothing
// is left of it. From the same disk the kernel copies, from another the plain writes do.
class ScratchCopyOntoAFullDisk : public testing::TestWithParam<bool> {};

TEST_P(ScratchCopyOntoAFullDisk, FailsNamingTheCopyAndLeavesNone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    TemporaryFolder folder;
    SmallDisk disk(folder / "disk", "1m");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const bool sourceOnTheSameDisk = GetParam();
    const std::string source = sourceOnTheSameDisk ? folder / "disk/source.GBK" : folder / "source.GBK";
    // Larger than the room left on the small disk: all of it, or what the source there leaves.
    WriteFile(source, Pseudorandom(sourceOnTheSameDisk ? 600u << 10 : 1536u << 10));
    testing_support::MakeFolders(folder / "disk/work");
    ::chmod((folder / "disk/work").c_str(), 0700);
    const std::string copy = folder / "disk/work/copy.GBK";
    try {
        platform::CopyToNewFile(source, copy);
        ADD_FAILURE() << "a copy larger than the room left was made";
    } catch (const platform::Error& error) {
        EXPECT_EQ(texts::FailureText(error), "Não foi possível gravar " + copy + ": No space left on device");
    }
    EXPECT_TRUE(FolderNames(folder / "disk/work").empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, ScratchCopyOntoAFullDisk, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "FromTheSameDisk" : "FromAnotherDisk");
});

// Where the file system can share blocks between files (XFS made with reflink, on a loop device),
// the copy shares every block of the source instead of writing its own.
TEST(ScratchCopy, SharesTheSourcesBlocksWhereTheFileSystemCan) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
    TemporaryFolder folder;
    const auto made = testing_support::RunCommand(
        "cd " + testing_support::ShellQuote(folder.Path()) +
        " && truncate -s 300M xfs.img && mkfs.xfs -q -m reflink=1 xfs.img && mkdir disk && mount -o loop xfs.img disk");
    if (made.exitCode != 0) GTEST_SKIP() << "no XFS with shared blocks here (xfsprogs, loop devices): " << made.output;
    platform::ScopeExit unmount([&] { ::umount2((folder / "disk").c_str(), MNT_DETACH); });
    const std::string content = Pseudorandom(8u << 20);
    WriteFile(folder / "disk/source.GBK", content);
    testing_support::MakeFolders(folder / "disk/work");
    ::chmod((folder / "disk/work").c_str(), 0700);
    CopyScratchFile(folder / "disk/source.GBK", folder / "disk/work/copy.GBK");
    EXPECT_TRUE(ReadFile(folder / "disk/work/copy.GBK") == content);
    // filefrag lists one line per extent, its flags last.
    const auto extents =
        testing_support::RunCommand("filefrag -v " + testing_support::ShellQuote(folder / "disk/work/copy.GBK"));
    ASSERT_EQ(extents.exitCode, 0) << extents.output;
    int listed = 0;
    for (std::size_t start = 0, end; start < extents.output.size(); start = end + 1) {
        end = extents.output.find('\n', start);
        if (end == std::string::npos) end = extents.output.size();
        const std::string line = extents.output.substr(start, end - start);
        if (line.find("..") == std::string::npos) continue;
        ++listed;
        EXPECT_NE(line.find("shared"), std::string::npos) << line;
    }
    EXPECT_GT(listed, 0) << extents.output;
}

// The copy as it was made before the kernel was asked: 1 MiB plain reads and writes.
void CopyByReadsAndWrites(const std::string& source, const std::string& target) {
    auto in = platform::ReadOnlyFile::Open(source);
    platform::NewFile out(target);
    auto buffer = std::make_unique_for_overwrite<char[]>(1 << 20);
    for (std::uint64_t offset = 0;;) {
        std::size_t got = in->ReadAt(offset, buffer.get(), 1 << 20);
        out.Write(buffer.get(), got);
        offset += got;
        if (got < (1 << 20)) break;
    }
    out.SetModifiedTime(in->ModifiedSeconds(), in->ModifiedNanoseconds());
    out.Finish();
}

void Flush(const std::string& path) {
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fsync(file);
    ::close(file);
}

// Not a check but a measurement, left out of the suite: a 200 MiB backup copied to a further
// destination, as before (plain reads and writes) and now, each also with the flush to disk that
// a destination's copy gets; medians of 5, the two alternated. FABRANO_COPY_FOLDER chooses the file
// system (/tmp otherwise). Run:
//   build/tests/platform/platform_tests --gtest_also_run_disabled_tests --gtest_filter='*CopySpeed*'
TEST(ScratchCopy, DISABLED_CopySpeed) {
    const std::string base = platform::EnvironmentValue("FABRANO_COPY_FOLDER");
    const std::string folder = platform::CreateUniqueFolder((base.empty() ? "/tmp" : base) + "/fabrano-copy-speed-");
    const std::string source = folder + "/BASE.GBK", copy = folder + "/copy.GBK";
    platform::ScopeExit clean([&] {
        platform::RemoveFile(copy);
        platform::RemoveFile(source);
        platform::RemoveFolder(folder);
    });
    WriteFile(source, Pseudorandom(200u << 20));
    Flush(source);
    using Copier = void (*)(const std::string&, const std::string&);
    auto seconds = [&](Copier copier, bool flush) {
        const auto start = std::chrono::steady_clock::now();
        copier(source, copy);
        if (flush) Flush(copy);
        const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        platform::RemoveFile(copy);
        return taken;
    };
    auto median = [](std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    };
    for (bool flush : {false, true}) {
        std::vector<double> before, now;
        for (int i = 0; i < 5; ++i) {  // alternated, so that whatever else runs weighs on both alike
            before.push_back(seconds(CopyByReadsAndWrites, flush));
            now.push_back(seconds(platform::CopyScratchFile, flush));
        }
        std::printf("200 MiB copy%s: reads and writes %.1f ms, kernel copy %.1f ms, ratio %.3f\n",
                    flush ? " flushed to disk" : "", median(before) * 1000, median(now) * 1000,
                    median(now) / median(before));
    }
}

}  // namespace
