#pragma once

#include "Base/JsonFwd.h"

#include <QString>
#include <QUuid>

#include <optional>

// A folder the user added to the file search: a local folder, or one on a mounted network share.
struct FileSearchLocation {
    struct Share {
        QString server;
        QString name;
        // The folder's path inside the share.
        QString subpath;

        bool operator==(const Share&) const = default;

        Json toJson() const;
        // Strict: every member must be a string.
        static std::optional<Share> fromJson(const Json& value);
    };

    QUuid id;
    // Absolute path of the folder as it was added.
    QString path;
    std::optional<Share> share;

    bool operator==(const FileSearchLocation&) const = default;

    // The id in its 36-character text form.
    Json toJson() const;
    // Strict: `id` (a UUID) and `path` must be there; a `share` that is there must be well formed.
    static std::optional<FileSearchLocation> fromJson(const Json& value);
};
