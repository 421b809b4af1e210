/*
 * Works out where the destination picker opens and how a picked path joins the comma-separated
 * destination field.
 */
#include "app/desktop/destination_picker.h"

#include "platform/files.h"
#include "platform/path_rules.h"

namespace app {
namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string PickerFolder(const std::string& field) {
    // Only the text after the last comma counts, trimmed of spaces and tabs; a field with no comma
    // is taken whole.
    const std::string last = Trimmed(field.substr(field.rfind(',') == std::string::npos ? 0 : field.rfind(',') + 1));
    if (last.empty()) return platform::ProgramFolder();
    if (platform::DirectoryExists(last)) return last;
    // A path that is not a folder falls back to its containing folder, "D:\copias\" for
    // "D:\copias\base.fbk", tried without its trailing separator.
    std::string folder = platform::ExtractFileFolder(last);
    // Without its last separator, but a root keeps it ("/", "C:\\").
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') && folder[folder.size() - 2] != ':')
        folder.pop_back();
    if (!folder.empty() && platform::DirectoryExists(folder)) return folder;
    return platform::ProgramFolder();
}

std::string AppendDestination(const std::string& field, const std::string& chosen) {
    // The chosen path is joined as it is, with no quotation marks added.
    return field.empty() ? chosen : field + "," + chosen;
}

}  // namespace app
