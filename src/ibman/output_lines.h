#pragma once
// Cuts the backup tool's output, read in chunks of any size, into lines: a carriage return, a line
// feed or the pair ends a line; tabs at a line's start are dropped.

#include <functional>
#include <string>
#include <string_view>

namespace ibman {

class OutputLineSplitter {
public:
    using LineHandler = std::function<void(const std::string&)>;

    explicit OutputLineSplitter(LineHandler onLine) : onLine_(std::move(onLine)) {}

    void Feed(std::string_view chunk);
    // The output has ended: the pending text is the last line, shown even when empty.
    void Finish();

private:
    void Emit();

    LineHandler onLine_;
    std::string pending_;
    bool afterCarriageReturn_ = false;
};

}  // namespace ibman
