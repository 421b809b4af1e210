#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace fuzzing {
namespace {

class Scratch {
public:
    Scratch() {
        std::string base = platform::EnvironmentValue("FABRANO_FUZZ_SCRATCH");
        if (base.empty()) base = platform::DirectoryExists("/dev/shm") ? "/dev/shm" : "/tmp";
        path_ = platform::CreateUniqueFolder(base + "/fabrano-fuzz-");
    }
    ~Scratch() {
        // The targets write plain files only, so one level is all there is to clean.
        for (const auto& entry : platform::ListFolder(path_)) platform::RemoveFile(path_ + "/" + entry.name);
        platform::RemoveFolder(path_);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

void Fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}

const std::string& ScratchFolder() {
    static const Scratch scratch;
    return scratch.Path();
}

}  // namespace fuzzing
