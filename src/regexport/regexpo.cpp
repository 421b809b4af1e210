#include "regexport/regexpo.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/work_folder.h"

namespace regexport {
namespace {

constexpr const char* kLineEnd = "\r\n";

// The output file, written as bytes; write errors (a full disk) go unnoticed, as in the system.
// It is made in a private work folder and takes its name when closed, replacing whatever stood
// there (a link included) instead of writing through it.
class Output {
public:
    explicit Output(const std::string& fileName) : target_(fileName) {
        try {
            work_.emplace(platform::ExtractFileFolder(fileName));
        } catch (const platform::Error&) {
            return;  // a folder that takes no file means no export
        }
        made_ = work_->Path() + platform::ExtractNamePart(fileName);
        file_ = std::fopen(made_.c_str(), "wb");
    }
    ~Output() {
        if (!file_) return;
        std::fclose(file_);
        try {
            platform::PublishFile(made_, target_);
        } catch (const platform::Error&) {
            // as a file that cannot be created: no export
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    bool IsOpen() const { return file_ != nullptr; }
    void Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), file_); }
    void Line(std::string_view text) {
        Write(text);
        Write(kLineEnd);
    }

private:
    std::string target_;
    std::optional<platform::WorkFolder> work_;
    std::string made_;
    std::FILE* file_ = nullptr;
};

std::string Hex2(unsigned char byte) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02X", byte);
    return buffer;
}

std::string DwordData(const std::string& data) {
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 4 && i < data.size(); ++i)
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "dword:%08X", number);
    return buffer;
}

// A text goes in quotes only when the quotes read back as the same REG_SZ: a line break or a zero
// byte has no escape in this syntax, so such a text goes in the hexadecimal form.
bool IsQuotableText(const platform::RegistryValue& value) {
    return value.type == platform::kRegString &&
           value.data.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
}

// "hex:" for REG_BINARY, "hex(N):" with the type number for the others, and the bytes; after the
// comma of every byte whose index is a positive multiple of 25 the line is continued: 26 bytes on
// the first line, 25 on each later one.
void WriteHex(Output& out, const platform::RegistryValue& value) {
    if (value.type == platform::kRegBinary) {
        out.Write("hex:");
    } else {
        char type[16];
        std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
        out.Write(type);
    }
    const std::string& data = value.data;
    for (std::size_t i = 0; i < data.size(); ++i) {
        out.Write(Hex2(static_cast<unsigned char>(data[i])));
        if (i + 1 < data.size()) {
            out.Write(",");
            if (i > 0 && i % 25 == 0) out.Line("\\");
        }
    }
    out.Write(kLineEnd);
}

// Every value in the form an import turns back into the same type and bytes. REG_EXPAND_SZ too goes
// as hex(2): a quoted text would come back as REG_SZ, its references to variables no longer expanded.
void WriteValue(Output& out, const platform::RegistryValue& value) {
    out.Write(value.name.empty() ? std::string("@") : platform::QuotedRegistryText(value.name));
    out.Write("=");
    if (IsQuotableText(value))
        out.Line(platform::QuotedRegistryText(value.data));
    else if (value.type == platform::kRegDword && value.data.size() == 4)
        out.Line(DwordData(value.data));
    else
        WriteHex(out, value);
}

struct Export {
    Output& out;
    std::string rootName;
    const KeyReader& reader;

    void WriteKey(const std::string& path) {
        out.Line("");
        out.Line("[" + rootName + "\\" + path + "]");
        // A key that cannot be opened lists nothing: its section is the key line alone.
        std::optional<KeyContents> contents = reader(path);
        if (!contents) return;
        for (const auto& value : contents->values) WriteValue(out, value);
        for (const auto& name : contents->subKeyNames) WriteKey(path + "\\" + name);
    }
};

}  // namespace

void ExportRegistryKey(platform::RegistryRoot root, std::string_view keyPath, const std::string& fileName,
                       const KeyReader& reader) {
    if (!keyPath.empty() && keyPath.back() == '\\') keyPath.remove_suffix(1);
    Output out(fileName);
    if (!out.IsOpen()) return;
    out.Line("REGEDIT4");
    Export state{out, std::string(platform::RootName(root)), reader};
    state.WriteKey(std::string(keyPath));  // an exception leaves through here; out closes the file
}

void ExportRegistryKey(platform::RegistryRoot root, std::string_view keyPath, const std::string& fileName) {
    ExportRegistryKey(root, keyPath, fileName, [root](std::string_view path) -> std::optional<KeyContents> {
        auto key = platform::RegistryKey::Open(root, path, false, platform::RegistryAccess::All);
        if (!key) return std::nullopt;
        return KeyContents{key->Values(), key->SubKeyNames()};
    });
}

}  // namespace regexport
