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
    ~Scratch() { Remove(); }
    const std::string& Path() const { return path_; }

    // The targets write plain files only, so one level is all there is to clean.
    void Remove() const {
        for (const auto& entry : platform::ListFolder(path_)) platform::RemoveFile(path_ + "/" + entry.name);
        platform::RemoveFolder(path_);
    }

private:
    std::string path_;
};

const Scratch* made = nullptr;

}  // namespace

void Fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    if (made) made->Remove();  // the abort skips the destructors; the input itself is kept by the caller
    std::abort();
}

const std::string& ScratchFolder() {
    static const Scratch scratch;
    made = &scratch;
    return scratch.Path();
}

}  // namespace fuzzing
