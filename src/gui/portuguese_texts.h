#pragma once
// Qt's own texts (the file dialog's buttons, labels and questions) in Brazilian Portuguese, like the
// program's.

namespace gui {

// Installs Qt's Brazilian Portuguese translation once per application; where this machine has none,
// Qt's texts stay in English.
void UsePortugueseTexts();

}  // namespace gui
