// The config reader: the input is a config.ini. Every read agrees with the others (existence,
// fallbacks, numbers, flags, section listings), a number read is the number written in the file,
// and a write changes the one value it names, which then reads back as written, also from the file.

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/ini_file.h"
#include "platform/text_compare.h"
#include "platform/whole_file.h"

namespace {

using platform::IniFile;

constexpr std::size_t kMaxSections = 6;
constexpr std::size_t kMaxKeys = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

void AddName(std::vector<std::string>& names, std::size_t most, std::string name) {
    if (names.size() < most && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
}

// Names to ask for: those of the real settings, and what looks like a section or a key in the input.
void CollectNames(const std::string& content, std::vector<std::string>& sections, std::vector<std::string>& keys) {
    sections = {"Settings", "DataSources", "settings"};
    keys = {"BD", "DESTINO", "LASTBACKLOOP", "ARMAZENAR"};
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = std::min(content.find('\n', start), content.size());
        std::string line = Trimmed(std::string_view(content).substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            AddName(sections, kMaxSections, Trimmed(std::string_view(line).substr(1, line.find(']') - 1)));
        } else if (auto equals = line.find('='); equals != std::string::npos) {
            AddName(keys, kMaxKeys, Trimmed(std::string_view(line).substr(0, equals)));
        }
    }
}

// A whole number as written: blanks, a sign, "0x" or "$" before hexadecimal digits.
struct WrittenNumber {
    bool negative = false;
    int base = 10;
    std::string digits;  // without leading zeros, upper case
};

WrittenNumber Written(std::string_view text) {
    WrittenNumber number;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        number.base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        number.base = 16;
        text.remove_prefix(1);
    }
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    for (char c : text) number.digits += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return number;
}

std::string Digits(unsigned long long magnitude, int base) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[magnitude % static_cast<unsigned>(base)]);
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude > 0);
    return digits;
}

// One value as every read sees it.
struct Reading {
    bool exists = false;
    std::string text;
    bool isNumber = false;
    long long number = 0;

    bool operator==(const Reading&) const = default;
};

Reading Read(const IniFile& ini, const std::string& section, const std::string& key) {
    Reading reading;
    reading.exists = ini.ValueExists(section, key);
    reading.text = ini.ReadString(section, key, "\x01none");
    FUZZ_CHECK(reading.exists || reading.text == "\x01none");
    FUZZ_CHECK(ini.ReadString(section, key, "\x02other") == (reading.exists ? reading.text : "\x02other"));
    FUZZ_CHECK(!reading.exists || reading.text.size() <= 2047);
    FUZZ_CHECK(reading.text.find('\n') == std::string::npos);

    // No text reads as LLONG_MIN, so two fallbacks tell a number from a refusal.
    long long first = ini.ReadInteger(section, key, LLONG_MIN);
    long long second = ini.ReadInteger(section, key, LLONG_MIN + 1);
    reading.isNumber = first == second;
    reading.number = first;
    if (reading.isNumber) {
        FUZZ_CHECK(reading.exists);
        WrittenNumber written = Written(reading.text);
        unsigned long long magnitude = first < 0 ? 0ULL - static_cast<unsigned long long>(first)
                                                 : static_cast<unsigned long long>(first);
        FUZZ_CHECK(Digits(magnitude, written.base) == written.digits);
        FUZZ_CHECK(first == 0 || written.negative == (first < 0));
    }
    FUZZ_CHECK(ini.ReadBool(section, key, false) == (reading.isNumber && first != 0));
    FUZZ_CHECK(ini.ReadBool(section, key, true) == (reading.isNumber ? first != 0 : true));
    return reading;
}

// Section listings hold only name=value lines, trimmed, never a comment.
std::vector<std::string> Listing(const IniFile& ini, const std::string& section) {
    auto lines = ini.ReadSectionValues(section);
    for (const auto& line : lines) {
        FUZZ_CHECK(line.find('=') != std::string::npos);
        FUZZ_CHECK(line == Trimmed(line) && line.front() != ';');
    }
    return lines;
}

// A name a write may use and find again: no line break, no "=" in a key, no "]" in a section, and
// nothing that would make the written line a comment or a section.
bool UsableSection(const std::string& name) {
    return name == Trimmed(name) && name.find_first_of("]\r\n") == std::string::npos;
}
bool UsableKey(const std::string& name) {
    return !name.empty() && name == Trimmed(name) && name.find_first_of("=\r\n") == std::string::npos &&
           name.front() != ';' && name.front() != '[';
}

// A value reads back as written unless the reader's trimming or unquoting applies to it.
bool ReadsBackAsWritten(const std::string& value) {
    bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return value == Trimmed(value) && !quoted && value.size() <= 2047;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::ScratchFolder() + "/config.ini";
    const std::string content = fuzzing::Text(data, size);
    platform::WriteFileReplacing(path, content);

    std::vector<std::string> sections, keys;
    CollectNames(content, sections, keys);
    IniFile ini(path);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<Reading> before;
    for (const auto& section : sections) {
        Listing(ini, section);
        for (const auto& key : keys) {
            pairs.emplace_back(section, key);
            before.push_back(Read(ini, section, key));
        }
    }

    // The write: a section and key of the input where they can be written, a value from its last line.
    std::string section = UsableSection(sections.back()) ? sections.back() : "Settings";
    std::string key = UsableKey(keys.back()) ? keys.back() : "LASTBACKLOOP";
    std::string value = content.substr(content.rfind('\n') == std::string::npos ? 0 : content.rfind('\n') + 1);
    std::replace(value.begin(), value.end(), '\r', ' ');
    ini.WriteString(section, key, value);

    IniFile reread(path);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [s, k] = pairs[i];
        Reading now = Read(ini, s, k);
        FUZZ_CHECK(Read(reread, s, k) == now);
        bool written = platform::SameTextIgnoringCase(s, section) && platform::SameTextIgnoringCase(k, key);
        FUZZ_CHECK(written || now == before[i]);
    }
    FUZZ_CHECK(ini.ValueExists(section, key) && reread.ValueExists(section, key));
    if (ReadsBackAsWritten(value)) {
        FUZZ_CHECK(ini.ReadString(section, key, "") == value);
        FUZZ_CHECK(reread.ReadString(section, key, "") == value);
    }
    auto listed = Listing(reread, section);
    FUZZ_CHECK(Listing(ini, section) == listed);
    FUZZ_CHECK(std::find(listed.begin(), listed.end(), Trimmed(key + "=" + value)) != listed.end());
    return 0;
}
