// fabrano-pack zip|cab [--threads N] ARCHIVE FILE: packs one backup file as the backup run does,
// through the zip binding (function code 4, bare name, default factor) or the cabinet maker, with N
// deflate threads (0 or none: as many as there are processors), for the benchmarks.
// fabrano-pack check ARCHIVE BACKUP: reads a finished archive back as the run does before it
// deletes the backup. Exit code 0 on success.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "app/archives/archive_format.h"
#include "zip/cabinet_maker.h"
#include "zip/dzip32/dzip_results.h"
#include "zip/zip_file.h"

namespace {

int PackZip(const char* archive, const char* file, int threads) {
    compression::TZipFile zip;
    zip.Extra1 = threads;
    zip.ZipFormats = {compression::TZipFormat::QuietFlag};
    zip.Options = {compression::TZipFlag::NoDirectoryNamesFlag, compression::TZipFlag::NoDirectoryEntriesFlag};
    zip.lpszZipFile.SetText(archive);
    zip.lpszItemList.SetText(file);
    if (zip.Execute(compression::kDzipAddFunction)) return 0;
    std::fprintf(stderr, "fabrano-pack: the zip library returned %d\n", zip.LastResult());
    return 1;
}

int PackCab(const char* archive, const char* file, int threads) {
    compression::CabinetMaker maker;
    maker.SetFileName(archive);
    if (threads > 0) maker.SetThreads(threads);
    maker.AddFiles(file, 0);
    maker.Close();
    return 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 0;
    const bool packing = argc >= 2 && (std::strcmp(argv[1], "zip") == 0 || std::strcmp(argv[1], "cab") == 0);
    if (argc >= 4 && packing && std::strcmp(argv[2], "--threads") == 0) {
        threads = std::atoi(argv[3]);
        argv[3] = argv[1];
        argv += 2;
        argc -= 2;
    }
    bool check = argc == 4 && std::strcmp(argv[1], "check") == 0;
    if (!check && (argc != 4 || (std::strcmp(argv[1], "zip") != 0 && std::strcmp(argv[1], "cab") != 0))) {
        std::fprintf(
            stderr,
            "usage: fabrano-pack zip|cab [--threads N] ARCHIVE FILE\n       fabrano-pack check ARCHIVE BACKUP\n");
        return 2;
    }
    try {
        if (check) {
            const bool cabinet = EndsWith(argv[2], ".CAB") || EndsWith(argv[2], ".cab");
            app::ArchiveFormatFor(cabinet ? app::ArchiveKind::Cabinet : app::ArchiveKind::Zip)
                ->ReadBack(argv[2], argv[3]);
            return 0;
        }
        return std::strcmp(argv[1], "zip") == 0 ? PackZip(argv[2], argv[3], threads)
                                                : PackCab(argv[2], argv[3], threads);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fabrano-pack: %s\n", error.what());
        return 1;
    }
}
