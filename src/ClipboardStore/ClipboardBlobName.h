#pragma once

#include <QString>

// Payload file names come from stored items, which may arrive from a restored archive: a name is
// used to form a path in "blobs" only when it is one plain file name there — not empty, not
// starting with ".", without "/" or "\", not "..", and without NUL. Anything else counts as absent.
bool isSafeBlobName(const QString& name);
