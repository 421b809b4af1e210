/*
 * Implements a GIO GFile for a file taken into a cabinet: questions about the name go to an
 * ordinary GFile for the path, query_info answers with the size and time recorded when the file
 * was taken, and read_fn opens a stream giving exactly that many bytes. The stream reads the file
 * held since it was taken, or opens it again by path. Each non-empty read tells the counter how
 * many bytes it gave. The file and its streams each own heap-allocated shared pointers to the same
 * TakenFile, freed in their finalize; the counter is only pointed to, so it must stay valid while
 * they are read.
 */
#include "zip/counted_file.h"

#include <algorithm>
#include <exception>

#include "platform/error.h"
#include "platform/read_only_file.h"

namespace compression {
namespace {

using TakenPointer = std::shared_ptr<const TakenFile>;
using SourcePointer = std::shared_ptr<const platform::ReadOnlyFile>;

// GObject instances are C structures: the shared pointers they own live on the heap.
struct CountedFile {
    // First, so that casts between the GObject and this structure hold.
    GObject parent;
    GFile* real;  // the path, for everything about the name
    // Allocated by NewCountedFile and deleted in finalize; keeps the TakenFile alive as long as
    // this object.
    TakenPointer* taken;
    // Not owned; null or an empty function means no counting.
    const ReadCounter* counter;
};
struct CountedFileClass {
    GObjectClass parent;
};

struct CountedStream {
    GFileInputStream parent;
    TakenPointer* taken;
    SourcePointer* source;
    // Next byte to read; stays between 0 and the recorded size.
    std::uint64_t offset;
    const ReadCounter* counter;
};
struct CountedStreamClass {
    GFileInputStreamClass parent;
};

// Declared ahead because the type definition below refers to it.
void counted_file_iface_init(GFileIface* iface);

// Defines counted_file_get_type and counted_file_parent_class, and requires the class_init and
// init functions below; the second line does the same for the stream.
G_DEFINE_TYPE_WITH_CODE(CountedFile, counted_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_FILE, counted_file_iface_init))
G_DEFINE_TYPE(CountedStream, counted_stream, G_TYPE_FILE_INPUT_STREAM)

CountedFile* File(GFile* file) { return reinterpret_cast<CountedFile*>(file); }
GFile* Real(GFile* file) { return File(file)->real; }
// Dereferences twice; valid only for objects made by NewCountedFile.
const TakenFile& Taken(GFile* file) { return **File(file)->taken; }

void SetError(GError** error, const std::exception& failure) {
    // Every failure becomes G_IO_ERROR_FAILED carrying the exception's message.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, failure.what());
}

void counted_file_finalize(GObject* object) {
    CountedFile* file = reinterpret_cast<CountedFile*>(object);
    g_object_unref(file->real);
    delete file->taken;
    // Chained last, after this object's own members are released.
    G_OBJECT_CLASS(counted_file_parent_class)->finalize(object);
}

void counted_file_class_init(CountedFileClass* klass) { G_OBJECT_CLASS(klass)->finalize = counted_file_finalize; }
void counted_file_init(CountedFile*) {}

CountedStream* Stream(GInputStream* stream) { return reinterpret_cast<CountedStream*>(stream); }

// Delivers exactly the size recorded when the file was added: a file grown since gives its
// first bytes, one shrunk since cannot give them and fails the cabinet rather than corrupt it.
gssize CountedRead(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
    CountedStream* self = Stream(stream);
    const TakenFile& taken = **self->taken;
    // Example: size 100, offset 90, count 4096 gives 10; at offset 100 it gives 0, and the read
    // returns 0, the end of the stream.
    auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, taken.size - self->offset));
    try {
        std::size_t got = (*self->source)->ReadAt(self->offset, buffer, wanted);
        // Fewer bytes than wanted can only mean the file now ends before its recorded size.
        if (got < wanted)
            throw platform::Error("\"" + taken.path + "\" ficou menor depois de entrar no arquivo CAB: restam " +
                                  std::to_string(self->offset + got) + " dos seus " + std::to_string(taken.size) +
                                  " bytes");
        self->offset += got;
        if (got > 0 && self->counter && *self->counter) (*self->counter)(got);
        return static_cast<gssize>(got);
    } catch (const std::exception& failure) {
        SetError(error, failure);
        return -1;
    }
}

// A file opened again by path is let go as soon as it has been read.
gboolean CountedClose(GInputStream* stream, GCancellable*, GError**) {
    // Drops only the stream's reference; a held file stays open through the TakenFile's held
    // pointer.
    Stream(stream)->source->reset();
    return TRUE;
}

