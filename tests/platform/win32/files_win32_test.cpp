// The Windows file backend on real files: what it makes appears only when whole and is its user's
// alone, what stands in the way is never written over, and readers follow a file still being written.

#include <windows.h>

#include <aclapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/canonical_path.h"
#include "platform/error.h"
#include "platform/file_being_written.h"
#include "platform/file_kind.h"
#include "platform/files.h"
#include "platform/new_file.h"
#include "platform/read_only_file.h"
#include "platform/run_lock.h"
#include "platform/whole_file.h"
#include "platform/win32/handle.h"
#include "platform/work_folder.h"
#include "test_support.h"
#include "texts/failure_text.h"

using platform::win32::Wide;
using testing_support::TemporaryFolder;

namespace {

// Opens through the wide path so names beyond ASCII reach the system unchanged; binary mode keeps
// "\n" from becoming CR LF.
void Write(const std::string& path, const std::string& content) {
    std::ofstream(std::filesystem::path(Wide(path)), std::ios::binary) << content;
}

// Returns the file's bytes exactly as stored, with no line-end translation.
std::string Read(const std::string& path) {
    std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Any entry counts, file or folder, since GetFileAttributesW answers for both.
bool Exists(const std::string& path) { return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names in the order ListFolder gives them, which the listing test shows is sorted by name; used
// to prove that no temporary is left beside a file.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : platform::ListFolder(folder)) names.push_back(entry.name);
    return names;
}

// Whether anyone but the user and the system itself is granted anything on what stands at path.
bool OpenToOthers(const std::string& path) {
    // The process token's user SID is what each allow entry is compared with; the 256-byte buffer
    // holds the TOKEN_USER answer.
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    platform::win32::Handle closeToken(token);
    unsigned char buffer[256];
    DWORD size = 0;
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(::GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS))
        << path;
    // A missing DACL grants everyone everything, so it counts as open before any entry is
    // examined.
    bool others = dacl == nullptr;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        ::GetAce(dacl, i, reinterpret_cast<void**>(&ace));
        // Only allow entries that apply to the object itself matter; deny entries and inherit-only
        // entries, which reach only children, are skipped.
        if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE || (ace->AceFlags & INHERIT_ONLY_ACE)) continue;
        PSID grantee = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        // Besides the user only LocalSystem is tolerated; any other grantee, such as Everyone or
        // Administrators, makes the answer true.
        if (!::EqualSid(grantee, user) && !::IsWellKnownSid(grantee, WinLocalSystemSid)) others = true;
    }
    ::LocalFree(descriptor);
    return others;
}

// Everyone may read what stands at path, as a file another program made is often left.
void OpenToEveryone(const std::string& path) {
    // SECURITY_MAX_SID_SIZE fits any SID, so CreateWellKnownSid cannot run short of room for the
    // Everyone SID.
    unsigned char everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    ASSERT_TRUE(::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
    EXPLICIT_ACCESSW grant{};
    grant.grfAccessPermissions = GENERIC_READ;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
    PACL old = nullptr, added = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = Wide(path);
    ASSERT_EQ(::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                      nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    // The grant is merged into the existing list, so the user's own entries stay and read access
    // for everyone is added on top.
    ASSERT_EQ(::SetEntriesInAclW(1, &grant, old, &added), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, added,
                                      nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    ::LocalFree(added);
    ::LocalFree(descriptor);
    // Checks the helper's own result, so a test relying on an open file fails here instead of
    // passing for the wrong reason.
    ASSERT_TRUE(OpenToOthers(path)) << "the test could not open " << path << " to everyone";
}

// Runs the action and returns the kind of the platform::Error it throws, or Other when nothing is
// thrown, so a test expecting Exists or NotFound also fails when no error occurs. Other exception
// types pass through to gtest.
platform::ErrorKind KindOfFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::Error& error) {
        return error.Kind();
    }
    return platform::ErrorKind::Other;
}

// ---------------------------------------------------------------- new files

// Whatever stands under the name stays as it was, and the failure says something is there.
TEST(NewFileWin32, NeverReplacesWhatIsThere) {
    TemporaryFolder folder;
    Write(folder / "BASE.GBK", "earlier backup");
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder / "pasta").c_str(), nullptr));
    for (const char* name : {"BASE.GBK", "pasta"}) {
        SCOPED_TRACE(name);
        // The folder case shows that a directory under the name is refused with the same Exists
        // kind as a file.
        EXPECT_EQ(KindOfFailure([&] { platform::NewFile file(folder / name); }), platform::ErrorKind::Exists);
    }
    EXPECT_EQ(Read(folder / "BASE.GBK"), "earlier backup");
}

