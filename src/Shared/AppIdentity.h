#pragma once

#include <QString>

#include <optional>

// One application as the engines classify it: bundle identifier, display name, and whether it is a
// remote-desktop or virtual-machine client (worked out once, when the identity is recorded).
struct AppIdentity {
    std::optional<QString> bundleID;
    std::optional<QString> name;
    bool isRemoteOrVM = false;

    // The remote flag follows from the other two and takes no part.
    bool operator==(const AppIdentity& other) const { return bundleID == other.bundleID && name == other.name; }
};
