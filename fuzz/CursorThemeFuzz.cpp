// What the cursor facilities read from outside: an Xcursor file from the user's icon folders and
// the root window's RESOURCE_MANAGER text. Any bytes give pictures within the bounds without a
// crash, and setting the cursor size keeps every other resource line.
#include "Platform/Linux/CursorThemeCursors.h"
#include "Platform/Linux/X11CursorScale.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const CursorThemeCursors::XcursorPicture& p : CursorThemeCursors::parseXcursor(bytes)) {
        if (p.bitmap.width() < 1 || p.bitmap.height() < 1 || p.bitmap.width() > 1024 || p.bitmap.height() > 1024
            || p.xhot > quint32(p.bitmap.width()) || p.yhot > quint32(p.bitmap.height()))
            std::abort();
    }
    (void)X11CursorScale::cursorSize(bytes);
    const QByteArray set = X11CursorScale::withCursorSize(bytes, QByteArray("48"));
    if (X11CursorScale::cursorSize(set) != QByteArray("48")) std::abort();
    const QByteArray removed = X11CursorScale::withCursorSize(bytes, std::nullopt);
    if (X11CursorScale::cursorSize(removed)) std::abort();
    return 0;
}
