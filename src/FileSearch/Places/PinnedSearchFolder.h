#pragma once

#include <QString>

// A pinned folder, or a folder suggested to search in or to send a file dialog to.
struct PinnedSearchFolder {
    QString path;  // the folder's full path, as pinned; the entry's identity
    QString name;  // the label shown, as given when pinning

    bool operator==(const PinnedSearchFolder&) const = default;
};
