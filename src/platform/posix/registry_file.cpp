// The POSIX registry: one file per root in the registry folder, in the registry editor's import
// syntax, so that an administrator can read and edit it by hand. Every change rewrites the file
// atomically under an advisory lock on the folder.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/whole_file.h"
#include "platform/registry.h"
#include "platform/text_compare.h"

namespace platform {
namespace {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const { return LessIgnoringCase(a, b); }
};

bool SameName(std::string_view a, std::string_view b) { return SameTextIgnoringCase(a, b); }

struct KeyNode {
    std::string name;
    std::vector<RegistryValue> values;
    std::map<std::string, KeyNode, CaseInsensitiveLess> subkeys;
};

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

KeyNode* FindNode(KeyNode& root, const std::vector<std::string>& parts, bool create) {
    KeyNode* node = &root;
    for (const auto& part : parts) {
        auto found = node->subkeys.find(part);
        if (found == node->subkeys.end()) {
            if (!create) return nullptr;
            found = node->subkeys.emplace(part, KeyNode{part, {}, {}}).first;
        }
        node = &found->second;
    }
    return node;
}

// ---- text form ----

std::string QuoteText(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string HexBytes(std::string_view data) {
    std::string text;
    char buffer[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(data[i]));
        if (i > 0) text += ',';
        text += buffer;
    }
    return text;
}

std::string ValueLine(const RegistryValue& value) {
    std::string line = value.name.empty() ? std::string("@") : QuoteText(value.name);
    line += '=';
    if (value.type == kRegString && value.data.find_first_of("\r\n") == std::string::npos) {
        line += QuoteText(value.data);
    } else if (value.type == kRegDword && value.data.size() == 4) {
        unsigned number = 0;
        for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
        line += buffer;
    } else if (value.type == kRegBinary) {
        line += "hex:" + HexBytes(value.data);
    } else {
        // The type number is hexadecimal in this syntax, as the reader expects.
        char type[16];
        std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
        line += type + HexBytes(value.data);
    }
    return line;
}

void WriteNode(const KeyNode& node, const std::string& path, std::string& out) {
    out += "\n[" + path + "]\n";
    for (const auto& value : node.values) out += ValueLine(value) + "\n";
    for (const auto& [name, child] : node.subkeys) WriteNode(child, path + "\\" + child.name, out);
}

std::string Serialize(const KeyNode& root, std::string_view rootName) {
    std::string out = "REGEDIT4\n";
    if (!root.values.empty()) {
        out += "\n[" + std::string(rootName) + "]\n";
        for (const auto& value : root.values) out += ValueLine(value) + "\n";
    }
    for (const auto& [name, child] : root.subkeys) WriteNode(child, std::string(rootName) + "\\" + child.name, out);
    return out;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing mark.
bool ReadQuoted(std::string_view text, std::size_t& pos, std::string& out) {
    ++pos;
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"') return true;
        if (c == '\\' && pos < text.size()) c = text[pos++];
        out += c;
    }
    return false;
}

bool ParseHex(std::string_view text, std::string& out) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ',' || std::isspace(static_cast<unsigned char>(text[pos])))) ++pos;
        if (pos >= text.size()) break;
        if (pos + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[pos])) ||
            !std::isxdigit(static_cast<unsigned char>(text[pos + 1])))
            return false;
        out += static_cast<char>(std::stoi(std::string(text.substr(pos, 2)), nullptr, 16));
        pos += 2;
    }
    return true;
}

bool ParseValueData(std::string_view data, RegistryValue& value) {
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        value.type = kRegString;
        return ReadQuoted(data, pos, value.data);
    }
    if (data.rfind("dword:", 0) == 0) {
        auto digits = data.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        unsigned long number = std::stoul(std::string(digits), nullptr, 16);
        value.type = kRegDword;
        for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xff);
        return true;
    }
    if (data.rfind("hex:", 0) == 0) {
        value.type = kRegBinary;
        return ParseHex(data.substr(4), value.data);
    }
    if (data.rfind("hex(", 0) == 0) {
        auto close = data.find("):");
        if (close == std::string_view::npos) return false;
        value.type = static_cast<std::uint32_t>(std::stoul(std::string(data.substr(4, close - 4)), nullptr, 16));
        return ParseHex(data.substr(close + 2), value.data);
    }
    return false;
}

void SetNodeValue(KeyNode& node, RegistryValue value) {
    for (auto& existing : node.values) {
        if (SameName(existing.name, value.name)) {
            existing.type = value.type;
            existing.data = std::move(value.data);
            return;
        }
    }
    node.values.push_back(std::move(value));
}

// Logical lines: a line ending in a backslash goes on with the next one (long hex data).
std::vector<std::string> LogicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        // Only hex data is ever continued: texts and key lines end in a quote or a bracket.
        bool continued = !line.empty() && line.back() == '\\';
        if (continued) {
            line.remove_suffix(1);
            current += line;
            continue;
        }
        current += line;
        lines.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

