#include "zip/cabinet_maker.h"

#include <libgcab.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/open_file_limit.h"
#include "platform/path_rules.h"
#include "platform/read_only_file.h"
#include "platform/wildcard.h"
#include "zip/counted_file.h"
#include "zip/percent.h"

namespace compression {
namespace {

std::string TakeMessage(GError*& error) {
    std::string text = error ? error->message : "erro desconhecido";
    g_clear_error(&error);
    return text;
}

// Each added file is held open until the cabinet is written, so that a log rotated or removed in
// the meantime still goes in as it was added. The process's own limit on open files is raised
// toward the system's (nothing here waits with select(), which a high limit would break), and half
// of it is spent on held files, the rest left to libraries, pipes and the cabinet itself. Files
// beyond that are opened again by name when written. The raise stops at kWantedOpenFiles so that
// child programs do not inherit a huge limit (some close every possible descriptor when they start).
constexpr std::uint64_t kWantedOpenFiles = 16384;

std::uint64_t HeldFileBudget() { return platform::RaiseOpenFileLimit(kWantedOpenFiles) / 2; }

// Cabinet readers take an entry's date and time as local time, so the file's modification time is
// written in the local zone, kept within what the format's fields can hold (1980 to 2107).
void SetLocalTime(GCabFile* entry, std::int64_t modifiedSeconds) {
    GDateTime* local = g_date_time_new_from_unix_local(modifiedSeconds);
    GDateTime* stored = !local                                   ? g_date_time_new_utc(1980, 1, 1, 0, 0, 0)
                        : g_date_time_get_year(local) < 1980 ? g_date_time_new_utc(1980, 1, 1, 0, 0, 0)
                        : g_date_time_get_year(local) > 2107 ? g_date_time_new_utc(2107, 12, 31, 23, 59, 58)
                                                             : g_date_time_ref(local);
    gcab_file_set_date_time(entry, stored);
    g_date_time_unref(stored);
    if (local) g_date_time_unref(local);
}

}  // namespace

// What the maker holds between FileName and Close: one cabinet with one MSZIP folder, and the
// counts that turn the library's reading into progress.
class CabinetMaker::Cabinet {
public:
    explicit Cabinet(CabinetMaker& maker)
        : maker_(maker),
          cabinet_(gcab_cabinet_new()),
          folder_(gcab_folder_new(GCAB_COMPRESSION_MSZIP)),
          heldBudget_(HeldFileBudget()) {
        counter_ = [this](std::uint64_t bytes) { Advance(bytes); };
        GError* error = nullptr;
        if (!gcab_cabinet_add_folder(cabinet_, folder_, &error)) throw platform::Error(TakeMessage(error));
    }
    ~Cabinet() {
        g_object_unref(folder_);
        g_object_unref(cabinet_);
    }

    // Takes the file as it stands now; throws platform::Error naming the file and the reason when it
    // is not a plain readable file or does not fit.
    void Add(const std::string& path, const std::string& name) {
        std::unique_ptr<platform::ReadOnlyFile> opened = platform::ReadOnlyFile::Open(path);
        std::uint64_t size = opened->Size();
        std::int64_t modified = opened->ModifiedSeconds();
        // The cabinet by its file name alone: it is written where the run works (a path through
        // /proc), which is no name the user could look for.
        if (totalBytes_ + size > kMaximumFolderBytes)
            throw platform::Error("\"" + path + "\" (" + std::to_string(size) + " bytes) não cabe no arquivo CAB " +
                                  platform::ExtractNamePart(maker_.fileName_) + ": um arquivo CAB guarda no máximo " +
                                  std::to_string(kMaximumFolderBytes) + " bytes");
        auto taken = std::make_shared<TakenFile>(TakenFile{path, size, modified, nullptr});
        bool holding = heldFiles_ < heldBudget_;
        if (holding) taken->held = std::move(opened);
        GFile* file = NewCountedFile(std::move(taken), &counter_);
        GCabFile* entry = gcab_file_new_with_file(name.c_str(), file);
        g_object_unref(file);
        SetLocalTime(entry, modified);
        GError* error = nullptr;
        bool added = gcab_folder_add_file(folder_, entry, FALSE, nullptr, &error);
        g_object_unref(entry);
        if (!added)
            throw platform::Error("\"" + path + "\" não pôde entrar no arquivo CAB: " + TakeMessage(error));
        totalBytes_ += size;
        if (holding) ++heldFiles_;
    }

    // Writes the cabinet to stream; false with error set when it could not.
    bool Write(GOutputStream* stream, GError** error) {
        Report(0, 0);
        return gcab_cabinet_write(cabinet_, stream, &Cabinet::FileStarted, nullptr, this, nullptr, error);
    }

private:
    static gboolean FileStarted(GCabFile* file, gpointer self) {
        auto* cabinet = static_cast<Cabinet*>(self);
        cabinet->itemBytes_ = gcab_file_get_size(file);
        cabinet->itemDone_ = 0;
        cabinet->lastItemPercent_ = -1;
        return TRUE;
    }

