// The functions of libdeflate that the content index calls, as forwarders to the library loaded at
// the first call (Base/LazyLibrary.h): only a search's snippets and previews read stored texts.
// ContentTextBuffers asks whether the library loads before its first call. Each definition is
// checked against the library's own declaration.
#include "FileSearch/Content/DeflateLibrary.h"

#include "Base/LazyLibrary.h"

#include <libdeflate.h>

#include <cstddef>

#define TOVRANE_FORWARD_DEFLATE(result, name, parameters, arguments)                                                             \
    extern "C" result name parameters { return LazyLibrary::forwarded<&::name>(DeflateLibrary::soname, #name) arguments; }

TOVRANE_FORWARD_DEFLATE(libdeflate_decompressor*, libdeflate_alloc_decompressor, (void), ())
TOVRANE_FORWARD_DEFLATE(libdeflate_result, libdeflate_deflate_decompress,
                        (libdeflate_decompressor * decompressor, const void* in, std::size_t inLength, void* out,
                         std::size_t outRoom, std::size_t* written),
                        (decompressor, in, inLength, out, outRoom, written))
TOVRANE_FORWARD_DEFLATE(void, libdeflate_free_decompressor, (libdeflate_decompressor * decompressor), (decompressor))

#undef TOVRANE_FORWARD_DEFLATE
