#pragma once

#include "App/PermissionGuideModel.h"
#include "App/PermissionKind.h"
#include "Base/Geometry.h"
#include "Base/ObserverList.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class QWidget;

// Walks the user through granting a list of missing permissions, one step at a time. One
// instance per host (shared()). Main thread.
//
// The panel is a frameless floating window that never takes the focus, holding the guide's card
// (PermissionGuideView).
class PermissionGuide : public std::enable_shared_from_this<PermissionGuide> {
public:
    static PermissionGuide& shared();
    PermissionGuide();
    ~PermissionGuide();
    PermissionGuide(const PermissionGuide&) = delete;
    PermissionGuide& operator=(const PermissionGuide&) = delete;

    // Starts a run over `kinds` (order matters, duplicates allowed) observing `appState`.
    void start(const std::vector<PermissionKind>& kinds, AppState& appState);
    // Ends the run; also the panel's close action.
    void stop();
    // Checks the current step once (on every change of the state, and from the guided test).
    void checkGranted();

    // Exists while a run is shown.
    std::unique_ptr<QWidget> panel;
    // The steps still to come after the current one.
    std::vector<PermissionKind> queue;
    Subscription subscription;
    bool sawSettingsWindow = false;
    // Called when a run starts and when the guide stops.
    std::function<void()> onActiveChanged;
    // Raised by every start and stop: delayed actions run only while it is unchanged.
    int sessionGeneration = 0;

    PermissionGuideModel model;
    // The state given to the last start.
    AppState* state = nullptr;
    // When set, decides for every kind whether it counts as granted, instead of the state.
    std::function<bool(PermissionKind)> grantedOverride;

    // The steps a start with `kinds` would walk, in order of first mention: granted permissions
    // left out, Input Monitoring replaced by Accessibility where Accessibility covers it.
    std::vector<PermissionKind> plan(const std::vector<PermissionKind>& kinds) const;

    // The System Settings window (the first normal window of the first running System Settings
    // wider than 300 and taller than 200 points) in screen coordinates (origin bottom left).
    static std::optional<Rect> settingsWindowFrame();
    // The panel's origin beside the System Settings window `settings`: below, right, left or above
    // it, the first side where the panel lies entirely within `bounds`; else over the window's
    // upper right part. Screen coordinates.
    static Point panelOrigin(const Rect& settings, const Rect& bounds);
    static constexpr Size panelSize{400, 92};
    // The transparent margin around the card in the panel's window, where its shadow is drawn.
    static constexpr double shadowMargin = 20;
    // The card's frame on screen (the panel's window less the shadow's margin), screen
    // coordinates; empty without a panel.
    Rect cardFrame() const;

    bool isGranted(PermissionKind kind) const;
    // Accessibility was granted where it covers Input Monitoring, but Input Monitoring has not
    // taken effect in this process yet: a restart is needed.
    bool needsRelaunch() const;

private:
    void next();
    void finish();
    void relaunch();
    void showPanel();
    void place();
    void follow(int token);

    int m_followToken = 0;  // the running follow timer's; raised to stop it
};
