// The functions of the ZIP library (libzip) that the program calls, as forwarders to the library
// loaded at the first call (Base/LazyLibrary.h): history backups and Office documents use them,
// and a program at rest maps neither the library nor the cryptography library it links. Each
// definition is checked against the library's own declaration.
#include "Base/LazyLibrary.h"

#include <zip.h>

namespace {
constexpr const char* zipLibrary = "libzip.so.4";
}  // namespace

#define TOVRANE_FORWARD_ZIP(result, name, parameters, arguments)                                                                 \
    extern "C" result name parameters { return LazyLibrary::forwarded<&::name>(zipLibrary, #name) arguments; }

TOVRANE_FORWARD_ZIP(int, zip_close, (zip_t * archive), (archive))
TOVRANE_FORWARD_ZIP(int, zip_compression_method_supported, (zip_int32_t method, int compress), (method, compress))
TOVRANE_FORWARD_ZIP(zip_int64_t, zip_dir_add, (zip_t * archive, const char* name, zip_flags_t flags), (archive, name, flags))
TOVRANE_FORWARD_ZIP(void, zip_discard, (zip_t * archive), (archive))
TOVRANE_FORWARD_ZIP(void, zip_error_fini, (zip_error_t * error), (error))
TOVRANE_FORWARD_ZIP(void, zip_error_init, (zip_error_t * error), (error))
TOVRANE_FORWARD_ZIP(void, zip_error_init_with_code, (zip_error_t * error, int code), (error, code))
TOVRANE_FORWARD_ZIP(const char*, zip_error_strerror, (zip_error_t * error), (error))
TOVRANE_FORWARD_ZIP(int, zip_fclose, (zip_file_t * file), (file))
TOVRANE_FORWARD_ZIP(zip_int64_t, zip_file_add, (zip_t * archive, const char* name, zip_source_t* source, zip_flags_t flags),
                    (archive, name, source, flags))
TOVRANE_FORWARD_ZIP(int, zip_file_get_external_attributes,
                    (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* opsys, zip_uint32_t* attributes),
                    (archive, index, flags, opsys, attributes))
TOVRANE_FORWARD_ZIP(int, zip_file_set_external_attributes,
                    (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t opsys, zip_uint32_t attributes),
                    (archive, index, flags, opsys, attributes))
TOVRANE_FORWARD_ZIP(zip_file_t*, zip_fopen_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
                    (archive, index, flags))
TOVRANE_FORWARD_ZIP(zip_int64_t, zip_fread, (zip_file_t * file, void* buffer, zip_uint64_t length), (file, buffer, length))
TOVRANE_FORWARD_ZIP(zip_error_t*, zip_get_error, (zip_t * archive), (archive))
TOVRANE_FORWARD_ZIP(const char*, zip_get_name, (zip_t * archive, zip_uint64_t index, zip_flags_t flags), (archive, index, flags))
TOVRANE_FORWARD_ZIP(zip_int64_t, zip_get_num_entries, (zip_t * archive, zip_flags_t flags), (archive, flags))
TOVRANE_FORWARD_ZIP(zip_t*, zip_open, (const char* path, int flags, int* error), (path, flags, error))
TOVRANE_FORWARD_ZIP(zip_t*, zip_open_from_source, (zip_source_t * source, int flags, zip_error_t* error), (source, flags, error))
TOVRANE_FORWARD_ZIP(int, zip_set_file_compression, (zip_t * archive, zip_uint64_t index, zip_int32_t method, zip_uint32_t level),
                    (archive, index, method, level))
TOVRANE_FORWARD_ZIP(zip_source_t*, zip_source_buffer_create,
                    (const void* data, zip_uint64_t length, int freeAfter, zip_error_t* error), (data, length, freeAfter, error))
TOVRANE_FORWARD_ZIP(zip_source_t*, zip_source_file, (zip_t * archive, const char* path, zip_uint64_t start, zip_int64_t length),
                    (archive, path, start, length))
TOVRANE_FORWARD_ZIP(void, zip_source_free, (zip_source_t * source), (source))
TOVRANE_FORWARD_ZIP(int, zip_stat_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* entry),
                    (archive, index, flags, entry))
TOVRANE_FORWARD_ZIP(void, zip_stat_init, (zip_stat_t * entry), (entry))

#undef TOVRANE_FORWARD_ZIP