TEST(NewFileWin32, AnUnfinishedFileLeavesNothing) {
    TemporaryFolder folder;
    {
        // Destroyed without Finish: the folder must be left empty afterwards, with not even a
        // temporary file remaining.
        platform::NewFile file(folder / "BASE.GBK");
        file.Write("partial", 7);
    }
    EXPECT_TRUE(Names(folder.Path()).empty());
    // A missing parent folder throws at construction and leaves the folder as empty as before.
    EXPECT_THROW(platform::NewFile(folder / "missing\\BASE.GBK"), platform::Error);
    EXPECT_TRUE(Names(folder.Path()).empty());
}

TEST(NewFileWin32, AFinishedFileIsWholePrivateAndDated) {
    TemporaryFolder folder;
    const std::string path = folder / "BASE.GBK";
    {
        platform::NewFile file(path);
        file.Write("header..", 8);
        file.Write("body", 4);
        // Overwrites bytes 0 to 5, turning "header.." into "HEADER.."; the "!" that follows still
        // lands after "body", giving "HEADER..body!", 13 bytes.
        file.WriteAt(0, "HEADER", 6);  // filled in once known; the next write still appends
        file.Write("!", 1);
        // Seconds and nanoseconds since the epoch; both parts come back intact through
        // ReadOnlyFile below.
        file.SetModifiedTime(1086000000, 500000000);
        file.Finish();
    }
    EXPECT_EQ(Read(path), "HEADER..body!");
    // The finished file is granted only to the user, whatever the folder would pass down.
    EXPECT_FALSE(OpenToOthers(path));
    auto opened = platform::ReadOnlyFile::Open(path);
    EXPECT_EQ(opened->ModifiedSeconds(), 1086000000);
    EXPECT_EQ(opened->ModifiedNanoseconds(), 500000000);
}

// ---------------------------------------------------------------- publishing

struct PublishCase {
    // Also names the gtest instance, through the lambda given as the last argument of
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // What stands at the target.
    void (*plant)(const TemporaryFolder& folder, const std::string& target);
    // The published file's access.
    bool openToOthers;
};

void PrintTo(const PublishCase& c, std::ostream* out) { *out << c.name; }

class PublishFileWin32 : public testing::TestWithParam<PublishCase> {};

// A separate "other" file sits beside the target; its unchanged content afterwards shows
// publishing replaced the name and never wrote through a link to it.
TEST_P(PublishFileWin32, TakesTheNameAndOnlyTheUsersOwnAccess) {
    TemporaryFolder folder;
    const std::string target = folder / "BASE.ZIP";
    Write(folder / "other", "another name's content");
    // Runs before the new file is made, so whatever is planted is already at the target when
    // PublishFile runs.
    GetParam().plant(folder, target);
    {
        platform::NewFile made(folder / "made.tmp");
        made.Write("new archive", 11);
        made.Finish();
    }
    platform::PublishFile(folder / "made.tmp", target);
    EXPECT_EQ(Read(target), "new archive");
    EXPECT_EQ(OpenToOthers(target), GetParam().openToOthers);
    // Exactly the two names remain: the source "made.tmp" was consumed and nothing temporary was
    // left.
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"BASE.ZIP", "other"})) << "a temporary was left";
    EXPECT_EQ(Read(folder / "other"), "another name's content");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PublishFileWin32,
    testing::Values(PublishCase{"Nothing", [](const TemporaryFolder&, const std::string&) {}, false},
                    PublishCase{"UsersOwnFileOpenToEveryone",
                                [](const TemporaryFolder&, const std::string& target) {
                                    // A plain file of the user's own made with default access,
                                    // then widened, so the expected outcome is that the published
                                    // file takes over that open access.
                                    Write(target, "old archive");
                                    OpenToEveryone(target);
                                },
                                true},
                    PublishCase{"UsersOwnPrivateFile",
                                [](const TemporaryFolder&, const std::string& target) {
                                    // Made through WriteFileReplacing, so it starts private, and
                                    // the published file stays private.
                                    platform::WriteFileReplacing(target, "old archive");
                                },
                                false},
                    // Another name of a file, as a hard link planted by someone else would be.
                    PublishCase{"HardLink",
                                [](const TemporaryFolder& folder, const std::string& target) {
                                    // "other" is opened to everyone before the link is made, so
                                    // the target shares that open access; the published file must
                                    // still come out private, not inherit it.
                                    OpenToEveryone(folder / "other");
                                    ASSERT_TRUE(::CreateHardLinkW(Wide(target).c_str(), Wide(folder / "other").c_str(),
                                                                  nullptr));
                                },
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder at the target is refused with Exists, and the source file must stay where it was with
// its content.
TEST(PublishFileWin32, RefusesAFolderInTheWay) {
    TemporaryFolder folder;
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder / "BASE.ZIP").c_str(), nullptr));
    Write(folder / "made.tmp", "new archive");
    EXPECT_EQ(KindOfFailure([&] { platform::PublishFile(folder / "made.tmp", folder / "BASE.ZIP"); }),
              platform::ErrorKind::Exists);
    EXPECT_EQ(Read(folder / "made.tmp"), "new archive");
}

