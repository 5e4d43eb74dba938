#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Clipboard/Controller/CaretLocator.h"
#include "Clipboard/Controller/ClipboardPasteTarget.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "Platform/PasteboardItem.h"
#include "Shared/Config/ClipboardConfig.h"

#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class ClipboardHoverPreview;
class ClipboardKeyMonitor;
class ClipboardImageLightbox;
class ClipboardPanel;
class ClipboardPanelModel;
class ClipboardStore;
class ClipboardSyncService;
class ClipboardWatcher;
class ConfigStore;
class SyncFileToastController;
class SerialQueue;
struct ClipboardItem;
struct RemoteFileInfo;
class LazyTIFFProvider;
class Pasteboard;
class QImage;
class QWidget;
struct CaptureAnnotations;
struct CaptureImage;

// Owns the clipboard feature: the history store, the pasteboard watcher and the sharing service,
// wired together; the panel model and the panel window, made on first use; opening the panel
// beside the text caret (or beside another panel that hosts the opening) and closing it; applying
// the configuration; remembering the panel's size. The application creates one at launch and
// keeps it. Main thread only.
struct PasteKeys;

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
        // Runs the file-existence check of a files paste off the main thread (the global thread
        // pool when absent).
        std::function<void(std::function<void()>)> runInBackground;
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
    ClipboardController(ConfigStore& configStore, std::unique_ptr<ClipboardStore> store, std::shared_ptr<Pasteboard> pasteboard,
                        std::unique_ptr<ClipboardSyncService> sync, Options options);
    ClipboardController(ConfigStore& configStore, std::unique_ptr<ClipboardStore> store, std::shared_ptr<Pasteboard> pasteboard,
                        std::unique_ptr<ClipboardSyncService> sync);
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
    // The notice of the last paste the session let no program make with keys (the item is on the
    // clipboard and the user pastes it), while it is shown; null otherwise.
    QWidget* pasteNotice() const;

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

    // MARK: Pasting (ClipboardControllerPaste.cpp)

    // How long a paste waits for Shift, Control, Option and Command to be let go.
    static constexpr double modifierTimeout = 1.5;
    // How long a paste waits, once the keys are let go, for the focus to come back to its target
    // (a window manager gives it back a while after the panel hides), and how often it looks.
    static constexpr double targetFocusTimeout = 1.0;
    static constexpr double targetFocusInterval = 0.02;

    // Pastes an item into the application that was in front (or hands a text to the host), and
    // marks `usedIDs` as used.
    void paste(const ClipboardItem& item, const std::vector<QUuid>& usedIDs);
    // Puts the item on the pasteboard (files after checking or fetching them), then calls
    // `completed`; a failure shows a feedback text instead.
    void prepareWrite(const ClipboardItem& item, std::function<void()> completed);
    // Writes a text or image item with all its flavours; false when nothing was written. An
    // image's file is read here, on the caller's thread (prepareWrite reads it in the background).
    bool write(const ClipboardItem& item);
    // An image item's flavours, made from its file (any thread); absent, with the reason in
    // `why`, when the file is missing, refused by the bounded reader or not a readable image.
    struct ImageFlavours {
        PasteboardItem item;
        std::shared_ptr<LazyTIFFProvider> provider;
    };
    static std::optional<ImageFlavours> imageFlavours(const QString& path, QString* why);
    // Replaces the pasteboard's contents; the watcher takes the write for the program's own.
    // `tiffProvider` is kept until the next write.
    bool replacePasteboard(const std::vector<PasteboardItem>& items, std::shared_ptr<LazyTIFFProvider> tiffProvider = nullptr);
    const std::shared_ptr<LazyTIFFProvider>& tiffProvider() const { return m_tiffProvider; }
    // After a write: marks the ids used, hides the panel (or hands the keyboard back to the
    // target when it is pinned) and posts Command-V into the target.
    void pasteWrittenItems(const std::vector<QUuid>& ids);
    // Pastes the pasteboard's text as plain text into the front application.
    void pastePlainTextNow();
    void copy(const ClipboardItem& item);
    void copyRawText(const QString& text);
    // Writes a text that clipboard histories (this one too) leave alone; answers whether the
    // pasteboard took it.
    bool copySensitiveTextLocally(const QString& text);
    // Whether every URL is a local file that exists (false for none, and once `cancelled` is set).
    static bool filesAvailable(const QList<QUrl>& urls, const CancellationFlag* cancelled = nullptr);
    // Pastes the records as one joined text (their parts divided by the configured separator).
    void pasteBatch(const std::vector<ClipboardItem>& items);
    // Pastes the files of all the records together.
    void pasteFilesBatch(const std::vector<ClipboardItem>& items);
    // The most bytes of UTF-8 a joined text may have.
    static constexpr qsizetype batchByteLimit = 2097152;

    bool fileActionRunning() const { return m_fileAction.has_value(); }

    // The rectangle moved and shrunk into `into` by the least amount.
    static Rect fit(const Rect& rect, const Rect& into);
    // The pointer's location in window-system coordinates (origin at the bottom left), the point
    // that the menu and the shortcut pass to show().
    static Point pointerLocation();

    // Floating items, the lightbox and the hover card (ClipboardControllerFloating.cpp).
    void floatText(const ClipboardItem& item);
    void floatImage(const ClipboardItem& item);
    void openLightbox(const ClipboardItem& item);
    void syncLightbox(const std::optional<ClipboardItem>& item);
    void updateHoverPreview(const std::optional<QUuid>& id);
    // Both made on first use.
    ClipboardHoverPreview& hoverPreview();
    ClipboardImageLightbox& lightbox();
    bool lightboxLoaded() const { return m_lightbox != nullptr; }
    bool hoverPreviewLoaded() const { return m_hoverPreview != nullptr; }
    // Saving and opening items (ClipboardControllerItems.cpp). The folder chooser and the alert
    // sound are the host's services (FolderChooser, SystemSound).
    void saveAsFiles(const std::vector<ClipboardItem>& items, bool merged);
    void openExternal(const ClipboardItem& item);
    // Waits until the files being saved are written; their report is then queued to the main thread.
    void finishFileWrites();
    // The frame of the image editor window for an image of `pixels` at `scale` on the screen area
    // `area`: the image plus room for the tools, within 82 % of the area, at least 540 × 360 and at
    // most the area less 80 on each axis, centred, rounded outwards to whole points.
    static Rect imageEditorFrame(Size pixels, double scale, const Rect& area);
    // Opens an image item (or a files item of one local image) in the image editor window, closing
    // the one open before; beeps for anything else and for a file whose first image cannot be read
    // within the decoder's bound (ClipboardControllerImageEditor.cpp). Done puts the image (with
    // its marks) on the pasteboard as PNG, TIFF on demand, and records it when images are
    // recorded; when that fails the editor stays open with a beep.
    void editImage(const ClipboardItem& item);
    // The open editor's window; a window closed by its close button stays until the next edit.
    QWidget* imageEditorPanel() const;
    // Encodes the edited image as PNG (CaptureImage::pngData when unset; tests make it fail).
    std::function<std::optional<QByteArray>(const QImage&)> encodeEditedImage;

    // Remote items and incoming files (ClipboardControllerRemote.cpp).
    void handleRemoteEvent(const RemoteClipboardEvent& event);
    // Fetches an announced batch, reporting its percentage every 0.12 s on the host's scheduler
    // while the service lists the transfer; `done` gets the local files or the failure. Once
    // `receive` is cancelled the polling stops and neither progress nor `done` is reported.
    void pullWithProgress(const RemoteFileInfo& info, std::function<void(int)> onProgress,
                          std::function<void(const std::variant<QList<QUrl>, QString>&)> done,
                          CancellationFlag receive = CancellationFlag());
    // Copies a files item's files into the Downloads folder (fetching a pending batch first, with
    // its progress on the feedback line), then hides the panel and shows the copies. One at a
    // time: a new one or hiding the panel cancels the running one silently.
    void saveToDownloads(const ClipboardItem& item);
    // The percentage of a transfer: received ÷ total (0 for a total below 1), clamped, rounded.
    static int progressPercent(std::int64_t bytesReceived, std::int64_t totalBytes);