    void Advance(std::uint64_t bytes) {
        itemDone_ += bytes;
        doneBytes_ += bytes;
        Report(PercentOf(doneBytes_, totalBytes_), PercentOf(itemDone_, itemBytes_));
    }

    void Report(int archivePercent, int itemPercent) {
        if (archivePercent != lastArchivePercent_ && maker_.OnArchiveProgress)
            maker_.OnArchiveProgress(lastArchivePercent_ = archivePercent);
        if (itemPercent != lastItemPercent_ && maker_.OnItemProgress)
            maker_.OnItemProgress(lastItemPercent_ = itemPercent);
    }

    CabinetMaker& maker_;
    GCabCabinet* cabinet_;
    GCabFolder* folder_;
    ReadCounter counter_;
    std::uint64_t heldBudget_;
    std::uint64_t heldFiles_ = 0;
    std::uint64_t totalBytes_ = 0;
    std::uint64_t doneBytes_ = 0;
    std::uint64_t itemBytes_ = 0;
    std::uint64_t itemDone_ = 0;
    int lastArchivePercent_ = -1;
    int lastItemPercent_ = -1;
};

CabinetMaker::CabinetMaker() = default;
CabinetMaker::~CabinetMaker() = default;

void CabinetMaker::SetFileName(const std::string& path) {
    cabinet_.reset();
    fileName_ = path;
    cabinet_ = std::make_unique<Cabinet>(*this);
}

void CabinetMaker::AddFiles(const std::string& mask, std::uint32_t attributeFilter) {
    if (!cabinet_) throw platform::Error("Nenhum arquivo CAB está aberto para receber " + mask);
    std::string folder = platform::ExtractFileFolder(mask);
    std::string namePart = platform::ExtractNamePart(mask);
    constexpr std::uint32_t kFiltered = platform::kAttributeHidden | platform::kAttributeSystem;
    auto filtered = [&](const platform::FolderEntry& entry) {
        return (entry.attributes & kFiltered & ~attributeFilter) != 0;
    };
    auto listed = platform::ListFolder(folder.empty() ? "." : folder, namePart);
    // A name without wildcards is that one file, letter case and all; what is no plain readable file
    // is refused with the reason.
    if (!platform::HasWildcards(namePart)) {
        auto same =
            std::find_if(listed.begin(), listed.end(), [&](const auto& entry) { return entry.name == namePart; });
        if (same != listed.end() && filtered(*same)) throw platform::Error("\"" + mask + "\" é um arquivo oculto");
        cabinet_->Add(mask, namePart);
        return;
    }
    bool matched = false;
    for (const platform::FolderEntry& entry : listed) {
        // Links are not followed: only what really is a file here matches.
        if ((entry.attributes & (platform::kAttributeFolder | platform::kAttributeLink)) != 0 || filtered(entry))
            continue;
        cabinet_->Add(folder + entry.name, entry.name);
        matched = true;
    }
    if (!matched) throw platform::Error("Nenhum arquivo corresponde a " + mask);
}

void CabinetMaker::Close() {
    if (!cabinet_) throw platform::Error("Nenhum arquivo CAB está aberto para ser fechado");
    std::unique_ptr<Cabinet> cabinet = std::move(cabinet_);
    GError* error = nullptr;
    GFile* target = g_file_new_for_path(fileName_.c_str());
    GFile* temporary = nullptr;
    GFileOutputStream* stream = nullptr;
    for (int attempt = 0; attempt < 100 && !stream; ++attempt) {
        g_clear_object(&temporary);
        g_clear_error(&error);
        temporary = g_file_new_for_path((fileName_ + ".partial" + std::to_string(attempt)).c_str());
        stream = g_file_create(temporary, G_FILE_CREATE_NONE, nullptr, &error);
        if (!stream && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) break;
    }
    bool written = stream && cabinet->Write(G_OUTPUT_STREAM(stream), &error);
    bool closed = stream && g_output_stream_close(G_OUTPUT_STREAM(stream), nullptr, written ? &error : nullptr);
    bool placed = written && closed &&
                  g_file_move(temporary, target, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &error);
    if (stream && !placed) g_file_delete(temporary, nullptr, nullptr);
    if (stream) g_object_unref(stream);
    g_clear_object(&temporary);
    g_object_unref(target);
    if (!placed)
        throw platform::Error("Não foi possível gravar o arquivo CAB " + fileName_ + ": " + TakeMessage(error));
}

}  // namespace compression
