/*
 * A function-local static holds the hook, built on first use. ShowZipError calls the hook when one
 * is set and otherwise prints "Error: " and the text.
 */
#include "zip/show_zip_error.h"

#include <iostream>
#include <utility>

namespace compression {
namespace {

ZipErrorHandler& Handler() {
    static ZipErrorHandler handler;
    return handler;
}

}  // namespace

void SetZipErrorHandler(ZipErrorHandler handler) { Handler() = std::move(handler); }

void ShowZipError(const std::string& text) {
    if (Handler()) {
        Handler()(text);
        return;
    }
    std::cerr << "Error: " << text << std::endl;
}

}  // namespace compression
