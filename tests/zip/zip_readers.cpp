/*
 * Implements the zip_testing readers two ways, chosen at compile time. On POSIX each function
 * builds a shell command for unzip, zip or cabextract, runs it through RunCommand and returns that
 * command's exit code or output. Under Windows the zip functions open the archive with libzip
 * through the shared Open and ReadEntry helpers. The cabinet functions there go through
 * ReadCabinet, which extracts each file to memory and hands it to a callback. A failure shows up
 * as an empty result, a nonzero exit code or error text, depending on the function.
 */
#include "zip_readers.h"

#include <sstream>

#ifdef _WIN32
#include <zip.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include "platform/error.h"
#include "texts/failure_text.h"
#include "zip/cabinet_reader.h"
#include "zip/read_back.h"
#endif

namespace zip_testing {

using testing_support::CommandResult;

#ifndef _WIN32

using testing_support::RunCommand;
using testing_support::ShellQuote;

CommandResult TestZip(const std::string& archive) { return RunCommand("unzip -t " + ShellQuote(archive)); }

std::string ZipEntryContent(const std::string& archive, const std::string& entry) {
    return RunCommand("unzip -p " + ShellQuote(archive) + " " + ShellQuote(entry)).output;
}

std::vector<std::string> ZipEntryNames(const std::string& archive) {
    std::vector<std::string> names;
    // Each output line of unzip -Z1 becomes one name, in the order unzip prints them.
    std::istringstream in(RunCommand("unzip -Z1 " + ShellQuote(archive)).output);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
}

std::string ZipEntryListing(const std::string& archive, const std::string& entry) {
    return RunCommand("unzip -Z -T " + ShellQuote(archive) + " " + ShellQuote(entry)).output;
}

bool ZipWithStockTool(const std::string& folder, const std::string& archive, const std::vector<std::string>& files) {
    // Changing into folder first makes the stored entry names exactly the relative names given,
    // and archive is resolved relative to folder; -5 sets level 5, -q silences progress lines.
    std::string commandLine = "cd " + ShellQuote(folder) + " && zip -q -5 " + ShellQuote(archive);
    for (const std::string& file : files) commandLine += " " + ShellQuote(file);
    return RunCommand(commandLine).exitCode == 0;
}

CommandResult TestCabinet(const std::string& cabinet) { return RunCommand("cabextract -q -t " + ShellQuote(cabinet)); }

std::string CabinetContent(const std::string& cabinet) {
    return RunCommand("cabextract -q -p " + ShellQuote(cabinet)).output;
}

std::string CabinetListing(const std::string& cabinet) {
    return RunCommand("cabextract -l " + ShellQuote(cabinet)).output;
}

#else

namespace {

using Archive = std::unique_ptr<zip_t, void (*)(zip_t*)>;

// ZIP_CHECKCONS makes libzip run consistency checks while opening. On failure the handle holds
// null and error gets "path: message\n" built from libzip's error code.
Archive Open(const std::string& path, std::string& error) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t failure;
        zip_error_init_with_code(&failure, code);
        error = path + ": " + zip_error_strerror(&failure) + "\n";
        zip_error_fini(&failure);
    }
    // unique_ptr never calls its deleter on null, so a failed open needs no special case;
    // zip_discard closes without writing anything back.
    return Archive(archive, [](zip_t* a) { zip_discard(a); });
}

// Reads the entry at index to its end, which makes libzip check its size and CRC-32.
bool ReadEntry(zip_t* archive, zip_uint64_t index, std::string& content, std::string& error) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) {
        error = zip_strerror(archive);
        return false;
    }
    char buffer[65536];
    zip_int64_t got;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
    if (got < 0) error = zip_file_strerror(file);
    zip_fclose(file);
    // zip_fread returns 0 at the end and a negative value on error, and the loop stops on either.
    // Only a clean end counts as success, but content keeps any bytes read before an error.
    return got == 0;
}

}  // namespace

CommandResult TestZip(const std::string& archive) {
    CommandResult result;
    std::string error;
    Archive reader = Open(archive, error);
    if (!reader) {
        result.output = error;
        return result;
    }
    // The exit code is set to 0 only once the archive has opened; a failed open leaves
    // CommandResult's own default with the open error as output.
    result.exitCode = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(reader.get(), 0); ++i) {
        std::string content, failure;
        const char* name = zip_get_name(reader.get(), static_cast<zip_uint64_t>(i), 0);
        if (ReadEntry(reader.get(), static_cast<zip_uint64_t>(i), content, failure)) {
            result.output += std::string("    testing: ") + name + "   OK\n";
        } else {
            result.output += std::string("    testing: ") + name + "   " + failure + "\n";
            // An entry failure sets exit code 2 but does not stop the loop, so every entry still
            // gets its own line.
            result.exitCode = 2;
        }
    }
    return result;
}