private:
    void wireItemActions(ClipboardPanelModel& model);
    void wireFileToast(SyncFileToastController& toast);
    // The edited image onto the pasteboard and into the history; false (with a beep and a log
    // line) when it could not be encoded or written.
    bool applyImageEdit(const CaptureImage& photo, const CaptureAnnotations& annotations);
    void closeImageEditor();
    // One pasteboard item per file URL.
    static std::vector<PasteboardItem> fileURLItems(const QList<QUrl>& urls);
    void makeModel();
    void makePanel();
    void removeKeyMonitor();
    void installKeyMonitor();
    void sendToDevice(const ClipboardItem& item, const std::optional<QString>& deviceID);
    void setPanelFrame(const Rect& frame);
    void panelResized();
    void startOrStopWatcher(const ClipboardConfig& config);
    void cancelFileAction();
    void prepareRemoteFiles(const ClipboardItem& item, std::function<void()> completed);
    void scheduleRemoteProgress(const CancellationFlag& task, const CancellationFlag& progress, const RemoteFileInfo& info);
    void prepareLocalFiles(const ClipboardItem& item, std::function<void()> completed);
    // Reads an image item's file in the background, then writes its flavours unless the item is
    // gone, the task was cancelled or the pasteboard changed meanwhile.
    void prepareImage(const ClipboardItem& item, std::function<void()> completed);
    // Logs an unreadable image file, once per file.
    void imageUnavailable(const QString& path, const QString& why);
    // Checks the files off the main thread, then writes them when they all exist and the
    // pasteboard did not change meanwhile (and, with `itemID`, that record is still stored).
    void checkAndWriteFiles(const QList<QUrl>& urls, const std::optional<QUuid>& itemID, std::function<void()> completed);
    void schedulePaste(double delay, std::int64_t changeCount, std::optional<ClipboardPasteTarget> target);
    void pastePinned(const std::vector<QUuid>& ids, std::int64_t changeCount);
    // The final check, at `deadline` (uptime) at the latest for the focus to be back on the target.
    void finalPaste(const QUuid& token, std::int64_t changeCount, const ClipboardPasteTarget& target, Duration deadline);
    // Posts the paste keys of the application of that process (a terminal may want its own); where
    // the session lets no program send another keys, tells the user to press them.
    void postPasteKeys(int pid);
    // Whether the session lets the program send keys to other applications.
    static bool sessionSendsKeys();
    // Tells the user that the item is on the clipboard and which keys paste it (one notice at a
    // time: a new one takes the place of the one still showing).
    void showPasteNotice(const PasteKeys& keys);
    // Where the session sends no keys and no other application is named as the target, shows
    // the notice at once (the item is already on the clipboard); true when it did.
    bool toldToPasteByHand(const std::optional<ClipboardPasteTarget>& target);
    bool isGeneralPasteboard() const;

    std::unique_ptr<ClipboardStore> m_store;
    std::unique_ptr<ClipboardSyncService> m_sync;
    std::shared_ptr<Pasteboard> m_pasteboard;
    std::unique_ptr<ClipboardWatcher> m_watcher;
    ConfigStore& m_configStore;
    std::unique_ptr<ClipboardPanelModel> m_model;
    // Held by pointer: the program keeps it to the end; a test's event loop may outlive it.
    QPointer<ClipboardPanel> m_panelWindow;
    std::shared_ptr<ClipboardHoverPreview> m_hoverPreview;
    std::shared_ptr<ClipboardImageLightbox> m_lightbox;
    bool m_modelLoaded = false;
    bool m_panelLoaded = false;
    // While the panel is open (installKeyMonitor, removeKeyMonitor).
    std::unique_ptr<ClipboardKeyMonitor> m_keyMonitor;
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
    // The running file task of a paste or copy; cancelling it makes it end silently.
    std::optional<CancellationFlag> m_fileAction;
    // Cancels the file pull of the running file task.
    std::function<void()> m_cancelPull;
    std::shared_ptr<LazyTIFFProvider> m_tiffProvider;
    // The image files already logged as unavailable (each is logged once).
    QSet<QString> m_unavailableImagesLogged;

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
    // The image editor's window, kept after its close button closed it until the next edit.
    QPointer<QWidget> m_imageEditorPanel;
    QPointer<QWidget> m_pasteNotice;
};
