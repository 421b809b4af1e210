#pragma once
// INI files with the Windows profile semantics: sections and keys compare without case, values come
// back trimmed and without one pair of enclosing quotes, at most 2047 characters; writes keep the
// rest of the file (a UTF-8 byte-order mark included) and the file's owner, mode and link. Not
// QSettings, which would escape existing values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_access.h"
#include "platform/line_break.h"

namespace platform {

class IniFile {
public:
    // The longest value a read gives; longer ones are cut.
    static constexpr std::size_t kMaxValueLength = 2047;
    // The largest file read: settings and data sources take a few kilobytes.
    static constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

    // Reads the file now (platform::ReadWholeFile, up to kMaxFileSize); a missing file reads as
    // empty. A file that is there but cannot be read (a folder, a FIFO or a device in its place, a
    // link to nowhere or another user's link, no permission, too large) throws platform::Error
    // naming it, so that no write can replace it. newFileAccess applies when a write creates the file.
    explicit IniFile(std::string path, FileAccess newFileAccess = FileAccess::OwnerOnly);

    const std::string& FileName() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // The value as the file holds it, only trimmed: enclosing quotes kept and nothing cut, for a
    // value whose quotes mean something of their own. Nothing when the key is absent.
    std::optional<std::string> ReadVerbatim(std::string_view section, std::string_view key) const;
    // Decimal, or hexadecimal after "0x"; text that is not a number gives the fallback.
    long long ReadInteger(std::string_view section, std::string_view key, long long fallback) const;
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The section's lines of the form name=value, as they stand in the file.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

    // Each write goes to disk at once (platform::UpdateFileKeepingIdentity); a refused write throws
    // "Incapaz de gravar para <file>".
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

private:
    struct Location {
        std::size_t sectionLine = npos;  // the "[section]" line
        std::size_t keyLine = npos;      // the "key=value" line
        std::size_t insertLine = npos;   // where a new key of the section goes
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    Location Find(std::string_view section, std::string_view key) const;
    void Save() const;

    std::string path_;
    FileAccess newFileAccess_;
    std::vector<std::string> lines_;
    std::string lineEnd_ = kLineBreak;  // a new file takes the host's; an old one keeps its own
    bool byteOrderMark_ = false;
};

// Whole number conversion as the settings use it: optional sign, decimal or "0x"/"$" hexadecimal.
// Returns false when the text is not such a number.
bool TryParseInteger(std::string_view text, long long& value);

}  // namespace platform
