#pragma once

#include <QString>

// A folder whose documents a content-index operation covers: the folder alone, or everything
// below it, with its prefix ("/" for the root, else the folder followed by "/").
struct ContentIndexScope {
    QString folder;
    bool recursive = false;
    QString prefix;

    bool operator==(const ContentIndexScope&) const = default;

    // The scope of `folder` with its prefix formed by the rule above.
    static ContentIndexScope of(const QString& folder, bool recursive)
    {
        return {folder, recursive, folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')};
    }
};
