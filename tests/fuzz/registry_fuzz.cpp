// The registry file reader: the input is the current user's registry file. Every key listed opens,
// subkeys come in name order without case and without twins, every value listed reads back alone,
// and a write through the store keeps everything that was read before it.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/registry.h"
#include "platform/text_compare.h"
#include "platform/whole_file.h"

namespace {

using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValue;

// Enough to walk any seed whole; a larger input is walked in part.
constexpr int kMaxKeys = 64;

struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return platform::LessIgnoringCase(a, b); }
};

struct Tree {
    std::vector<RegistryValue> values;
    std::map<std::string, Tree, NameLess> subkeys;
};

bool Same(const RegistryValue& a, const RegistryValue& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data;
}
bool Same(const Tree& a, const Tree& b) {
    auto sameValue = [](const RegistryValue& x, const RegistryValue& y) { return Same(x, y); };
    auto sameKey = [](const auto& x, const auto& y) { return x.first == y.first && Same(x.second, y.second); };
    return std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(), sameValue) &&
           std::equal(a.subkeys.begin(), a.subkeys.end(), b.subkeys.begin(), b.subkeys.end(), sameKey);
}

Tree Walk(const std::string& path, int& budget) {
    Tree tree;
    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, path, false);
    FUZZ_CHECK(key.has_value());
    tree.values = key->Values();
    for (std::size_t i = 0; i < tree.values.size(); ++i) {
        const RegistryValue& value = tree.values[i];
        for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(!platform::SameTextIgnoringCase(tree.values[j].name, value.name));
        auto alone = key->Value(value.name);
        FUZZ_CHECK(alone.has_value() && Same(*alone, value));
    }
    auto names = key->SubKeyNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        FUZZ_CHECK(!names[i].empty() && names[i].find('\\') == std::string::npos);
        FUZZ_CHECK(i == 0 || platform::LessIgnoringCase(names[i - 1], names[i]));
        if (--budget < 0) break;
        tree.subkeys.emplace(names[i], Walk(path.empty() ? names[i] : path + "\\" + names[i], budget));
    }
    return tree;
}

// The whole store; complete is false when the walk stopped after budget keys.
Tree WalkAll(int budget, bool& complete) {
    Tree tree = Walk("", budget);
    complete = budget >= 0;
    return tree;
}

// The folder the store reads its files from, set before its first use.
const std::string& RegistryFolder() {
    static const std::string folder = [] {
        const std::string& scratch = fuzzing::ScratchFolder();
        ::setenv("FABRANO_REGISTRY", scratch.c_str(), 1);
        return scratch;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = RegistryFolder() + "/HKEY_CURRENT_USER.reg";
    platform::WriteFileReplacing(file, fuzzing::Text(data, size));
    bool complete = false;
    Tree before = WalkAll(kMaxKeys, complete);
    if (!complete) return 0;  // walked in part: nothing to compare a write with

    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", true,
                                 platform::RegistryAccess::All);
    FUZZ_CHECK(key.has_value());
    key->SetString("Checked", "1");
    Tree expected = before;
    Tree* node = &expected;
    for (const char* name : {"Software", "Corvanta", "Fabrano"}) node = &node->subkeys[name];
    auto same = std::find_if(node->values.begin(), node->values.end(),
                             [](const RegistryValue& v) { return platform::SameTextIgnoringCase(v.name, "Checked"); });
    if (same == node->values.end()) node->values.push_back({"Checked", platform::kRegString, "1"});
    else *same = {same->name, platform::kRegString, "1"};
    Tree after = WalkAll(kMaxKeys + 3, complete);
    FUZZ_CHECK(complete && Same(after, expected));
    return 0;
}
