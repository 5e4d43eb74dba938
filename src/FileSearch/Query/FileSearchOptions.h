#pragma once

#include "Base/JsonFwd.h"
#include "FileSearch/Query/FileSearchBounds.h"
#include "FileSearch/Query/FileSearchKind.h"
#include "FileSearch/Query/FileSearchMetadata.h"
#include "FileSearch/Query/FileSearchModified.h"
#include "FileSearch/Query/FileSearchOrder.h"
#include "FileSearch/Query/FileSearchSize.h"

#include <QString>

#include <optional>
#include <set>

// The filters and the order of one file search, as the panel's filter controls edit them.
struct FileSearchOptions {
    // Empty: every kind. With several, one accepting kind is enough.
    std::set<FileSearchKind> kinds;
    FileSearchModified modified;
    FileSearchSize size;
    FileSearchOrder order;
    // Count only while `modified` (or `size`) is `custom`.
    std::optional<FileSearchBounds> dateBounds;
    std::optional<FileSearchBounds> sizeBounds;
    // Set by the panel for one search; never stored.
    bool showsMetadata = false;
    bool recursive = false;

    bool operator==(const FileSearchOptions&) const = default;

    // A kind, date or size filter is chosen (a custom choice even without bounds).
    bool hasFilters() const;
    // A filter or the order needs each candidate's metadata.
    bool needsMetadata() const;

    // The date and size test for one candidate; `since` is the start of the chosen date preset
    // (FileSearchModified::since), computed once per search. Absent metadata fails every date or
    // size filter.
    bool accepts(const std::optional<FileSearchMetadata>& metadata, std::optional<double> since) const;
    // The kind test. An application bundle is tested as a file (`isFolder` false).
    bool acceptsKind(const QString& path, bool isFolder) const;

    // The stored form: a JSON object. Bounds are written only with a custom choice, the kinds
    // sorted by raw value, and neither flag.
    Json toJson() const;
    // Absent when a key holds a value of the wrong type or a raw value that names no case (null
    // reads as absent); nothing is then partly applied.
    static std::optional<FileSearchOptions> fromJson(const Json& value);
};