KeyNode Parse(std::string_view text, std::string_view rootName) {
    KeyNode root;
    KeyNode* current = nullptr;
    for (auto& raw : LogicalLines(text)) {
        std::string_view line = raw;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            current = nullptr;
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') continue;
            auto parts = SplitKeyPath(line.substr(1, line.size() - 2));
            if (parts.empty() || !SameName(parts.front(), rootName)) continue;
            parts.erase(parts.begin());
            current = FindNode(root, parts, true);
            continue;
        }
        if (!current) continue;
        RegistryValue value;
        std::size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else if (line.front() == '"') {
            if (!ReadQuoted(line, pos, value.name)) continue;
        } else {
            continue;
        }
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        while (pos < line.size() && line[pos] == ' ') ++pos;
        try {
            if (ParseValueData(line.substr(pos), value)) SetNodeValue(*current, std::move(value));
        } catch (const std::exception&) {
            // a malformed number: the line is passed over like any other line that is not a value
        }
    }
    return root;
}

// ---- storage ----

std::string RegistryFolder() {
    std::string folder = EnvironmentValue("FABRANO_REGISTRY");
    if (folder.empty()) {
        std::string config = EnvironmentValue("XDG_CONFIG_HOME");
        if (config.empty()) config = EnvironmentValue("HOME") + "/.config";
        folder = config + "/fabrano/registry";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void MakeFolders(const std::string& folder) {
    for (std::size_t pos = 1; pos <= folder.size(); ++pos)
        if (pos == folder.size() || folder[pos] == '/') ::mkdir(folder.substr(0, pos).c_str(), 0700);
}

// Holds the folder's advisory lock while a file is read or changed.
class StoreLock {
public:
    StoreLock(const std::string& folder, bool exclusive) {
        if (exclusive) MakeFolders(folder);
        fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

std::string RootFile(RegistryRoot root) { return RegistryFolder() + "/" + std::string(RootName(root)) + ".reg"; }

KeyNode LoadRoot(RegistryRoot root) {
    std::string file = RootFile(root);
    if (!FileExists(file)) return {};
    return Parse(ReadWholeFile(file), RootName(root));
}

template <typename Change>
void ChangeRoot(RegistryRoot root, Change change) {
    std::string folder = RegistryFolder();
    StoreLock lock(folder, true);
    KeyNode tree = LoadRoot(root);
    if (!change(tree)) return;
    WriteFileReplacing(RootFile(root), Serialize(tree, RootName(root)), 0600);
}

template <typename Reader>
auto ReadRoot(RegistryRoot root, Reader reader) {
    StoreLock lock(RegistryFolder(), false);
    KeyNode tree = LoadRoot(root);
    return reader(tree);
}

}  // namespace

// A root file whose owner-write bit is clear holds a read-only store (the read-only attribute of
// the POSIX conventions): its keys can be read, not opened with full access.
static bool StoreIsReadOnly(RegistryRoot root) {
    struct stat info {};
    return ::stat(RootFile(root).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::string_view path, bool create,
                                             RegistryAccess access) {
    if (access == RegistryAccess::All && StoreIsReadOnly(root)) return std::nullopt;
    auto parts = SplitKeyPath(path);
    if (create) {
        ChangeRoot(root, [&](KeyNode& tree) {
            if (FindNode(tree, parts, false)) return false;
            FindNode(tree, parts, true);
            return true;
        });
    } else if (!Exists(root, path)) {
        return std::nullopt;
    }
    return RegistryKey(root, std::string(path));
}

bool RegistryKey::Exists(RegistryRoot root, std::string_view path) {
    auto parts = SplitKeyPath(path);
    return ReadRoot(root, [&](KeyNode& tree) { return FindNode(tree, parts, false) != nullptr; });
}

std::optional<RegistryValue> RegistryKey::Value(std::string_view name) const {
    auto parts = SplitKeyPath(path_);
    return ReadRoot(root_, [&](KeyNode& tree) -> std::optional<RegistryValue> {
        KeyNode* node = FindNode(tree, parts, false);
        if (!node) return std::nullopt;
        for (const auto& value : node->values)
            if (SameName(value.name, name)) return value;
        return std::nullopt;
    });
}

std::vector<RegistryValue> RegistryKey::Values() const {
    auto parts = SplitKeyPath(path_);
    return ReadRoot(root_, [&](KeyNode& tree) {
        KeyNode* node = FindNode(tree, parts, false);
        return node ? node->values : std::vector<RegistryValue>{};
    });
}

std::vector<std::string> RegistryKey::SubKeyNames() const {
    auto parts = SplitKeyPath(path_);
    return ReadRoot(root_, [&](KeyNode& tree) {
        std::vector<std::string> names;
        if (KeyNode* node = FindNode(tree, parts, false))
            for (const auto& [name, child] : node->subkeys) names.push_back(child.name);
        return names;
    });
}

void RegistryKey::SetValue(std::string_view name, std::uint32_t type, std::string_view data) {
    auto parts = SplitKeyPath(path_);
    ChangeRoot(root_, [&](KeyNode& tree) {
        SetNodeValue(*FindNode(tree, parts, true), RegistryValue{std::string(name), type, std::string(data)});
        return true;
    });
}

}  // namespace platform
