// Creates the zip binding and says so. A binding that cannot load has shown its error and thrown;
// this program's exit code is then 1, as a front end chooses it.
#include <cstdio>

#include "platform/error.h"
#include "zip/zip_file.h"

int main() {
    try {
        compression::TZipFile zip;
    } catch (const platform::Error&) {
        return 1;
    }
    std::puts("loaded");
    return 0;
}
