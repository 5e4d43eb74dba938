#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>

#include <optional>

// A running application as the workspace reports it (Workspace::RunningApplication): a value that
// code keeping track of the front application holds without needing the workspace itself.
struct RunningApplication {
    // Whether an application has a place in the Dock (regular), runs in the background with
    // windows of its own now and then (accessory), or shows nothing (prohibited).
    enum class ActivationPolicy { regular, accessory, prohibited };

    // Made from its first fields, as a record of three values was before the bundle was added.
    RunningApplication(int pid = 0, std::optional<QString> bundleIdentifier = std::nullopt,
                       std::optional<QString> localizedName = std::nullopt, std::optional<QUrl> bundleURL = std::nullopt)
        : pid(pid), bundleIdentifier(std::move(bundleIdentifier)), localizedName(std::move(localizedName)),
          bundleURL(std::move(bundleURL))
    {
    }
    int pid = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    // Where the application's bundle is; absent for an application without one.
    std::optional<QUrl> bundleURL;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    // Null when the application has none.
    QIcon icon;
    // The same application: process, identifier and name (policy and icon follow its windows and
    // are not compared).
    bool operator==(const RunningApplication& other) const;
};
