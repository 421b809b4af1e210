#include "zip/zip_item.h"

#include "platform/error.h"
#include "platform/path_rules.h"

namespace compression {
namespace {

constexpr const char* kListBlanks = " \t\r\n";

std::string Item(const std::string& path, bool wildcards) {
    auto refuse = [&path](const char* why) {
        return platform::Error("O caminho \"" + path + "\" não pode ir para a lista do compactador: " + why);
    };
    if (path.empty()) throw refuse("está vazio");
    if (!wildcards && platform::ExtractNamePart(path).find_first_of("*?") != std::string::npos)
        throw refuse("o nome tem \"*\" ou \"?\"");
    bool blank = path.find_first_of(kListBlanks) != std::string::npos;
    bool quote = path.find('"') != std::string::npos;
    // Without a blank the path travels bare; inside quotes it may hold blanks but no quote.
    if (!blank && path.front() != '"') return path;
    if (quote) throw refuse("tem aspas junto com espaços");
    return "\"" + path + "\"";
}

}  // namespace

std::string ZipFileItem(const std::string& path) { return Item(path, false); }

std::string ZipMaskItem(const std::string& path) { return Item(path, true); }

}  // namespace compression
