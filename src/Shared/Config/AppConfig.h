#pragma once

#include "Base/JsonFwd.h"
#include "Shared/Config/CaptureConfig.h"
#include "Shared/Config/ClipboardConfig.h"
#include "Shared/Config/FileSearchConfig.h"
#include "Shared/Config/KeyboardConfig.h"
#include "Shared/Config/MouseConfig.h"
#include "Shared/Config/PerformanceConfig.h"
#include "Shared/Config/UpdateConfig.h"
#include "Shared/Config/WindowConfig.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The whole user configuration: eight sections, each at its own defaults in AppConfig().
//
// Its stored form is one compact JSON object holding the sections in the order below. Reading is
// lenient throughout: a section that is missing or not an object takes its defaults, and inside a
// section each field is read on its own (missing, null or ill-typed gives the default, numbers are
// clamped into range). Members that name no field are ignored.
struct AppConfig {
    KeyboardConfig keyboard;
    MouseConfig mouse;
    ClipboardConfig clipboard;
    FileSearchConfig fileSearch;
    CaptureConfig capture;
    WindowConfig window;
    UpdateConfig update;
    PerformanceConfig performance;

    bool operator==(const AppConfig&) const = default;

    Json toJson() const;
    // Lenient; anything that is not an object gives the defaults.
    static AppConfig fromJson(const Json& value);

    // The stored document. None, with a description of the fault in `error`, when the value
    // cannot be written as JSON (a number that is not finite).
    std::optional<QByteArray> encode(QString* error = nullptr) const;
    // Reads a stored document. None, with a description in `error`, when it is not JSON or its
    // top level is not an object.
    static std::optional<AppConfig> decode(const QByteArray& data, QString* error = nullptr);
};