TEST(CopyToNewFileWin32, KeepsTheTimeIsPrivateAndNeverWritesOverAnything) {
    TemporaryFolder folder;
    // 3 << 20 is 3 MiB of 'a', opened to everyone so the copy's privacy is not merely inherited
    // from the source.
    Write(folder / "source", std::string(3 << 20, 'a'));
    OpenToEveryone(folder / "source");
    platform::CopyToNewFile(folder / "source", folder / "copy");
    EXPECT_EQ(Read(folder / "copy"), Read(folder / "source"));
    EXPECT_FALSE(OpenToOthers(folder / "copy"));
    // The modification time is copied; only whole seconds are compared here.
    EXPECT_EQ(platform::ReadOnlyFile::Open(folder / "copy")->ModifiedSeconds(),
              platform::ReadOnlyFile::Open(folder / "source")->ModifiedSeconds());

    Write(folder / "kept", "kept");
    // An existing target is refused and its content checked unchanged below; a missing source is
    // refused too.
    EXPECT_THROW(platform::CopyToNewFile(folder / "source", folder / "kept"), platform::Error);
    EXPECT_THROW(platform::CopyToNewFile(folder / "missing", folder / "other"), platform::Error);
    EXPECT_EQ(Read(folder / "kept"), "kept");
    // Neither failure left a partial copy or a temporary behind.
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"copy", "kept", "source"}));

    // Flushing and dropping the cache leaves the content unchanged; a missing path fails with
    // NotFound.
    platform::FlushAndForgetCache(folder / "copy");
    EXPECT_EQ(Read(folder / "copy"), Read(folder / "source"));
    EXPECT_EQ(KindOfFailure([&] { platform::FlushAndForgetCache(folder / "missing"); }), platform::ErrorKind::NotFound);
}

TEST(FilesWin32, FreeSpaceAndTheEnvironment) {
    TemporaryFolder folder;
    EXPECT_GT(platform::FreeSpace(folder.Path()), 0u);
    try {
        // The error for a missing folder must carry NotFound and its text must include the path.
        platform::FreeSpace(folder / "not-there");
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_NE(texts::FailureText(error).find(folder / "not-there"), std::string::npos) << error.what();
        EXPECT_EQ(error.Kind(), platform::ErrorKind::NotFound);
    }
    // UTF-8 inside, UTF-16 in the system.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"FABRANO_TEST_VALUE", L"c:\\c\u00f3pias\\a\u00e7\u00e3o"));
    // The system hands the value over in UTF-16 and EnvironmentValue returns it as UTF-8.
    EXPECT_EQ(platform::EnvironmentValue("FABRANO_TEST_VALUE"), "c:\\cópias\\ação");
    ::SetEnvironmentVariableW(L"FABRANO_TEST_VALUE", nullptr);
    // An unset variable reads as an empty string, the same as one set to nothing.
    EXPECT_EQ(platform::EnvironmentValue("FABRANO_TEST_VALUE"), "");
    const std::string program = platform::ProgramFolder();
    // ProgramFolder ends in a backslash, so a file name can be appended to it directly.
    EXPECT_EQ(program.back(), '\\');
    EXPECT_TRUE(platform::DirectoryExists(program)) << program;
}

