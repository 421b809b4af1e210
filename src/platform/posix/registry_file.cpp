// The POSIX registry: one file per root in the registry folder, in the registry editor's import
// syntax, so that an administrator can read and edit it by hand. A change rewrites only the lines it
// concerns and replaces the file atomically under an advisory lock on the folder; reading writes
// nothing, and a change that changes nothing is not written.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/posix/descriptor.h"
#include "platform/registry.h"
#include "platform/text_compare.h"
#include "platform/user_folders.h"
#include "platform/whole_file.h"

namespace platform {
namespace {

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const { return LessIgnoringCase(a, b); }
};

bool SameName(std::string_view a, std::string_view b) { return SameTextIgnoringCase(a, b); }

// A value with the lines of the file it was read from (more than one for continued hex data).
struct StoredValue {
    RegistryValue value;
    std::size_t firstLine = kNoLine;
    std::size_t lastLine = kNoLine;
};

struct KeyNode {
    std::string name;
    std::vector<StoredValue> values;
    std::map<std::string, KeyNode, CaseInsensitiveLess> subkeys;
    std::size_t lastLine = kNoLine;  // the key's last section or value line: new values go after it
};

// A root file as it stands: its lines, each with its own line end, so that whatever a change does
// not touch (comments, lines this reader does not know, values as spelt by hand) is written back
// byte for byte; and the keys those lines make.
struct RootDocument {
    std::vector<std::string> lines;
    KeyNode tree;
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
            found = node->subkeys.emplace(part, KeyNode{part, {}, {}, kNoLine}).first;
        }
        node = &found->second;
    }
    return node;
}

// ---- text form ----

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
    std::string line = value.name.empty() ? std::string("@") : QuotedRegistryText(value.name);
    line += '=';
    if (value.type == kRegString && value.data.find_first_of("\r\n") == std::string::npos) {
        line += QuotedRegistryText(value.data);
    } else if (value.type == kRegDword && value.data.size() == 4) {
        unsigned number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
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

// The last definition of a name is the one in effect, and the one a change rewrites; the first
// spelling of the name stays.
void SetNodeValue(KeyNode& node, StoredValue stored) {
    for (auto& existing : node.values) {
        if (SameName(existing.value.name, stored.value.name)) {
            stored.value.name = std::move(existing.value.name);
            existing = std::move(stored);
            return;
        }
    }
    node.values.push_back(std::move(stored));
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// One logical line, made of the file's lines first to last.
void ParseLine(std::string_view line, std::size_t first, std::size_t last, std::string_view rootName, KeyNode& root,
               KeyNode*& current) {
    line = Trim(line);
    if (line.empty() || line.front() == ';') return;
    if (line.front() == '[') {
        current = nullptr;
        if (line.back() != ']' || line.size() < 3 || line[1] == '-') return;
        auto parts = SplitKeyPath(line.substr(1, line.size() - 2));
        if (parts.empty() || !SameName(parts.front(), rootName)) return;
        parts.erase(parts.begin());
        current = FindNode(root, parts, true);
        current->lastLine = last;
        return;
    }
    if (!current) return;
    StoredValue stored{{}, first, last};
    std::size_t pos = 0;
    if (line.front() == '@') {
        pos = 1;
    } else if (line.front() == '"') {
        if (!ReadQuoted(line, pos, stored.value.name)) return;
    } else {
        return;
    }
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size() || line[pos] != '=') return;
    ++pos;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    try {
        if (!ParseValueData(line.substr(pos), stored.value)) return;
    } catch (const std::exception&) {
        return;  // a malformed number: the line is passed over like any other line that is not a value
    }
    SetNodeValue(*current, std::move(stored));
    current->lastLine = last;
}

std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

KeyNode Parse(const std::vector<std::string>& lines, std::string_view rootName) {
    KeyNode root;
    KeyNode* current = nullptr;
    std::string logical;
    std::size_t first = 0;
    bool continued = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = WithoutLineEnd(lines[i]);
        if (!continued) {
            logical.clear();
            first = i;
        }
        // A line ending in a backslash goes on with the next one. Only hex data is ever continued:
        // texts and key lines end in a quote or a bracket.
        continued = !line.empty() && line.back() == '\\';
        if (continued) line.remove_suffix(1);
        logical += line;
        if (!continued || i + 1 == lines.size()) ParseLine(logical, first, i, rootName, root, current);
    }
    return root;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// ---- changes to the lines ----

bool EndsLine(const std::string& line) { return !line.empty() && line.back() == '\n'; }

std::string LineEndOf(const std::string& line) { return line.ends_with("\r\n") ? "\r\n" : EndsLine(line) ? "\n" : ""; }

// The file's line end, as its first line has it.
std::string LineEnd(const std::vector<std::string>& lines) {
    return !lines.empty() && lines.front().ends_with("\r\n") ? "\r\n" : "\n";
}

void InsertLine(std::vector<std::string>& lines, std::size_t at, const std::string& text) {
    const std::string end = LineEnd(lines);
    if (at > 0 && !EndsLine(lines[at - 1])) lines[at - 1] += end;
    // The file's last line may ask to be continued: a blank line ends it, or it would take the new one in.
    if (at > 0 && WithoutLineEnd(lines[at - 1]).ends_with('\\'))
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at++), end);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), text + end);
}

