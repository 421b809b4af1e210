/*
 * Splits a stream into lines across chunk boundaries. It remembers a trailing carriage return, so
 * a line feed that starts the next chunk does not make an extra empty line.
 */
#include "ibman/output_lines.h"

namespace ibman {

void OutputLineSplitter::Feed(std::string_view chunk) {
    for (char c : chunk) {
        if (c == '\n' && afterCarriageReturn_) {
            afterCarriageReturn_ = false;  // the second half of a CR LF pair
            continue;
        }
        afterCarriageReturn_ = c == '\r';
        if (c == '\r' || c == '\n') {
            Emit();
        } else if (!(c == '\t' && pending_.empty())) {
            pending_ += c;
        }
    }
}

void OutputLineSplitter::Finish() { Emit(); }

void OutputLineSplitter::Emit() {
    std::string line;
    line.swap(pending_);
    onLine_(line);
}

}  // namespace ibman