void counted_stream_finalize(GObject* object) {
    CountedStream* stream = reinterpret_cast<CountedStream*>(object);
    // source may already be empty after close; deleting it is still needed for the pointer itself.
    delete stream->source;
    delete stream->taken;
    G_OBJECT_CLASS(counted_stream_parent_class)->finalize(object);
}

void counted_stream_class_init(CountedStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = counted_stream_finalize;
    // Only reading and closing are supplied; the rest of GInputStream is left as it is.
    G_INPUT_STREAM_CLASS(klass)->read_fn = CountedRead;
    G_INPUT_STREAM_CLASS(klass)->close_fn = CountedClose;
}
void counted_stream_init(CountedStream*) {}

// The copy shares the same TakenFile and counter.
GFile* Dup(GFile* file) { return NewCountedFile(*File(file)->taken, File(file)->counter); }
// Hash and equality follow the path, so two counted files for one path are equal.
guint Hash(GFile* file) { return g_file_hash(Real(file)); }
gboolean Equal(GFile* a, GFile* b) { return g_file_equal(Real(a), Real(b)); }
gboolean IsNative(GFile*) { return TRUE; }
gboolean HasUriScheme(GFile* file, const char* scheme) { return g_file_has_uri_scheme(Real(file), scheme); }
char* GetUriScheme(GFile* file) { return g_file_get_uri_scheme(Real(file)); }
char* GetBasename(GFile* file) { return g_file_get_basename(Real(file)); }
char* GetPath(GFile* file) { return g_file_get_path(Real(file)); }
char* GetUri(GFile* file) { return g_file_get_uri(Real(file)); }
char* GetParseName(GFile* file) { return g_file_get_parse_name(Real(file)); }
GFile* GetParent(GFile* file) { return g_file_get_parent(Real(file)); }

// What the cabinet records of the file: its type, name, size and time as they were when added.
GFileInfo* QueryInfo(GFile* file, const char*, GFileQueryInfoFlags, GCancellable*, GError**) {
    const TakenFile& taken = Taken(file);
    GFileInfo* info = g_file_info_new();
    char* name = g_file_get_basename(Real(file));
    g_file_info_set_name(info, name);
    g_free(name);
    g_file_info_set_file_type(info, G_FILE_TYPE_REGULAR);
    g_file_info_set_size(info, static_cast<goffset>(taken.size));
    g_file_info_set_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED,
                                     static_cast<guint64>(taken.modifiedSeconds));
    g_file_info_set_attribute_uint32(info, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC, 0);
    return info;
}

GFileInputStream* Read(GFile* file, GCancellable*, GError** error) {
    const TakenPointer& taken = *File(file)->taken;
    // The held file is shared; otherwise it is opened again now, and a failure there gives a
    // GError and null.
    SourcePointer source = taken->held;
    try {
        if (!source) source = platform::ReadOnlyFile::Open(taken->path);
    } catch (const std::exception& failure) {
        SetError(error, failure);
        return nullptr;
    }
    auto* counted = static_cast<CountedStream*>(g_object_new(counted_stream_get_type(), nullptr));
    // The stream takes its own reference so that it outlives the GFile if need be.
    counted->taken = new TakenPointer(taken);
    counted->source = new SourcePointer(std::move(source));
    counted->offset = 0;
    counted->counter = File(file)->counter;
    return G_FILE_INPUT_STREAM(counted);
}

// Only these interface methods are supplied; the others stay unset.
void counted_file_iface_init(GFileIface* iface) {
    iface->dup = Dup;
    iface->hash = Hash;
    iface->equal = Equal;
    iface->is_native = IsNative;
    iface->has_uri_scheme = HasUriScheme;
    iface->get_uri_scheme = GetUriScheme;
    iface->get_basename = GetBasename;
    iface->get_path = GetPath;
    iface->get_uri = GetUri;
    iface->get_parse_name = GetParseName;
    iface->get_parent = GetParent;
    iface->query_info = QueryInfo;
    iface->read_fn = Read;
}

}  // namespace

// Returns a new reference, which the caller owns.
GFile* NewCountedFile(std::shared_ptr<const TakenFile> taken, const ReadCounter* counter) {
    auto* file = static_cast<CountedFile*>(g_object_new(counted_file_get_type(), nullptr));
    file->real = g_file_new_for_path(taken->path.c_str());
    file->taken = new TakenPointer(std::move(taken));
    file->counter = counter;
    return G_FILE(file);
}

}  // namespace compression
