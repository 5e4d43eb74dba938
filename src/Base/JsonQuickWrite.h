#pragma once

#include "Base/JsonFwd.h"

#include <QByteArray>

namespace JsonIO {

// Compact UTF-8 form as nlohmann's dump writes it with invalid UTF-8 replaced by U+FFFD, byte for
// byte, in a fraction of its time for long strings: a string that is well formed is escaped in runs
// between the few bytes JSON escapes rather than byte by byte. For documents of hundreds of
// megabytes (the clipboard history) that must be written while the user waits.
QByteArray dumpReplacing(const Json& value);

}  // namespace JsonIO
