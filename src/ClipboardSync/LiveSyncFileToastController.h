#pragma once

#include "Base/Geometry.h"
#include "ClipboardSync/SyncFileToastController.h"

#include <cstdint>
#include <memory>

class ToastPanel;

// The incoming-files notice: a small floating panel at the top right of the display under the
// pointer that offers a batch, shows its download and the result, and goes away by itself a few
// seconds later unless the pointer rests on it. Ignoring or closing it never discards the batch:
// its pending history item stays. Main thread; timers run on the host's scheduler.
class LiveSyncFileToastController final : public SyncFileToastController {
public:
    // The panel's size and its distance from the top and right edges of the visible frame.
    static constexpr double panelWidth = 340;
    static constexpr double panelHeight = 96;
    static constexpr double edgeInset = 16;
    // The rectangle used when no display is attached (window-system coordinates).
    static Rect fallbackScreen() { return Rect(0, 0, 1440, 900); }

    LiveSyncFileToastController();
    // Cancels the pending dismissal and the running receive.
    ~LiveSyncFileToastController() override;
    LiveSyncFileToastController(const LiveSyncFileToastController&) = delete;
    LiveSyncFileToastController& operator=(const LiveSyncFileToastController&) = delete;

    void show(const RemoteFileInfo& info, SyncPlatform platform) override;
    void hide() override;

    Model& model() { return m_model; }
    // The panel, once a batch was first offered.
    ToastPanel* panel() const { return m_panel.get(); }

    // The view's actions.
    void handleHover(bool hovered);
    void startReceive(bool saveToDownloads);
    void cancelDownload();

    // Where the panel goes for a visible frame (window-system coordinates, origin bottom-left).
    static Rect panelFrame(const Rect& visibleFrame);

private:
    void presentPanel();
    ToastPanel& ensurePanel();
    void scheduleAutoDismiss(double seconds);
    void cancelDismissal() { ++m_dismissGeneration; }
    void cancelReceive();

    Model m_model;
    std::unique_ptr<ToastPanel> m_panel;
    // Only the dismissal scheduled under the current generation may hide the notice.
    std::uint64_t m_dismissGeneration = 0;
    // The running receive's handle; cancelling it silences the receive.
    std::optional<CancellationFlag> m_activeTask;
    // Held weakly by timers, receives and the view's actions.
    std::shared_ptr<LiveSyncFileToastController*> m_self;
};