// ---------------------------------------------------------------- listings

TEST(ListFolderWin32, SortedByNameWithTheAttributes) {
    TemporaryFolder folder;
    // Made in an order no listing sorts.
    for (const char* name : {"BASE_200405311722.GBK", "base_200405311720.gbk", "BASE_200405311721.GBK", "BASE_ro.txt",
                             "BASE_hidden.txt", "other.txt"})
        Write(folder / name, "x");
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder / "BASE_sub").c_str(), nullptr));
    ASSERT_TRUE(::SetFileAttributesW(Wide(folder / "BASE_ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesW(Wide(folder / "BASE_hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));

    // The mask matches without regard to case, so the lower-case name is included, "BASE_sub"
    // matches with no extension, and "other.txt" is left out.
    const auto entries = platform::ListFolder(folder.Path(), "BASE_*.*");
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    // Sorting also ignores case: "base_...20" comes before "BASE_...21" although 'b' sorts after
    // 'B' in ASCII; hidden entries are listed too.
    EXPECT_EQ(names, (std::vector<std::string>{"base_200405311720.gbk", "BASE_200405311721.GBK",
                                               "BASE_200405311722.GBK", "BASE_hidden.txt", "BASE_ro.txt", "BASE_sub"}));
    // Only these four bits are compared, so other attributes such as archive do not affect the
    // checks below.
    constexpr std::uint32_t kTold = platform::kAttributeReadOnly | platform::kAttributeHidden |
                                    platform::kAttributeFolder | platform::kAttributeLink;
    // The indexes follow the sorted order above: 0 is the lower-case backup, 3 the hidden file, 4
    // the read-only one and 5 the folder.
    EXPECT_EQ(entries[0].attributes & kTold, 0u);
    EXPECT_EQ(entries[3].attributes & kTold, platform::kAttributeHidden);
    EXPECT_EQ(entries[4].attributes & kTold, platform::kAttributeReadOnly);
    EXPECT_EQ(entries[5].attributes & kTold, platform::kAttributeFolder);
    EXPECT_EQ(entries[0].size, 1u);
    // Every entry made by this process must be reported as examined and owned by the user.
    for (const auto& entry : entries) EXPECT_TRUE(entry.ownedByUser && entry.examined) << entry.name;
    ::SetFileAttributesW(Wide(folder / "BASE_ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

    // With no mask the listing holds all seven: six files and the folder.
    EXPECT_EQ(platform::ListFolder(folder.Path()).size(), 7u);
    // A missing folder gives an empty listing instead of an error.
    EXPECT_TRUE(platform::ListFolder(folder / "missing").empty());

    // Names beyond ASCII come and go as UTF-8.
    platform::NewFile(folder / "cópia_ação.gbk").Finish();
    // The non-ASCII name must match the mask and come back exactly as it was given.
    const auto accented = platform::ListFolder(folder.Path(), "c*.gbk");
    ASSERT_EQ(accented.size(), 1u);
    EXPECT_EQ(accented[0].name, "cópia_ação.gbk");
    EXPECT_TRUE(platform::FileExists(folder / accented[0].name));
}

// ---------------------------------------------------------------- following a file being written

// Opens the file as a writer handed its name would, and appends.
class Writer {
public:
    // Shares only reading and opens an existing file, so opening succeeds only if the holder of
    // the file lets another writer in.
    explicit Writer(const std::string& path)
        : file_(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    bool Opened() const { return file_.Valid(); }
    void Append(const std::string& data) {
        DWORD written = 0;
        ::SetFilePointer(file_.Get(), 0, nullptr, FILE_END);
        ASSERT_TRUE(::WriteFile(file_.Get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    }

private:
    platform::win32::Handle file_;
};

TEST(FileBeingWrittenWin32, ReadersFollowItUntilItIsReleased) {
    TemporaryFolder folder;
    const std::string path = folder / "BASE.GBK";
    // Holding the file makes it private, and a second hold on the same path throws.
    platform::FileBeingWritten held(path);
    EXPECT_FALSE(OpenToOthers(path));
    EXPECT_THROW(platform::FileBeingWritten again(path), platform::Error);
    Writer writer(path);
    ASSERT_TRUE(writer.Opened()) << "the writer could not open the file it was handed";
    writer.Append("first");

    auto reader = platform::ReadOnlyFile::Open(path);
    // True while FileBeingWritten holds the file, which is how a reader knows more data may come.
    EXPECT_TRUE(reader->WriterAtWork());
    char buffer[32] = {};
    ASSERT_EQ(reader->ReadAt(0, buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "first");

    // Woken by the growth alone: the wait's own bound is far beyond the guard's.
    auto woken = std::async(std::launch::async, [&] { reader->WaitForMore(5, 3600 * 1000); });
    writer.Append(" second");
    ASSERT_EQ(woken.wait_for(std::chrono::minutes(2)), std::future_status::ready) << "the growth woke no one";
    // 5 bytes of "first" plus 7 of " second" give 12.
    EXPECT_EQ(reader->SizeNow(), 12u);
    EXPECT_EQ(reader->ReadAt(5, buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), " second");
    EXPECT_TRUE(reader->WriterAtWork());

    // After Release both the reader already open and a fresh opening report that no writer is at
    // work.
    held.Release();
    EXPECT_FALSE(reader->WriterAtWork());
    EXPECT_GT(reader->ModifiedSecondsNow(), 0);
    EXPECT_FALSE(platform::ReadOnlyFile::Open(path)->WriterAtWork());
}

// What a reader opened stays readable when the name is given to another file meanwhile.
TEST(ReadOnlyFileWin32, KeepsReadingTheFileItOpenedAfterItsNameMoves) {
    TemporaryFolder folder;
    Write(folder / "a.log", "first content");
    auto file = platform::ReadOnlyFile::Open(folder / "a.log");
    // The rename succeeds while the reader holds the file, and the reader goes on reading the file
    // it opened.
    ASSERT_TRUE(::MoveFileExW(Wide(folder / "a.log").c_str(), Wide(folder / "b.log").c_str(), 0));
    Write(folder / "a.log", "another file under the same name");
    char buffer[64];
    // The 13 bytes of the file first opened, not the new file now under that name.
    EXPECT_EQ(std::string(buffer, file->ReadAt(0, buffer, sizeof buffer)), "first content");

    ASSERT_TRUE(::CreateDirectoryW(Wide(folder / "pasta").c_str(), nullptr));
    try {
        platform::ReadOnlyFile::Open(folder / "pasta");
        ADD_FAILURE() << "a folder was opened";
    } catch (const platform::Error& error) {
        // Opening a folder fails, and the failure text quotes the path and names the folder kind.
        EXPECT_EQ(texts::FailureText(error), "\"" + folder / "pasta" + "\" não é um arquivo comum (pasta)");
    }
    EXPECT_EQ(KindOfFailure([&] { platform::ReadOnlyFile::Open(folder / "missing"); }), platform::ErrorKind::NotFound);
}

// ---------------------------------------------------------------- whole files

TEST(WholeFileWin32, ReplacingRoundTripLeavesNothingBeside) {
    TemporaryFolder folder;
    const std::string path = folder / "config.ini";
    platform::WriteFileReplacing(path, "first=1\r\n");
    EXPECT_EQ(platform::ReadWholeFile(path), "first=1\r\n");
    // A file made by WriteFileReplacing is private to the user.
    EXPECT_FALSE(OpenToOthers(path));
    const std::string large(100000, 'x');
    platform::WriteFileReplacing(path, large);
    EXPECT_EQ(platform::ReadWholeFile(path), large);
    // After two replacements no temporary remains beside the file.
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"config.ini"});

    // The user's own file keeps its access; a file shared to all gets it as a new file.
    OpenToEveryone(path);
    platform::WriteFileReplacing(path, "second=2\r\n");
    // Access that was widened survives a replacement; FileAccess::Shared is what gives a new file
    // open access.
    EXPECT_TRUE(OpenToOthers(path));
    platform::WriteFileReplacing(folder / "shared.ini", "x", platform::FileAccess::Shared);
    EXPECT_TRUE(OpenToOthers(folder / "shared.ini"));

    // A limit of 5 bytes, smaller than the file, makes ReadWholeFile throw instead of truncating.
    EXPECT_THROW(platform::ReadWholeFile(path, 5), platform::Error);
    // When the file is shorter than the limit, ReadLastLines returns all of it.
    EXPECT_EQ(platform::ReadLastLines(path, 100), "second=2\r\n");
    EXPECT_EQ(KindOfFailure([&] { platform::ReadWholeFile(folder / "missing.ini"); }), platform::ErrorKind::NotFound);
    // A folder path is refused by ReadWholeFile.
    EXPECT_THROW(platform::ReadWholeFile(folder.Path()), platform::Error);
}

TEST(WholeFileWin32, UpdatingKeepsTheFilesAccess) {
    TemporaryFolder folder;
    const std::string path = folder / "config.ini";
    // A file that does not exist yet is made private.
    platform::UpdateFileKeepingIdentity(path, "first=1\r\n");
    EXPECT_FALSE(OpenToOthers(path));
    OpenToEveryone(path);
    platform::UpdateFileKeepingIdentity(path, "second=2\r\n");
    EXPECT_EQ(platform::ReadWholeFile(path), "second=2\r\n");
    EXPECT_TRUE(OpenToOthers(path));
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"config.ini"});

    // A reader holding the file keeps the system from renaming over it: the file is rewritten.
    auto reader = platform::ReadOnlyFile::Open(path);
    // With a reader holding the file the update still succeeds, content changes, and no second
    // file is left.
    platform::UpdateFileKeepingIdentity(path, "third=3\r\n");
    EXPECT_EQ(platform::ReadWholeFile(path), "third=3\r\n");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"config.ini"});
}

