// The real registry, with HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE turned, for this process, to
// scratch keys of a test key of their own, so that the machine's registry is never written.

#include "platform/registry.h"

#include <windows.h>

#include <sddl.h>

#include <map>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/process_info.h"
#include "platform/win32/handle.h"

using platform::RegistryKey;
using platform::RegistryRoot;

namespace {

class Win32Registry : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = L"Software\\FabranoTest-" + std::to_wstring(platform::CurrentProcessId());
        for (auto [root, name] :
             {std::pair{HKEY_CURRENT_USER, L"CurrentUser"}, {HKEY_LOCAL_MACHINE, L"LocalMachine"}}) {
            HKEY key = nullptr;
            ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (scratch_ + L"\\" + name).c_str(), 0, nullptr, 0,
                                        KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            stand_ins_.push_back(key);
            roots_.push_back(root);
        }
        // Both made before either root is turned, so that each lives under the real user's key.
        for (std::size_t i = 0; i < roots_.size(); ++i)
            ASSERT_EQ(::RegOverridePredefKey(roots_[i], stand_ins_[i]), ERROR_SUCCESS);
        overridden_ = true;
    }

    void TearDown() override {
        for (HKEY root : roots_) ::RegOverridePredefKey(root, nullptr);
        for (HKEY key : stand_ins_) ::RegCloseKey(key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, scratch_.c_str());
    }

    // A stand-in root's own view, as the system would show the real key.
    HKEY StandIn(RegistryRoot root) const { return stand_ins_[root == RegistryRoot::CurrentUser ? 0 : 1]; }

    std::wstring scratch_;
    std::vector<HKEY> roots_, stand_ins_;
    bool overridden_ = false;
};

TEST_F(Win32Registry, OpenCreatesKeysOnlyWhenAsked) {
    ASSERT_TRUE(overridden_);
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", false));
    EXPECT_FALSE(RegistryKey::Exists(RegistryRoot::CurrentUser, "Software\\Corvanta"));
    ASSERT_TRUE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", true));
    EXPECT_TRUE(RegistryKey::Exists(RegistryRoot::CurrentUser, "SOFTWARE\\corvanta\\FABRANO"));
    EXPECT_TRUE(RegistryKey::Exists(RegistryRoot::CurrentUser, "\\Software\\\\Corvanta\\"));  // empty steps skipped
    EXPECT_FALSE(RegistryKey::Exists(RegistryRoot::LocalMachine, "Software\\Corvanta"));
    HKEY made = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(StandIn(RegistryRoot::CurrentUser), L"Software\\Corvanta\\Fabrano", 0, KEY_READ, &made),
              ERROR_SUCCESS);
    if (made) ::RegCloseKey(made);
}

struct ValueCase {
    const char* name;
    std::uint32_t type;
    std::string data;
    std::string stored;  // the bytes the registry holds (UTF-16 for texts, with their terminating zero)
};
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

