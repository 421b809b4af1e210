#include "zip/counted_file.h"

namespace compression {
namespace {

struct CountedFile {
    GObject parent;
    GFile* real;
    const ReadCounter* counter;
};
struct CountedFileClass {
    GObjectClass parent;
};

struct CountedStream {
    GFileInputStream parent;
    GFileInputStream* base;
    const ReadCounter* counter;
};
struct CountedStreamClass {
    GFileInputStreamClass parent;
};

void counted_file_iface_init(GFileIface* iface);

G_DEFINE_TYPE_WITH_CODE(CountedFile, counted_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_FILE, counted_file_iface_init))
G_DEFINE_TYPE(CountedStream, counted_stream, G_TYPE_FILE_INPUT_STREAM)

GFile* Real(GFile* file) { return reinterpret_cast<CountedFile*>(file)->real; }

void counted_file_finalize(GObject* object) {
    g_object_unref(reinterpret_cast<CountedFile*>(object)->real);
    G_OBJECT_CLASS(counted_file_parent_class)->finalize(object);
}

void counted_file_class_init(CountedFileClass* klass) { G_OBJECT_CLASS(klass)->finalize = counted_file_finalize; }
void counted_file_init(CountedFile*) {}

CountedStream* Stream(GInputStream* stream) { return reinterpret_cast<CountedStream*>(stream); }

gssize CountedRead(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    gssize got = g_input_stream_read(G_INPUT_STREAM(Stream(stream)->base), buffer, count, cancellable, error);
    const ReadCounter* counter = Stream(stream)->counter;
    if (got > 0 && counter && *counter) (*counter)(static_cast<std::uint64_t>(got));
    return got;
}

gboolean CountedClose(GInputStream* stream, GCancellable* cancellable, GError** error) {
    return g_input_stream_close(G_INPUT_STREAM(Stream(stream)->base), cancellable, error);
}

GFileInfo* CountedQueryInfo(GFileInputStream* stream, const char* attributes, GCancellable* cancellable,
                            GError** error) {
    return g_file_input_stream_query_info(reinterpret_cast<CountedStream*>(stream)->base, attributes, cancellable,
                                          error);
}

void counted_stream_finalize(GObject* object) {
    g_clear_object(&reinterpret_cast<CountedStream*>(object)->base);
    G_OBJECT_CLASS(counted_stream_parent_class)->finalize(object);
}

void counted_stream_class_init(CountedStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = counted_stream_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = CountedRead;
    G_INPUT_STREAM_CLASS(klass)->close_fn = CountedClose;
    G_FILE_INPUT_STREAM_CLASS(klass)->query_info = CountedQueryInfo;
}
void counted_stream_init(CountedStream*) {}

GFile* Dup(GFile* file) {
    return NewCountedFile(g_file_peek_path(Real(file)), reinterpret_cast<CountedFile*>(file)->counter);
}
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

GFileInfo* QueryInfo(GFile* file, const char* attributes, GFileQueryInfoFlags flags, GCancellable* cancellable,
                     GError** error) {
    return g_file_query_info(Real(file), attributes, flags, cancellable, error);
}

GFileInputStream* Read(GFile* file, GCancellable* cancellable, GError** error) {
    GFileInputStream* base = g_file_read(Real(file), cancellable, error);
    if (!base) return nullptr;
    auto* counted = static_cast<CountedStream*>(g_object_new(counted_stream_get_type(), nullptr));
    counted->base = base;
    counted->counter = reinterpret_cast<CountedFile*>(file)->counter;
    return G_FILE_INPUT_STREAM(counted);
}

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

GFile* NewCountedFile(const std::string& path, const ReadCounter* counter) {
    auto* file = static_cast<CountedFile*>(g_object_new(counted_file_get_type(), nullptr));
    file->real = g_file_new_for_path(path.c_str());
    file->counter = counter;
    return G_FILE(file);
}

}  // namespace compression
