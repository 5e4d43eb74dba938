#include "ClipboardStore/ClipboardBlobName.h"

bool isSafeBlobName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name == QLatin1String("..")) return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
