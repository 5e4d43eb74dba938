#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Clipboard/Controller/CaretLocator.h"
#include "Clipboard/Controller/ClipboardPasteTarget.h"
#include "Base/SerialQueue.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "Platform/Pasteboard.h"
#include "Shared/Config/ClipboardConfig.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class ClipboardPanel;
class ClipboardPanelModel;
class ClipboardStore;
class ClipboardSyncService;
class ClipboardWatcher;
class ConfigStore;
class Pasteboard;
class SyncFileToastController;
class SerialQueue;
struct ClipboardItem;

// Owns the clipboard feature: the history store, the pasteboard watcher and the sharing service,
// wired together; the panel model and the panel window, made on first use; opening the panel
// beside the text caret (or beside another panel that hosts the opening) and closing it; applying
// the configuration; remembering the panel's size. The application creates one at launch and
// keeps it. Main thread only.
class ClipboardController {
public:
    // How another panel (the file search panel) asks for an opening beside it: the panel is
    // placed beside `anchor` (window-system coordinates), limited to text, and a chosen text goes
    // to `insert` instead of being pasted. `back` runs when the panel is closed (the host takes
    // the keyboard back); `resigned` at the end of every hide of that opening.
    struct Host {
        Rect anchor;
        std::function<void(const std::optional<QString>&)> insert;
        std::function<void()> back;
        std::function<void()> resigned;
    };

    // What the application decides for the controller beyond the four values it hands over.
    struct Options {
        // The process runs a self-test: no discovery of peers, no incoming-files notice and no
        // remembered panel size.
        bool selfTest = false;
        // Makes the incoming-files notice on first use (an idle one when absent).
        std::function<std::unique_ptr<SyncFileToastController>()> makeFileToast;
    };

    // Remembered panel size: user-defaults keys and their ranges.
    static inline const QString panelListWidthKey = QStringLiteral("clipboard.panelListWidth");
    static inline const QString panelHeightKey = QStringLiteral("clipboard.panelHeight");
    // The width the preview pane adds to the panel.
    static constexpr double previewWidth = 344;
    // How long the panel's size must stay still before a resize by the user is remembered.
    static constexpr double resizeSettleSeconds = 0.4;

    // `store`: the history store (the one in the default folder when absent). `pasteboard`: the
    // pasteboard read and written (the host's general one). `sync`: the sharing service (built
    // here when absent, with its identity in "Tovrane/Sync" under the application support folder).
    // Starts nothing: the first applyConfig() starts the watcher and the service.
    ClipboardController(ConfigStore& configStore, std::unique_ptr<ClipboardStore> store,
                        std::shared_ptr<Pasteboard> pasteboard, std::unique_ptr<ClipboardSyncService> sync,
                        Options options);
    ClipboardController(ConfigStore& configStore, std::unique_ptr<ClipboardStore> store,
                        std::shared_ptr<Pasteboard> pasteboard, std::unique_ptr<ClipboardSyncService> sync);
    ~ClipboardController();
    ClipboardController(const ClipboardController&) = delete;
    ClipboardController& operator=(const ClipboardController&) = delete;

    // Opens the panel at `point` (the pointer, window-system coordinates), or brings an open one
    // to the front.
    void show(std::optional<Host> host, Point point);
    // Hides the panel and ends the opening.
    void hide();
    // Unpins, hides and gives the keyboard back to the host.
    void close();
    // Applies the clipboard section of the current configuration.
    void applyConfig();
    void toggleRecordingPause();
    void toggleSyncPause();

    // The clear button of the panel, in global coordinates with the origin at the top left of the
    // first display (for the self-test to click).
    Point clearButtonPoint();

    // Made on first use and kept.
    ClipboardPanelModel& model();
    ClipboardPanel& panel();
    SyncFileToastController& fileToast();
    bool modelLoaded() const { return m_modelLoaded; }
    bool panelLoaded() const { return m_panelLoaded; }
    bool fileToastLoaded() const { return m_fileToastLoaded; }

    ClipboardStore& store() { return *m_store; }
    ClipboardSyncService& sync() { return *m_sync; }
    ClipboardWatcher& watcher() { return *m_watcher; }
    const std::shared_ptr<Pasteboard>& pasteboard() const { return m_pasteboard; }
    ConfigStore& configStore() { return m_configStore; }

    // The state of the current opening.
    const std::optional<ClipboardPasteTarget>& pasteTarget() const { return m_pasteTarget; }
    const std::optional<Host>& host() const { return m_host; }
    const std::optional<QUuid>& pendingPaste() const { return m_pendingPaste; }
    std::optional<int> lastExternalPID() const { return m_lastExternalPID; }
    std::optional<double> previewOffset() const { return m_previewOffset; }
    bool lastPreviewWasOpen() const { return m_lastPreviewWasOpen; }
    bool isRecordingPaused() const { return m_isRecordingPaused; }

