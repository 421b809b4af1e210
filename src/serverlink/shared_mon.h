#pragma once
// The monitor hook (unit SharedMon): every log line is also handed to the process-wide current
// monitor. The original interface has eight operations; the log writer calls only one of them, the
// one that receives a line, and that is the only one kept here. The default monitor does nothing.

#include <memory>
#include <string>

namespace serverlink {

class ISharedMon {
public:
    virtual ~ISharedMon() = default;
    // Receives the time stamp, one blank and the text of each line written to any log.
    virtual void WriteLine(const std::string& line) = 0;
};

class TVoidSharedMon : public ISharedMon {
public:
    void WriteLine(const std::string&) override {}
};

// The current monitor; never empty (a TVoidSharedMon until a program installs another).
std::shared_ptr<ISharedMon> CurrentSharedMon();
// Replaces the current monitor; an empty pointer puts the do-nothing monitor back.
void SetSharedMon(std::shared_ptr<ISharedMon> monitor);

}  // namespace serverlink
