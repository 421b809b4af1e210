/*
 * Loads the whole file into lines_ once, with any UTF-8 mark and the line-end style noted apart,
 * and works on that copy from then on. Find locates a section's header, a key's line and the place
 * for a new key, and each read and write starts from it. The readers build on one another:
 * ReadVerbatim trims, ReadString also strips quotes and cuts, ReadInteger parses that, and
 * ReadBool tests it against zero. Each write edits lines_ and then Save rewrites the whole file
 * from them.
 */
#include "platform/ini_file.h"

#include <cctype>
#include <climits>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text_compare.h"
#include "platform/whole_file.h"

namespace platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Carriage returns and line feeds count as blanks too, so a stray CR left on a line never reaches
// a key or value.
std::string_view Trim(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool SameText(std::string_view a, std::string_view b) { return SameTextIgnoringCase(a, b); }

// The section name of a "[name]" line, or nothing when the line is not a section header.
bool SectionName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    auto close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

// A line whose first non-blank is ';' is a comment. Only the key is trimmed; the value keeps its
// blanks for the caller, so " k = v " gives key "k" and value " v ".
bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
    auto trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return false;
    auto equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trim(line.substr(0, equals));
    value = line.substr(equals + 1);
    return true;
}

}  // namespace

// Only leading blanks are skipped: a trailing blank makes the text fail. A lone "0x" or "$" has no
// digits after it and fails, while "$1F" reads as 1*16+15 = 31.
bool TryParseInteger(std::string_view text, long long& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    unsigned long long magnitude = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Checked before the step, which would wrap round past 2^64 unnoticed.
        const auto radix = static_cast<unsigned>(base), unit = static_cast<unsigned>(digit);
        // Accepts a step only if magnitude*radix+unit stays within LLONG_MAX, so
        // "-9223372036854775808" is refused although LLONG_MIN could hold it.
        if (magnitude > (static_cast<unsigned long long>(LLONG_MAX) - unit) / radix) return false;
        magnitude = magnitude * radix + unit;
    }
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

IniFile::IniFile(std::string path, FileAccess newFileAccess) : path_(std::move(path)), newFileAccess_(newFileAccess) {
    // A missing file leaves lines_ empty and the host's line end, so the first write creates the
    // file from scratch.
    if (!PathExists(path_)) return;
    std::string content = ReadWholeFile(path_, kMaxFileSize);
    // An editor's UTF-8 mark is no part of the first line; the file keeps it when written.
    byteOrderMark_ = content.starts_with(kByteOrderMark);
    if (byteOrderMark_) content.erase(0, kByteOrderMark.size());
    // Written back with the line ends it has; one without any gets the host's.
    if (content.find("\r\n") != std::string::npos)
        lineEnd_ = "\r\n";
    else if (content.find('\n') != std::string::npos)
        lineEnd_ = "\n";
    // A final line end makes no extra empty line: "a\nb\n" gives "a" and "b", and empty content
    // gives no lines. A CR is cut from each line, so mixed endings read alike.
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

// The search stops at the header after the first matching section, so a later section with the
// same name is never read or written. Only the first matching key counts. insertLine follows the
// last non-blank line, so a new key goes before the section's trailing blank lines.
IniFile::Location IniFile::Find(std::string_view section, std::string_view key) const {
    Location location;
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (SectionName(lines_[i], name)) {
            if (inSection) break;  // the first matching section is the one the profile routines use
            inSection = SameText(name, section);
            if (inSection) location.sectionLine = location.insertLine = i;
            continue;
        }
        if (!inSection) continue;
        if (!Trim(lines_[i]).empty()) location.insertLine = i;
        std::string_view lineKey, value;
        if (location.keyLine == npos && KeyOf(lines_[i], lineKey, value) && SameText(lineKey, key))
            location.keyLine = i;
    }
    return location;
}

std::optional<std::string> IniFile::ReadVerbatim(std::string_view section, std::string_view key) const {
    auto location = Find(section, key);
    if (location.keyLine == npos) return std::nullopt;
    std::string_view lineKey, value;
    KeyOf(lines_[location.keyLine], lineKey, value);
    return std::string(Trim(value));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto verbatim = ReadVerbatim(section, key);
    if (!verbatim) return std::string(fallback);
    std::string_view value = *verbatim;
    // One pair is stripped only when both ends carry the same quote: "'a'" gives a, but "'a\""
    // stays as it is. The cut to kMaxValueLength comes after the stripping.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, kMaxValueLength));
}

long long IniFile::ReadInteger(std::string_view section, std::string_view key, long long fallback) const {
    long long value = 0;
    // Parsing goes through ReadString, so a quoted number still parses; an absent key and an
    // unparsable value alike give the fallback.
    return TryParseInteger(ReadString(section, key, ""), value) ? value : fallback;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    // Any non-zero number reads as true; a word such as "yes" is not a number and gives the
    // fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Find(section, key).keyLine != npos;
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::string> values;
    auto location = Find(section, "");
    if (location.sectionLine == npos) return values;
    for (std::size_t i = location.sectionLine + 1; i < lines_.size(); ++i) {
        std::string_view name, key, value;
        if (SectionName(lines_[i], name)) break;
        // Comments and lines without '=' are left out; each kept line is returned trimmed but
        // otherwise whole.
        if (KeyOf(lines_[i], key, value)) values.emplace_back(Trim(lines_[i]));
    }
    return values;
}

// The key is written as the caller spells it, and the whole old line is replaced. A missing
// section is added at the end of the file together with the key.
void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    auto location = Find(section, key);
    std::string line = std::string(key) + "=" + std::string(value);
    if (location.keyLine != npos) {
        lines_[location.keyLine] = line;
    } else if (location.sectionLine != npos) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(location.insertLine + 1), line);
    } else {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(line);
    }
    Save();
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::Save() const {
    // The mark comes back only if the file had one. Every line, the last included, is followed by
    // lineEnd_.
    std::string content(byteOrderMark_ ? kByteOrderMark : std::string_view());
    for (const auto& line : lines_) content += line + lineEnd_;
    try {
        UpdateFileKeepingIdentity(path_, content, newFileAccess_);
    } catch (const Error& error) {
        // The cause is kept inside a WriteProfile error that names the file.
        throw Error(Operation::WriteProfile, path_, error);
    }
}

}  // namespace platform
