#pragma once

#include "App/StatusMenuLinks.h"

// What the status menu uses until the subsystems behind its links land: a clipboard that is not
// paused and does not share, and an updater that has nothing to offer.
class StandInClipboardLink final : public ClipboardLink {
public:
    bool isRecordingPaused() const override { return false; }
    void toggleRecordingPause() override {}
    void toggleSyncPause() override {}
    Sync& sync() override { return m_sync; }

private:
    Sync m_sync;
};

class StandInUpdater final : public UpdaterLink {
public:
    std::optional<UpdateRelease> available() const override { return std::nullopt; }
    Activity activity() const override { return Activity::none; }
    bool isSkipped(const UpdateRelease&) const override { return false; }
    void check(bool manual) override;
    void showUpdateWindow(bool activate, Point at) override;
    bool isUpdateWindowVisible() const override { return false; }
};

// One of each, for the running program.
struct StatusMenuStandIns {
    StandInClipboardLink clipboard;
    StandInUpdater updater;
};
