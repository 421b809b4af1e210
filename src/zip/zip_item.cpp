/*
 * Checks a path before it joins the compressor's item list and quotes it when it holds a blank.
 * The refusal functions return the Portuguese reason as text, empty when the path is accepted,
 * while the item functions throw it. File items refuse "*" or "?" in the name part; mask items
 * allow them.
 */
#include "zip/zip_item.h"

#include "platform/error.h"
#include "platform/path_rules.h"

namespace compression {
namespace {

constexpr const char* kListBlanks = " \t\r\n";

// Without a blank the path travels bare; inside quotes it may hold blanks but no quote.
bool TravelsQuoted(const std::string& path) {
    // Refusal rejects an empty path first, so front() only ever sees a non-empty one.
    return path.find_first_of(kListBlanks) != std::string::npos || path.front() == '"';
}

std::string Refusal(const std::string& path, bool wildcards) {
    const std::string refused = "não pode ir para a lista do compactador: ";
    if (path.empty()) return refused + "está vazio";
    if (!wildcards && platform::ExtractNamePart(path).find_first_of("*?") != std::string::npos)
        return refused + "o nome tem \"*\" ou \"?\"";
    // A path that starts with a quote always travels quoted and so is always refused here. A quote
    // inside a path without blanks passes bare.
    if (TravelsQuoted(path) && path.find('"') != std::string::npos) return refused + "tem aspas junto com espaços";
    return "";
}

std::string Item(const std::string& path, bool wildcards) {
    std::string refusal = Refusal(path, wildcards);
    if (!refusal.empty()) throw platform::Error("O caminho \"" + path + "\" " + refusal);
    // "my docs\a.txt" becomes "\"my docs\a.txt\"", while "docs\a.txt" goes unchanged.
    return TravelsQuoted(path) ? "\"" + path + "\"" : path;
}

}  // namespace

std::string ZipFileItem(const std::string& path) { return Item(path, false); }

std::string ZipMaskItem(const std::string& path) { return Item(path, true); }

std::string ZipFileItemRefusal(const std::string& path) { return Refusal(path, false); }

std::string ZipMaskItemRefusal(const std::string& path) { return Refusal(path, true); }

}  // namespace compression