// ---------------------------------------------------------------- the run lock

TEST(RunLockWin32, OneHolderAtATimeForEverySpellingOfThePath) {
    TemporaryFolder folder;
    const std::string settings = folder / "Config.ini";
    Write(settings, "[x]\r\n");
    auto held = platform::RunLock::TryAcquire(settings);
    ASSERT_NE(held, nullptr);
    // The lock is not taken twice even from the same process; a second TryAcquire returns null.
    EXPECT_EQ(platform::RunLock::TryAcquire(settings), nullptr);
    // Different case, a ".." detour through a nonexistent folder, and forward slashes must all
    // lead to the same lock.
    std::string otherSpelling = folder / "sub\\..\\CONFIG.INI";
    for (char& c : otherSpelling)
        if (c == '\\') c = '/';
    EXPECT_EQ(platform::RunLock::TryAcquire(otherSpelling), nullptr) << otherSpelling;
    // A settings file that does not exist yet can still be locked.
    auto another = platform::RunLock::TryAcquire(folder / "other.ini");  // settings not there yet
    EXPECT_NE(another, nullptr);
    // Dropping the holder frees the lock for the next TryAcquire.
    held.reset();
    EXPECT_NE(platform::RunLock::TryAcquire(settings), nullptr);
}

// ---------------------------------------------------------------- work folders

