// Creates the zip binding and says so; the binding ends the program when it cannot load.
#include <cstdio>

#include "zip/zip_file.h"

int main() {
    compression::TZipFile zip;
    std::puts("loaded");
    return 0;
}
