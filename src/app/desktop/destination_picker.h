#pragma once
// The destination picker's two rules, the same on every desktop: where it starts, and how a chosen
// path joins the destination field.

#include <string>

namespace app {

// The folder of the field's last path; an empty field, or a folder that is not there, starts it in
// the program's folder.
std::string PickerFolder(const std::string& field);
// The field with the chosen path added after a comma, or the chosen path alone in an empty field.
std::string AppendDestination(const std::string& field, const std::string& chosen);

}  // namespace app
