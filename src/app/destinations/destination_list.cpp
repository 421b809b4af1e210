/*
 * Splits the typed destination list into items and checks them before any copy is made.
 * SplitDestinations reads quoted and unquoted items from left to right. CheckDestinationNames then
 * rejects a list whose items the copying and pruning could not place in a folder of their own.
 */
#include "app/destinations/destination_list.h"

#include "platform/error.h"
#include "platform/path_rules.h"

namespace app {
namespace {

// Bytes 1 to 32, the control characters and the space, count as blanks. A zero byte and bytes
// above 127 stay part of an item.
bool IsBlank(char c) { return c >= 1 && c <= 32; }

}  // namespace

std::vector<std::string> SplitDestinations(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
    };
    skipBlanks();
    while (pos < text.size()) {
        std::string item;
        // A quoted item runs to its closing mark and may hold blanks and commas; a quote never
        // closed takes the rest of the text.
        if (text[pos] == '"') {
            ++pos;
            while (pos < text.size()) {
                if (text[pos] == '"') {
                    // Two marks in a row stand for one mark in the item, so "a""b" gives a"b.
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        item += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += text[pos++];
            }
        } else {
            while (pos < text.size() && text[pos] != ',' && !IsBlank(text[pos])) item += text[pos++];
        }
        // Empty items are kept as well: "a,,b" gives a, an empty item and b, and a leading comma
        // or "" gives an empty first item.
        items.push_back(std::move(item));
        skipBlanks();
        // Only one comma is taken between items, with blanks skipped on both sides of it, so "a ,
        // b" gives a and b.
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            skipBlanks();
        }
    }
    return items;
}

void CheckDestinationNames(const std::vector<std::string>& destinations) {
    // Only an empty first item is refused; empty items after it are passed over below.
    if (!destinations.empty() && destinations.front().empty())
        throw platform::Error("O primeiro destino do backup está vazio: confira \"Destino:\".");
    for (const auto& item : destinations) {
        if (item.empty()) continue;  // two commas in a row name no further destination
        if (!platform::IsAbsolutePath(item))
            throw platform::Error("O destino \"" + item +
                                  "\" não é um caminho completo (a partir da raiz): confira \"Destino:\".");
        if (platform::ExtractNamePart(item).empty())
            throw platform::Error("O destino \"" + item + "\" não tem nome de arquivo: confira \"Destino:\".");
    }
}

}  // namespace app
