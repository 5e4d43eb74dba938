#pragma once

#include "Base/JsonFwd.h"
#include "Shared/Config/FileSearchLocation.h"

#include <vector>

// The file search section of the configuration.
struct FileSearchConfig {
    bool enabled = true;
    // Set once the search panel has been shown; indexing waits for it.
    bool activated = false;
    bool includeExternalDrives = true;
    std::vector<FileSearchLocation> indexedLocations;
    bool searchContents = true;
    bool searchImageText = true;

    bool operator==(const FileSearchConfig&) const = default;

    // Appends `location` unless the list already holds the same place: on a share the same
    // server, share name and sub-path; locally the same path. The id is never compared.
    void addIndexedLocation(const FileSearchLocation& location);

    Json toJson() const;
    // Lenient, as a configuration section; one rejected location empties the whole list.
    static FileSearchConfig fromJson(const Json& value);
};