    // Where the panel opens: beside the anchor, else below or above the caret, else at the point.
    ClipboardPanelPlacement placement(Point at, const std::optional<Rect>& beside,
                                      const std::optional<ClipboardPasteTarget>& pasteTarget);
    // Remembers the panel's list width and height (not in a self-test).
    void persistPanelSize(Size size);
    // The remembered size, each value replaced by its default when missing or out of range.
    Size savedPanelSize() const;
    // Widens the panel for the preview pane (or narrows it back).
    void resizeForPreview(bool open);
    // Copies the preferences the model keeps into it (the model made on first use when absent).
    void syncModelPreferences(const ClipboardConfig& config, ClipboardPanelModel* on = nullptr);

    // The rectangle moved and shrunk into `into` by the least amount.
    static Rect fit(const Rect& rect, const Rect& into);
    // The pointer's location in window-system coordinates (origin at the bottom left), the point
    // that the menu and the shortcut pass to show().
    static Point pointerLocation();

    // Saving and opening items (ClipboardControllerItems.cpp). The folder chooser and the alert
    // sound are the host's services (FolderChooser, SystemBeep).
    void saveAsFiles(const std::vector<ClipboardItem>& items, bool merged);
    void openExternal(const ClipboardItem& item);
    // Waits until the files being saved are written; their report is then queued to the main thread.
    void finishFileWrites();
    // The frame of the image editor window for an image of `pixels` at `scale` on the screen area
    // `area`: the image plus room for the tools, within 82 % of the area, at least 540 × 360 and at
    // most the area less 80 on each axis, centred, rounded outwards to whole points.
    static Rect imageEditorFrame(Size pixels, double scale, const Rect& area);

    // Remote items and incoming files (ClipboardControllerRemote.cpp).
    void handleRemoteEvent(const RemoteClipboardEvent& event);
    // Fetches an announced batch, reporting its percentage every 0.12 s on the host's scheduler
    // while the service lists the transfer; `done` gets the local files or the failure.
    void pullWithProgress(const RemoteFileInfo& info, std::function<void(int)> onProgress,
                          std::function<void(const std::variant<QList<QUrl>, QString>&)> done);
    // Copies a files item's files into the Downloads folder (fetching a pending batch first, with
    // its progress on the feedback line), then hides the panel and shows the copies. One at a
    // time: a new one or hiding the panel cancels the running one silently.
    void saveToDownloads(const ClipboardItem& item);
    // The percentage of a transfer: received ÷ total (0 for a total below 1), clamped, rounded.
    static int progressPercent(std::int64_t bytesReceived, std::int64_t totalBytes);

private:
    void wireItemActions(ClipboardPanelModel& model);
    void wireFileToast(SyncFileToastController& toast);
    // Replaces the pasteboard's contents with items of the program's own, which the watcher then
    // leaves alone; false when the pasteboard refused the write.
    bool writeOwnPasteboard(const std::vector<PasteboardItem>& items);
    void makeModel();
    void makePanel();
    void removeKeyMonitor();
    void installKeyMonitor();
    void sendToDevice(const ClipboardItem& item, const std::optional<QString>& deviceID);
    void setPanelFrame(const Rect& frame);
    void panelResized();
    void startOrStopWatcher(const ClipboardConfig& config);

    std::unique_ptr<ClipboardStore> m_store;
    std::unique_ptr<ClipboardSyncService> m_sync;
    std::shared_ptr<Pasteboard> m_pasteboard;
    std::unique_ptr<ClipboardWatcher> m_watcher;
    ConfigStore& m_configStore;
    std::unique_ptr<ClipboardPanelModel> m_model;
    // Held by pointer: the program keeps it to the end; a test's event loop may outlive it.
    QPointer<ClipboardPanel> m_panelWindow;
    bool m_modelLoaded = false;
    bool m_panelLoaded = false;
    bool m_keyMonitorInstalled = false;
    std::uint64_t m_resizeGeneration = 0;
    Subscription m_activeAppObserver;
    std::optional<int> m_lastExternalPID;
    std::optional<ClipboardPasteTarget> m_pasteTarget;
    std::optional<QUuid> m_pendingPaste;
    std::optional<double> m_previewOffset;
    bool m_lastPreviewWasOpen = false;
    bool m_fileToastLoaded = false;
    std::unique_ptr<SyncFileToastController> m_fileToast;
    bool m_isRecordingPaused = false;
    std::optional<Host> m_host;

    Options m_options;
    // Set while the controller itself moves or resizes the panel.
    bool m_settingFrame = false;
    QSize m_sizeSet;
    // Callbacks and delayed work hold this weakly and do nothing once the controller is gone.
    std::shared_ptr<ClipboardController*> m_self;
    // Where saved files are written, off the main thread; made on first use.
    std::shared_ptr<SerialQueue> m_exportQueue;
    // The running save to Downloads, if any.
    std::optional<CancellationFlag> m_downloadAction;
};
