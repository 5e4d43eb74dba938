#pragma once

#include <QString>

// A pinned folder, or a folder suggested to search in or to send a file dialog to.
struct PinnedSearchFolder {
    QString path;  // the folder's full path
    QString name;  // the label shown

    bool operator==(const PinnedSearchFolder&) const = default;
};