void AppendSection(RootDocument& document, const std::string& path) {
    if (document.lines.empty()) InsertLine(document.lines, 0, "REGEDIT4");
    InsertLine(document.lines, document.lines.size(), "");
    InsertLine(document.lines, document.lines.size(), "[" + path + "]");
}

// Gives the keys along parts their sections at the end of the file where they have none: every
// missing key, and the last one also when a value is to go in it but it has no section of its own
// (it exists only as the parent of other sections). Returns whether anything was added.
bool AddKey(RootDocument& document, std::string_view rootName, const std::vector<std::string>& parts, bool forValue) {
    std::string path(rootName);
    KeyNode* node = &document.tree;
    bool added = false;
    for (const auto& part : parts) {
        KeyNode* child = nullptr;
        if (node) {
            auto found = node->subkeys.find(part);
            if (found != node->subkeys.end()) child = &found->second;
        }
        path += "\\" + (child ? child->name : part);
        if (!child) {
            AppendSection(document, path);
            added = true;
        }
        node = child;
    }
    if (forValue && node && node->lastLine == kNoLine) {
        AppendSection(document, path);
        added = true;
    }
    if (added) document.tree = Parse(document.lines, rootName);
    return added;
}

// Sets a value: its line is rewritten, or a new one goes after the key's last line. Returns whether
// the file changed; the same type and data change nothing.
bool SetValueLine(RootDocument& document, std::string_view rootName, const std::vector<std::string>& parts,
                  RegistryValue value) {
    bool changed = AddKey(document, rootName, parts, true);
    KeyNode* node = FindNode(document.tree, parts, false);
    if (!node) {
        std::string path(rootName);
        for (const auto& part : parts) path += "\\" + part;
        // A name that breaks its section line.
        throw Error(Operation::StoreRegistryKey, path, Problem::None, ErrorKind::Other);
    }
    auto& lines = document.lines;
    for (const auto& stored : node->values) {
        if (!SameName(stored.value.name, value.name)) continue;
        if (stored.value.type == value.type && stored.value.data == value.data) return changed;
        value.name = stored.value.name;
        const std::string end = LineEndOf(lines[stored.lastLine]);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(stored.firstLine) + 1,
                    lines.begin() + static_cast<std::ptrdiff_t>(stored.lastLine) + 1);
        lines[stored.firstLine] = ValueLine(value) + end;
        return true;
    }
    InsertLine(lines, node->lastLine + 1, ValueLine(value));
    return true;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line;
    return text;
}

