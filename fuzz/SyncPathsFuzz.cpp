// Relative paths from a peer's manifest and single names: any text is cleaned or refused without a
// crash; every accepted path lies strictly below the root, has no "." or ".." component and no
// U+0000, and resolves the same way every time.
#include "ClipboardSync/SyncPathSanitizer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString cleaned = SyncPathSanitizer::sanitizeSegment(text);
    for (const char32_t c : cleaned.toUcs4())
        if (SyncPathSanitizer::illegalChars.contains(c)) std::abort();
    if (cleaned.endsWith(QLatin1Char(' '))) std::abort();

    const QString root = QStringLiteral("/cache/SharedFiles/.staging/ID");
    const auto resolved = SyncPathSanitizer::resolveSafeURL(text, root);
    if (!resolved) return 0;
    if (!resolved->startsWith(root + QLatin1Char('/')) || resolved->size() <= root.size() + 1) std::abort();
    if (resolved->contains(QChar(0))) std::abort();
    for (const QString& piece : resolved->mid(root.size() + 1).split(QLatin1Char('/')))
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String("..")) std::abort();
    if (SyncPathSanitizer::resolveSafeURL(text, root) != resolved) std::abort();
    return 0;
}
