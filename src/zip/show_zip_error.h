#pragma once
// The binding's error box ("Error" caption, OK button). The binding knows no windows, so the
// box is a replaceable hook: standard error until the desktop puts its own message box in.

#include <functional>
#include <string>

namespace compression {

using ZipErrorHandler = std::function<void(const std::string& text)>;

// Replaces the hook; an empty handler brings back the standard-error one.
void SetZipErrorHandler(ZipErrorHandler handler);

void ShowZipError(const std::string& text);

}  // namespace compression