// ---- storage ----

// Nothing without a home: the store is then empty, and nothing is made at the root of the file system.
std::string RegistryFolder() {
    std::string folder = EnvironmentValue("FABRANO_REGISTRY");
    if (folder.empty()) {
        std::string config = UserConfigFolder();
        if (config.empty()) return {};
        folder = config + "/registry";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The folder's advisory lock, held while a file is read and changed; closing the descriptor releases
// it. Readers take none: a change reaches the file by a rename, so a reader sees the old file or the
// new one.
posix::Descriptor LockStore(const std::string& folder) {
    CreateFolderPath(folder);
    posix::Descriptor lock(::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.Valid()) throw SystemFailure(Operation::WriteRegistry, folder, errno);
    while (::flock(lock.Get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    return lock;
}

// The largest root file read: a store edited by hand, or filled by imports, stays far below it.
constexpr std::size_t kRootFileSizeLimit = 16 * 1024 * 1024;

// Empty without a registry folder.
std::string RootFile(RegistryRoot root) {
    std::string folder = RegistryFolder();
    return folder.empty() ? folder : folder + "/" + std::string(RootName(root)) + ".reg";
}

// A file that cannot even be seen (no folder, no home, a folder that may not be searched) is an empty
// store; one that is there but cannot be read is an error, so that no change can replace it.
RootDocument LoadRoot(RegistryRoot root) {
    RootDocument document;
    std::string file = RootFile(root);
    if (file.empty() || !FileExists(file)) return document;
    document.lines = SplitLines(ReadWholeFile(file, kRootFileSizeLimit));
    document.tree = Parse(document.lines, RootName(root));
    return document;
}

// A change that changes nothing touches nothing, not even the lock: it is tried on what the file
// holds first, and made under the lock only when it changes something.
template <typename Change>
void ChangeRoot(RegistryRoot root, Change change) {
    if (RootDocument document = LoadRoot(root); !change(document)) return;
    std::string folder = RegistryFolder();
    if (folder.empty()) throw Error(Operation::FindRegistryFolder, "", Problem::None, ErrorKind::NotFound);
    posix::Descriptor lock = LockStore(folder);
    RootDocument document = LoadRoot(root);
    if (!change(document)) return;
    WriteFileReplacing(RootFile(root), Joined(document.lines), FileAccess::OwnerOnly);
}

template <typename Reader>
auto ReadRoot(RegistryRoot root, Reader reader) {
    RootDocument document = LoadRoot(root);
    return reader(document.tree);
}

}  // namespace

// A root file whose owner-write bit is clear holds a read-only store (the read-only attribute of
// the POSIX conventions): its keys can be read, not opened with full access.
static bool StoreIsReadOnly(RegistryRoot root) {
    struct stat info {};
    std::string file = RootFile(root);
    return !file.empty() && ::stat(file.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::string_view path, bool create,
                                             RegistryAccess access) {
    if (access == RegistryAccess::All && StoreIsReadOnly(root)) return std::nullopt;
    auto parts = SplitKeyPath(path);
    if (create) {
        ChangeRoot(root, [&](RootDocument& document) { return AddKey(document, RootName(root), parts, false); });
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
        for (const auto& stored : node->values)
            if (SameName(stored.value.name, name)) return stored.value;
        return std::nullopt;
    });
}

std::vector<RegistryValue> RegistryKey::Values() const {
    auto parts = SplitKeyPath(path_);
    return ReadRoot(root_, [&](KeyNode& tree) {
        std::vector<RegistryValue> values;
        if (KeyNode* node = FindNode(tree, parts, false))
            for (const auto& stored : node->values) values.push_back(stored.value);
        return values;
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
    ChangeRoot(root_, [&](RootDocument& document) {
        RegistryValue value{std::string(name), type, std::string(data)};
        return SetValueLine(document, RootName(root_), parts, std::move(value));
    });
}

}  // namespace platform