std::string Utf16(std::wstring_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A text as the registry keeps it: UTF-16 with its terminating zero.
std::string Stored(const wchar_t* text) { return Utf16(std::wstring(text) + L'\0'); }

const ValueCase kValueCases[] = {
    {"String", platform::kRegString, "c:\\zop\\ \"ação\"", Stored(L"c:\\zop\\ \"a\u00e7\u00e3o\"")},
    {"EmptyString", platform::kRegString, "", Stored(L"")},
    {"Lines", platform::kRegString, "one\r\ntwo", Stored(L"one\r\ntwo")},
    {"Expand", platform::kRegExpandString, "%TEMP%\\x", Stored(L"%TEMP%\\x")},
    {"Multi", platform::kRegMultiString, std::string("a\0bc\0\0", 6), Utf16(std::wstring(L"a\0bc\0\0", 6))},
    {"Binary", platform::kRegBinary, std::string("\x00\x01\xff\x80\x7f", 5), std::string("\x00\x01\xff\x80\x7f", 5)},
    {"Dword", platform::kRegDword, std::string("\x2a\0\0\x80", 4), std::string("\x2a\0\0\x80", 4)},
    {"DwordBigEndian", platform::kRegDwordBigEndian, std::string("\0\0\0\x2a", 4), std::string("\0\0\0\x2a", 4)},
    {"Qword", platform::kRegQword, std::string("\x01\0\0\0\0\0\0\x80", 8), std::string("\x01\0\0\0\0\0\0\x80", 8)},
    {"None", platform::kRegNone, "", ""},
};

class Win32RegistryValue : public Win32Registry, public ::testing::WithParamInterface<ValueCase> {};

// Written through the key, the value is the registry's own type and bytes; read back, the same data.
TEST_P(Win32RegistryValue, KeepsItsTypeAndData) {
    ASSERT_TRUE(overridden_);
    const ValueCase& c = GetParam();
    for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        auto key = RegistryKey::Open(root, "Software\\Test", true, platform::RegistryAccess::All);
        ASSERT_TRUE(key);
        key->SetValue(c.name, c.type, c.data);
        auto read = RegistryKey::Open(root, "software\\TEST", false)->Value(c.name);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->type, c.type);
        EXPECT_EQ(read->data, c.data);

        HKEY stored = nullptr;
        ASSERT_EQ(::RegOpenKeyExW(StandIn(root), L"Software\\Test", 0, KEY_READ, &stored), ERROR_SUCCESS);
        DWORD type = 0;
        BYTE bytes[128];
        DWORD size = sizeof bytes;
        const std::wstring name = platform::win32::Wide(c.name);
        EXPECT_EQ(::RegQueryValueExW(stored, name.c_str(), nullptr, &type, bytes, &size), ERROR_SUCCESS);
        ::RegCloseKey(stored);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32RegistryValue, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32Registry, ValuesAreListedAndNamesCompareWithoutCase) {
    ASSERT_TRUE(overridden_);
    auto key = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Test", true);
    key.SetString("Path", "c:\\zop");
    key.SetValue("Count", platform::kRegDword, std::string("\x2a\0\0\0", 4));
    key.SetString("", "default");
    key.SetString("path", "replaced");  // the same value
    EXPECT_FALSE(key.Value("Missing"));
    EXPECT_EQ(key.Value("PATH")->data, "replaced");
    auto values = key.Values();
    ASSERT_EQ(values.size(), 3u);
    // Windows lists values in creation order, Wine by name: the test asks for neither.
    std::map<std::string, std::string> byName;
    for (const auto& value : values) byName[value.name] = value.data;
    EXPECT_EQ(byName["Path"], "replaced");  // the first spelling stays
    EXPECT_EQ(byName["Count"], std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(byName[""], "default");
}

// Name order without case, by upper-case form: "_" comes after the letters.
TEST_F(Win32Registry, SubkeysAreListedInNameOrderWithoutCase) {
    ASSERT_TRUE(overridden_);
    for (const char* name : {"beta", "_under", "Alpha", "charlie", "Zulu", "alpha2"})
        ASSERT_TRUE(RegistryKey::Open(RegistryRoot::LocalMachine, std::string("Software\\Keys\\") + name, true));
    auto names = RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Keys", false)->SubKeyNames();
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha2", "beta", "charlie", "Zulu", "_under"}));
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Keys\\Zulu", false)->SubKeyNames().empty());
}

// A key that may be read but not changed is not had with full access; read access still has it.
TEST_F(Win32Registry, AKeyThatCannotBeChangedIsNotHadWithFullAccess) {
    ASSERT_TRUE(overridden_);
    ASSERT_TRUE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Locked", true));
    HKEY locked = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(StandIn(RegistryRoot::CurrentUser), L"Software\\Locked", 0, WRITE_DAC, &locked),
              ERROR_SUCCESS);
    // Read access for everyone, nothing more.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &descriptor,
                                                                       nullptr));
    const LSTATUS set = ::RegSetKeySecurity(locked, DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    ::RegCloseKey(locked);
    ASSERT_EQ(set, ERROR_SUCCESS);
    HKEY probe = nullptr;
    if (::RegOpenKeyExW(StandIn(RegistryRoot::CurrentUser), L"Software\\Locked", 0, KEY_ALL_ACCESS, &probe) ==
        ERROR_SUCCESS) {
        ::RegCloseKey(probe);
        GTEST_SKIP() << "this system does not enforce the key's access list (Wine)";
    }
    EXPECT_FALSE(
        RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Locked", false, platform::RegistryAccess::All));
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Locked", false));
}

}  // namespace