std::string ZipEntryContent(const std::string& archive, const std::string& entry) {
    std::string error, content;
    Archive reader = Open(archive, error);
    // A missing archive or entry returns an empty string, the same as an empty entry.
    if (!reader) return {};
    const zip_int64_t index = zip_name_locate(reader.get(), entry.c_str(), 0);
    if (index < 0) return {};
    // The result is ignored: on a read error the caller gets the bytes that came before it.
    ReadEntry(reader.get(), static_cast<zip_uint64_t>(index), content, error);
    return content;
}

std::vector<std::string> ZipEntryNames(const std::string& archive) {
    std::vector<std::string> names;
    std::string error;
    Archive reader = Open(archive, error);
    if (!reader) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(reader.get(), 0); ++i)
        names.push_back(zip_get_name(reader.get(), static_cast<zip_uint64_t>(i), 0));
    return names;
}

std::string ZipEntryListing(const std::string& archive, const std::string& entry) {
    std::string error;
    Archive reader = Open(archive, error);
    zip_stat_t stat;
    // error is filled only when the open fails, so an archive that opens but lacks the entry
    // yields an empty string.
    if (!reader || zip_stat(reader.get(), entry.c_str(), 0, &stat) != 0) return error;
    std::tm local{};
    ::localtime_s(&local, &stat.mtime);
    char time[32];
    // The format gives 15 characters, yyyymmdd.hhmmss, well within the 32-byte buffer.
    std::strftime(time, sizeof time, "%Y%m%d.%H%M%S", &local);
    return std::to_string(stat.size) + " " + time + " " + entry + "\n";
}

bool ZipWithStockTool(const std::string& folder, const std::string& archive, const std::vector<std::string>& files) {
    int code = 0;
    // ZIP_EXCL makes the open fail when folder\archive already exists.
    zip_t* writer = zip_open((folder + "\\" + archive).c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!writer) return false;
    bool added = true;
    for (const std::string& file : files) {
        // Start 0 and length -1 take the whole file; NativePath turns the '/' separators into
        // native ones.
        zip_source_t* source = zip_source_file(writer, testing_support::NativePath(folder + "/" + file).c_str(), 0, -1);
        const zip_int64_t index = source ? zip_file_add(writer, file.c_str(), source, 0) : -1;
        if (index < 0) {
            // libzip takes over a source only when zip_file_add succeeds, so a source whose add
            // failed must be freed here.
            if (source) zip_source_free(source);
            added = false;
        } else {
            // The call comes before "&& added", so later entries still get level 5 deflate after
            // an earlier failure, while added stays false.
            added = zip_set_file_compression(writer, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 5) == 0 && added;
        }
    }
    // Any failed entry discards the whole archive, so no partial file is written; otherwise
    // zip_close writes it and its result decides.
    if (!added) {
        zip_discard(writer);
        return false;
    }
    return zip_close(writer) == 0;
}

namespace {

// Hands every file of the cabinet, in its order, with its data to each; what is wrong in error.
bool ReadCabinet(const std::string& cabinet, std::string& error,
                 const std::function<void(const mscabd_file&, const std::string&)>& each) {
    try {
        compression::CabinetReader reader(cabinet, compression::DamagedArchive);
        for (mscabd_file* file = reader.Cabinet().files; file; file = file->next) {
            std::string data;
            // Extract hands over the data in chunks; appending them means each callback receives
            // the file's complete bytes.
            reader.Extract(
                file, [&](const void* bytes, std::size_t size) { data.append(static_cast<const char*>(bytes), size); });
            each(*file, data);
        }
        return true;
    } catch (const platform::Error& failure) {
        error = texts::FailureText(failure) + "\n";
        return false;
    }
}

}  // namespace

CommandResult TestCabinet(const std::string& cabinet) {
    CommandResult result;
    // The callback ignores the data because extracting every file is itself the test; on failure
    // the exit code is 1 and the output is the error text.
    result.exitCode = ReadCabinet(cabinet, result.output, [](const mscabd_file&, const std::string&) {}) ? 0 : 1;
    return result;
}

std::string CabinetContent(const std::string& cabinet) {
    std::string content, error;
    // Errors are dropped, so content holds only the files read before a failure.
    ReadCabinet(cabinet, error, [&](const mscabd_file&, const std::string& data) { content += data; });
    return content;
}

std::string CabinetListing(const std::string& cabinet) {
    std::string listing, error;
    ReadCabinet(cabinet, error, [&](const mscabd_file& file, const std::string&) {
        char line[64];
        // The fixed part is formatted into 64 bytes, and the name is appended separately, so a
        // long name is never cut short.
        std::snprintf(line, sizeof line, "%u | %02d.%02d.%04d %02d:%02d:%02d | ", file.length, file.date_d, file.date_m,
                      file.date_y, file.time_h, file.time_m, file.time_s);
        listing += line + std::string(file.filename) + "\n";
    });
    // Error text follows the lines for files listed before the failure, just as it would in a
    // tool's output.
    return listing + error;
}

#endif

}  // namespace zip_testing
