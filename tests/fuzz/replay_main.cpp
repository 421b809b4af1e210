// Runs a fuzz target over every file of the folders given, as the fuzzer replays its corpus: in the
// normal build the seeds and the kept reproducers of past findings stay regression tests.

#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/whole_file.h"

int main(int argc, char** argv) {
    std::size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string folder = argv[i];
        for (const auto& entry : platform::ListFolder(folder)) {
            if (entry.IsFolder()) continue;
            std::string input = platform::ReadWholeFile(folder + "/" + entry.name);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
            ++inputs;
        }
    }
    std::printf("%zu inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;  // an empty or missing corpus folder would prove nothing
}
