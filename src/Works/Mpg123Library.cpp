// The functions of libmpg123 that the sound clips call, as forwarders to the library loaded at the
// first call (Base/LazyLibrary.h): a clip is decoded when it is first prepared, on its own queue.
// SoundClip::decode asks whether the library loads before its first call. Each definition is
// checked against the library's own declaration.
#include "Works/Mpg123Library.h"

#include "Base/LazyLibrary.h"

#include <mpg123.h>

#include <cstddef>

#define TOVRANE_FORWARD_MPG123(result, name, parameters, arguments)                                                              \
    extern "C" result name parameters { return LazyLibrary::forwarded<&::name>(Mpg123Library::soname, #name) arguments; }

TOVRANE_FORWARD_MPG123(int, mpg123_close, (mpg123_handle * handle), (handle))
TOVRANE_FORWARD_MPG123(void, mpg123_delete, (mpg123_handle * handle), (handle))
TOVRANE_FORWARD_MPG123(int, mpg123_format, (mpg123_handle * handle, long rate, int channels, int encodings),
                       (handle, rate, channels, encodings))
TOVRANE_FORWARD_MPG123(int, mpg123_format_none, (mpg123_handle * handle), (handle))
TOVRANE_FORWARD_MPG123(int, mpg123_getformat, (mpg123_handle * handle, long* rate, int* channels, int* encoding),
                       (handle, rate, channels, encoding))
TOVRANE_FORWARD_MPG123(off_t, mpg123_length, (mpg123_handle * handle), (handle))
TOVRANE_FORWARD_MPG123(mpg123_handle*, mpg123_new, (const char* decoder, int* error), (decoder, error))
TOVRANE_FORWARD_MPG123(int, mpg123_open, (mpg123_handle * handle, const char* path), (handle, path))
TOVRANE_FORWARD_MPG123(int, mpg123_param2, (mpg123_handle * handle, int type, long value, double floatValue),
                       (handle, type, value, floatValue))
TOVRANE_FORWARD_MPG123(void, mpg123_rates, (const long** list, std::size_t* count), (list, count))
TOVRANE_FORWARD_MPG123(int, mpg123_read, (mpg123_handle * handle, void* out, std::size_t room, std::size_t* done),
                       (handle, out, room, done))

#undef TOVRANE_FORWARD_MPG123
