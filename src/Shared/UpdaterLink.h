#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// A newer release found by the updater.
struct UpdateRelease {
    QString version;
    bool operator==(const UpdateRelease&) const = default;
};

// The updater and its window, as the status menu and the settings window see them. Main thread.
class UpdaterLink {
public:
    enum class Activity { none, checking, downloading, installing };

    virtual ~UpdaterLink() = default;
    virtual std::optional<UpdateRelease> available() const = 0;
    virtual Activity activity() const = 0;
    // The user-facing text of the last failure, while it stands.
    virtual std::optional<QString> problem() const { return std::nullopt; }
    // When the last successful check ended.
    virtual std::optional<QDateTime> lastChecked() const { return std::nullopt; }
    // Told when any of the values above changes, before the new value is stored: read them on a
    // later turn of the main loop.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> observer)
    {
        (void)observer;
        return {};
    }
    // Whether the user chose to skip this release.
    virtual bool isSkipped(const UpdateRelease& release) const = 0;
    virtual void check(bool manual) = 0;
    // Shows the update window on the screen that holds `at` (window-system coordinates, top-left
    // origin), activating the program when asked.
    virtual void showUpdateWindow(bool activate, Point at) = 0;
    virtual bool isUpdateWindowVisible() const = 0;
};
