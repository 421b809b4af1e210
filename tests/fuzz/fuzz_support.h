#pragma once
// What the fuzz targets share: a check that stops the run on a broken property, and a private
// folder for the inputs that the code under test reads from a file.

#include <cstddef>
#include <cstdint>
#include <string>

// A property that must hold for every input: when it does not, the input is a finding.
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : fuzzing::Fail(#condition, __FILE__, __LINE__))

namespace fuzzing {

[[noreturn]] void Fail(const char* condition, const char* file, int line);

// A folder of this process, in memory where /dev/shm exists (the code under test flushes every
// write to disk), below $FABRANO_FUZZ_SCRATCH when set; emptied and removed when the program ends.
const std::string& ScratchFolder();

inline std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
