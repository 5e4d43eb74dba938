#pragma once

#include "Base/JsonFwd.h"

// The update section of the configuration.
struct UpdateConfig {
    // Check for updates automatically.
    bool automatic = true;

    bool operator==(const UpdateConfig&) const = default;

    Json toJson() const;
    static UpdateConfig fromJson(const Json& value);
};