TEST(WorkFolderWin32, IsPrivateHeldAgainstRenamingAndGoesWithEverythingInIt) {
    TemporaryFolder folder;
    std::string made;
    {
        platform::WorkFolder work(folder.Path());
        const auto names = Names(folder.Path());
        ASSERT_EQ(names.size(), 1u);
        // rfind with position 0 tests only for the prefix ".fabrano-run-".
        EXPECT_EQ(names[0].rfind(".fabrano-run-", 0), 0u);
        made = folder / names[0];
        EXPECT_FALSE(OpenToOthers(made));
        // work.Path() ends in a separator, since names are appended to it directly.
        Write(work.Path() + "BASE.GBK", "partial");
        EXPECT_EQ(Read(folder / names[0] + "\\BASE.GBK"), "partial");
        ASSERT_TRUE(::CreateDirectoryW(Wide(work.Path() + "inner").c_str(), nullptr));
        Write(work.Path() + "inner\\ro.txt", "x");
        // A read-only file deep inside must still go when the work folder is destroyed.
        ASSERT_TRUE(::SetFileAttributesW(Wide(work.Path() + "inner\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
        // The held folder cannot be renamed while the WorkFolder lives.
        EXPECT_FALSE(::MoveFileExW(Wide(made).c_str(), Wide(folder / "moved").c_str(), 0));
    }
    EXPECT_TRUE(Names(folder.Path()).empty());
}

TEST(WorkFolderWin32, RemoveAbandonedKeepsAHeldFolderAndRemovesAnAbandonedOne) {
    TemporaryFolder folder;
    platform::WorkFolder living(folder.Path());
    Write(living.Path() + "BASE.GBK", "in use");
    // A dead run's folder, with what it left: a file, a folder, a read-only file.
    const std::string dead = folder / ".fabrano-run-dead01";
    ASSERT_TRUE(platform::CreateFolder(dead));
    Write(dead + "\\BASE.GBK", "left");
    ASSERT_TRUE(platform::CreateFolder(dead + "\\inner"));
    Write(dead + "\\inner\\ro.txt", "left");
    ASSERT_TRUE(::SetFileAttributesW(Wide(dead + "\\inner\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // Not the tool's: a folder of that name open to others, and one of another name.
    const std::string shared = folder / ".fabrano-run-shared";
    ASSERT_TRUE(::CreateDirectoryW(Wide(shared).c_str(), nullptr));
    OpenToEveryone(shared);
    ASSERT_TRUE(platform::CreateFolder(folder / "copias"));

    // Removes only the dead run's folder; the living one, the one open to others and the one of
    // another name stay.
    platform::WorkFolder::RemoveAbandoned(folder.Path());
    EXPECT_FALSE(Exists(dead));
    EXPECT_TRUE(Exists(shared));
    EXPECT_TRUE(Exists(folder / "copias"));
    EXPECT_EQ(Read(living.Path() + "BASE.GBK"), "in use");
    // Three remain: the living work folder, the shared folder and "copias".
    EXPECT_EQ(Names(folder.Path()).size(), 3u);
}

// ---------------------------------------------------------------- what stands at a path

TEST(FileKindWin32, TellsFilesFromFoldersAndNothing) {
    TemporaryFolder folder;
    Write(folder / "file.txt", "12345");
    Write(folder / "ro.txt", "x");
    ASSERT_TRUE(::SetFileAttributesW(Wide(folder / "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const auto file = platform::FileKindAt(folder / "file.txt");
    EXPECT_EQ(file.kind, platform::FileKind::PlainFile);
    EXPECT_TRUE(file.readable);
    EXPECT_EQ(file.size, 5u);
    // 0200 is the owner-write bit of a POSIX mode; the read-only attribute clears it.
    EXPECT_EQ(file.permissions & 0200, 0200u);
    EXPECT_EQ(platform::FileKindAt(folder / "ro.txt").permissions & 0200, 0u);
    // "." resolves to the folder itself, reported as a readable folder.
    const auto here = platform::FileKindAt(folder / ".");
    EXPECT_EQ(here.kind, platform::FileKind::Folder);
    EXPECT_TRUE(here.readable);
    EXPECT_EQ(platform::FileKindAt(folder / "missing").kind, platform::FileKind::Missing);
    // A path under a missing folder is reported as Missing, not as an error.
    EXPECT_EQ(platform::FileKindAt(folder / "missing\\deeper").kind, platform::FileKind::Missing);
    ::SetFileAttributesW(Wide(folder / "ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(CanonicalPathWin32, OneNameForEverySpelling) {
    TemporaryFolder folder;
    Write(folder / "Config.ini", "x");
    const std::string real = platform::CanonicalPath(folder / "Config.ini");
    EXPECT_EQ(platform::CanonicalPath(folder / "sub\\..\\Config.ini"), real);
    EXPECT_EQ(platform::CanonicalPath(folder / "CONFIG.INI"), real);
    // A name that does not exist yet is canonicalized as the canonical folder plus a backslash and
    // the name.
    EXPECT_EQ(platform::CanonicalPath(folder / "new.ini"), platform::CanonicalPath(folder.Path()) + "\\new.ini");
}

}  // namespace
