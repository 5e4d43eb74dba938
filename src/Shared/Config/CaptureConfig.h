#pragma once

#include "Base/JsonFwd.h"

#include <QString>

// The capture section of the configuration.
struct CaptureConfig {
    // The folder captures are saved into without asking; empty or blank: ask every time.
    QString saveDirectory;

    bool operator==(const CaptureConfig&) const = default;

    Json toJson() const;
    static CaptureConfig fromJson(const Json& value);
};
