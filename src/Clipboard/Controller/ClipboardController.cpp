#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanelView.h"
#include "Clipboard/Controller/ClipboardPanelWiring.h"
#include "Clipboard/Controller/ClipboardKeyMonitor.h"
#include "Clipboard/Panel/ClipboardHistoryList.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "Clipboard/Previews/ClipboardHoverPreview.h"
#include "Clipboard/Previews/ClipboardImageLightbox.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardStore/ClipboardWatcher.h"
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/SyncFileToastController.h"
#include "Platform/Displays.h"
#include "Platform/Host.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/ModifierKeys.h"
#include "Platform/Pasteboard.h"
#include "Platform/Pointer.h"
#include "Platform/RunningApplication.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/Window/QtWindowFrame.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowPlacement.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>

namespace {

constexpr double screenMargin = 8;
constexpr double anchorGap = 4;
constexpr double caretGap = 12;
constexpr double minimumPlacedHeight = 240;
// The narrowest inset visible frame on which the preview pane widens the panel.
constexpr double previewMinimumScreenWidth = 744;

std::unique_ptr<ClipboardSyncService> makeDefaultSync(bool selfTest)
{
    // Both stores find their folders themselves; without an application-support folder the
    // identity stays in memory.
    // Peers rely on the platform this program names: "macos" on every system it runs on.
    return std::make_unique<LiveClipboardSyncService>(LiveClipboardSyncService::Facilities::ofHost(),
                                                      std::make_shared<SyncIdentityStore>(), std::make_shared<SyncCacheManager>(),
                                                      !selfTest, SyncPlatform::macos);
}

int ownProcessID() { return int(QCoreApplication::applicationPid()); }

// The display showing most of the rectangle; absent when none shows any of it.

}  // namespace

ClipboardController::ClipboardController(ConfigStore& configStore, std::unique_ptr<ClipboardStore> store,
                                         std::shared_ptr<Pasteboard> pasteboard, std::unique_ptr<ClipboardSyncService> sync,
                                         Options options)
    : m_store(store ? std::move(store) : std::make_unique<ClipboardStore>()),
      m_sync(sync ? std::move(sync) : makeDefaultSync(options.selfTest)),
      m_pasteboard(pasteboard ? std::move(pasteboard) : ::Pasteboard::currentShared()), m_configStore(configStore),
      m_options(std::move(options)), m_self(std::make_shared<ClipboardController*>(this))
{
    ConfigStore* config = &m_configStore;
    m_watcher = std::make_unique<ClipboardWatcher>(*m_store, m_pasteboard, [config] { return config->config().clipboard; });
    std::weak_ptr<ClipboardController*> weak = m_self;
    m_watcher->onLocalCapture = [weak](const ClipboardCapture& capture) {
        if (auto self = weak.lock()) (*self)->m_sync->broadcastLocalCapture(capture, std::nullopt, false);
    };
    m_sync->onRemoteClipboard = [weak](const RemoteClipboardEvent& event) {
        if (auto self = weak.lock()) (*self)->handleRemoteEvent(event);
    };
}

ClipboardController::ClipboardController(ConfigStore& configStore, std::unique_ptr<ClipboardStore> store,
                                         std::shared_ptr<Pasteboard> pasteboard, std::unique_ptr<ClipboardSyncService> sync)
    : ClipboardController(configStore, std::move(store), std::move(pasteboard), std::move(sync), Options())
{
}

ClipboardController::~ClipboardController()
{
    m_self.reset();
    removeKeyMonitor();
    m_activeAppObserver.cancel();
    if (m_watcher) m_watcher->onLocalCapture = nullptr;
    if (m_sync) m_sync->onRemoteClipboard = nullptr;
    if (m_store) m_store->onRemoveFiles = nullptr;
    if (m_panelWindow) {
        m_panelWindow->onBecomeKey = nullptr;
        m_panelWindow->onResignKey = nullptr;
        m_panelWindow->onResize = nullptr;
        delete m_panelWindow.data();
    }
    delete m_imageEditorPanel.data();
    // The model (and its subscriptions to the store and the service) goes before them.
    m_model.reset();
}

// MARK: Lazy members

ClipboardPanelModel& ClipboardController::model()
{
    if (!m_model) makeModel();
    return *m_model;
}

ClipboardPanel& ClipboardController::panel()
{
    if (!m_panelWindow) makePanel();
    return *m_panelWindow;
}

SyncFileToastController& ClipboardController::fileToast()
{
    if (!m_fileToast) {
        m_fileToastLoaded = true;
        m_fileToast = m_options.makeFileToast ? m_options.makeFileToast() : nullptr;
        if (!m_fileToast) m_fileToast = std::make_unique<IdleSyncFileToastController>();
        wireFileToast(*m_fileToast);
    }
    return *m_fileToast;
}

void ClipboardController::makeModel()
{
    m_modelLoaded = true;
    m_model = std::make_unique<ClipboardPanelModel>(*m_store, m_pasteboard, m_sync.get());
    ClipboardPanelModel& m = *m_model;
    m.setRecordingPaused(m_isRecordingPaused);
    syncModelPreferences(m_configStore.config().clipboard, &m);
    m.isActive = false;

    std::weak_ptr<ClipboardController*> weak = m_self;
    auto with = [weak](auto action) {
        return [weak, action](auto&&... args) {
            if (auto self = weak.lock()) action(**self, std::forward<decltype(args)>(args)...);
        };
    };
    m.onWindowPinChanged = with([](ClipboardController& c, bool) {
        if (c.m_hoverPreview) c.m_hoverPreview->cancel();
    });
    m.onFloat = with([](ClipboardController& c, const ClipboardItem& item) { c.floatImage(item); });
    m.onFloatText = with([](ClipboardController& c, const ClipboardItem& item) { c.floatText(item); });
    m.onOpenLightbox = with([](ClipboardController& c, const ClipboardItem& item) { c.openLightbox(item); });
    m.onSelectionChanged = with([](ClipboardController& c, const std::optional<ClipboardItem>& item) { c.syncLightbox(item); });
    m.onHoverChange = with([](ClipboardController& c, const std::optional<QUuid>& id) { c.updateHoverPreview(id); });
    m.onBatchSeparatorChanged = with([](ClipboardController& c, ClipboardBatchSeparator separator) {
        c.m_configStore.editConfig([separator](AppConfig& config) { config.clipboard.batchSeparator = separator; });
    });
    m.onDefaultOpenFilterChanged = with([](ClipboardController& c, const QString& key) {
        c.m_configStore.editConfig([key](AppConfig& config) { config.clipboard.defaultOpenFilter = key; });
    });
    m.onSendToDevice = with(
        [](ClipboardController& c, const ClipboardItem& item, const std::optional<QString>& id) { c.sendToDevice(item, id); });
    m.onCopiedToPasteboard = with([](ClipboardController& c) {
        const std::int64_t count = c.m_pasteboard->changeCount();
        c.m_watcher->lastChangeCount = count;
        c.m_watcher->ownChangeCount = count;
    });
    m.onPreviewChange = with([](ClipboardController& c, bool open) { c.resizeForPreview(open); });
    m.onClose = with([](ClipboardController& c) { c.close(); });
    m.onPaste = with([](ClipboardController& c, const ClipboardItem& item) { c.paste(item, {item.id}); });
    m.onPasteBatch = with([](ClipboardController& c, const std::vector<ClipboardItem>& items) { c.pasteBatch(items); });
    m.onPasteFilesBatch = with([](ClipboardController& c, const std::vector<ClipboardItem>& items) { c.pasteFilesBatch(items); });
    m.onCopy = with([](ClipboardController& c, const ClipboardItem& item) { c.copy(item); });
    m.onCopyRawText = with([](ClipboardController& c, const QString& text) { c.copyRawText(text); });
    wireItemActions(m);

    // Files the store deletes leave the model's image caches.
    ClipboardPanelModel* model = &m;
    std::weak_ptr<ClipboardController*> owner = m_self;
    m_store->onRemoveFiles = [owner, model](const QList<QUrl>& urls) {
        if (!owner.lock()) return;
        for (const QUrl& url : urls) {
            model->thumbnails.remove(url);
            model->previews.remove(url);
        }
    };
}

void ClipboardController::sendToDevice(const ClipboardItem& item, const std::optional<QString>& deviceID)
{
    m_sync->sendHistoryItem(item, *m_store, deviceID);
    if (deviceID) {
        for (const ConnectedSyncPeer& peer : m_sync->connectedPeers.value()) {
            if (peer.deviceID == *deviceID) {
                model().showFeedback(L("已发送到 %@", peer.deviceName), true);
                return;
            }
        }
    }
    model().showFeedback(L("已发送到所有在线设备"), true);
}

void ClipboardController::syncModelPreferences(const ClipboardConfig& config, ClipboardPanelModel* on)
{
    ClipboardPanelModel& m = on ? *on : model();
    m.setPastePlainByDefault(config.pastePlainByDefault);
    m.setClickToPaste(config.clickToPaste);
    m.setKeepPlaceOnPaste(config.keepPlaceOnPaste);
    m.keepDuplicates = config.keepDuplicates;
    m.setBatchSeparator(config.batchSeparator);
    m.setDefaultOpenFilter(config.defaultOpenFilter);
}

void ClipboardController::makePanel()
{
    m_panelLoaded = true;
    auto* window = new ClipboardPanel();
    m_panelWindow = window;
    auto* view = new ClipboardPanelView(model(), clipboardPanelHooks(model()));
    auto* list = new ClipboardHistoryList(model());
    connectHistoryList(*list, *view);
    view->setHistoryList(list);
    window->setContentWidget(view);

    std::weak_ptr<ClipboardController*> weak = m_self;
    window->onBecomeKey = [weak] {
        auto self = weak.lock();
        if (!self) return;
        ClipboardController& c = **self;
        if (c.m_panelWindow && c.m_panelWindow->isVisible()) FrontAppTracker::shared().clipboardPanelActive.write(true);
    };
    window->onResignKey = [weak] {
        auto self = weak.lock();
        if (!self) return;
        ClipboardController& c = **self;
        FrontAppTracker::shared().clipboardPanelActive.write(false);
        if (c.m_hoverPreview) c.m_hoverPreview->cancel();
        if (c.m_modelLoaded && c.m_model->isWindowPinned()) return;
        c.hide();
    };
    window->onResize = [weak] {
        if (auto self = weak.lock()) (*self)->panelResized();
    };
    m_activeAppObserver = ::Workspace::current().addActivationObserver(
        [weak](Workspace::ActivationChange change, const std::optional<Workspace::RunningApplication>& app) {
            auto self = weak.lock();
            if (!self || change != Workspace::ActivationChange::didActivate || !app) return;
            if (app->pid != ownProcessID()) (*self)->m_lastExternalPID = app->pid;
        });
}

void ClipboardController::panelResized()
{
    if (m_settingFrame || !m_panelWindow || !m_panelWindow->isVisible()) return;
    // The window reports a size the controller gave it (possibly later, on the event loop).
    if (m_panelWindow->size() == m_sizeSet) return;
    // Qt does not say when the user lets go: the size is remembered once it has stayed still.
    const std::uint64_t generation = ++m_resizeGeneration;
    std::weak_ptr<ClipboardController*> weak = m_self;
    MainQueue::after(
        seconds(resizeSettleSeconds),
        [weak, generation] {
            auto self = weak.lock();
            if (!self) return;
            ClipboardController& c = **self;
            if (generation != c.m_resizeGeneration || !c.m_panelWindow || !c.m_panelWindow->isVisible()) return;
            c.persistPanelSize(QtWindowFrame::frame(*c.m_panelWindow).size);
        },
        ::currentScheduler());
}

void ClipboardController::setPanelFrame(const Rect& frame)
{
    m_settingFrame = true;
    QtWindowFrame::setFrame(panel(), frame);
    m_sizeSet = m_panelWindow->size();
    m_settingFrame = false;
}

// MARK: Opening and closing

void ClipboardController::show(std::optional<Host> host, Point point)
{
    const ClipboardConfig config = m_configStore.config().clipboard;
    if (!config.enabled) return;
    m_pendingPaste.reset();

    if (m_panelWindow && m_panelWindow->isVisible()) {
        m_panelWindow->setAllowKey(true);
        m_panelWindow->makeKeyAndOrderFront();
        return;
    }

    ::Host& platform = ::Host::current();
    if (const std::optional<Workspace::RunningApplication> front = platform.workspace().frontmostApplication()) {
        if (front->pid != ownProcessID()) m_lastExternalPID = front->pid;
        if (host)
            m_pasteTarget.reset();
        else
            m_pasteTarget.emplace(front->pid);
    } else {
        m_pasteTarget.reset();
    }

    const ClipboardPanelPlacement place = placement(point, host ? std::optional<Rect>(host->anchor) : std::nullopt,
                                                    m_pasteTarget);

    if (m_watcher->isRunning()) m_watcher->check(std::nullopt);
    ClipboardPanelModel& m = model();
    syncModelPreferences(config, &m);
    m.isActive = true;
    if (m.needsRefresh) {
        m.needsRefresh = false;
        m.refresh(true);
    }
    m.prepareForShow(place.opensAbove, m_lastPreviewWasOpen && config.restorePreview, m_lastPreviewWasOpen,
                     !host && config.openPinned, config.defaultOpenFilter);
    m.setShowsQuickPasteNumbers(platform.modifierKeys().isOptionHeld());
    m_host = std::move(host);
    m_previewOffset.reset();

    ClipboardPanel& window = panel();
    window.setAllowKey(true);
    setPanelFrame(place.frame);
    FrontAppTracker::shared().clipboardPanelActive.write(true);
    window.makeKeyAndOrderFront();
    if (m.isPreviewOpen()) resizeForPreview(true);
    removeKeyMonitor();
    installKeyMonitor();
}

void ClipboardController::hide()
{
    std::optional<Host> detached = std::move(m_host);
    m_host.reset();
    m_pasteTarget.reset();
    cancelFileAction();
    removeKeyMonitor();
    FrontAppTracker::shared().clipboardPanelActive.write(false);
    if (m_lightbox) m_lightbox->close();
    if (m_hoverPreview) m_hoverPreview->cancel();
    if (m_downloadAction) {
        m_downloadAction->cancel();
        m_downloadAction.reset();
    }

    if (m_modelLoaded) {
        m_lastPreviewWasOpen = m_model->isPreviewOpen();
        m_model->lastViewedTabKey = m_model->currentTabKey();
        m_model->setIsWindowPinned(false);
        m_model->setHoveredID(std::nullopt);
    }
    if (m_panelWindow && m_panelWindow->isVisible()) {
        m_pendingPaste.reset();
        if (m_modelLoaded) m_model->cancelTextCopy();
        m_panelWindow->setAllowKey(true);
        if (QWidget* focused = m_panelWindow->focusWidget()) focused->clearFocus();
        m_panelWindow->orderOut();
        if (m_modelLoaded) m_model->setPreviewOpen(false);
    }
    if (m_modelLoaded) {
        m_model->isActive = false;
        m_model->thumbnails.removeAll();
        m_model->previews.removeAll();
    }
    if (detached && detached->resigned) detached->resigned();
}

void ClipboardController::close()
{
    if (m_modelLoaded) m_model->setIsWindowPinned(false);
    std::optional<Host> detached = std::move(m_host);
    m_host.reset();
    // The host asks for the keyboard before this panel goes: an X11 window manager then never
    // hands the keyboard of the panel that went to a window of its own choice first.
    if (detached && detached->back) detached->back();
    hide();
}

void ClipboardController::removeKeyMonitor() { m_keyMonitor.reset(); }

void ClipboardController::installKeyMonitor() { m_keyMonitor = std::make_unique<ClipboardKeyMonitor>(*this); }

// MARK: Configuration and pausing

void ClipboardController::startOrStopWatcher(const ClipboardConfig& config)
{
    if (!config.enabled || m_isRecordingPaused)
        m_watcher->stop();
    else
        m_watcher->start();
}

void ClipboardController::applyConfig()
{
    const ClipboardConfig config = m_configStore.config().clipboard;
    const bool recognize = config.enabled && config.recordImages;
    // The store's setter starts over on the images that failed and looks for work when it changes.
    m_store->setRecognizesImages(recognize);
    if (m_modelLoaded) syncModelPreferences(config, m_model.get());

    const ClipboardConfig now = m_configStore.config().clipboard;
    startOrStopWatcher(now);
    if (now.enabled) {
        m_store->trim(now.maxItems, now.maxDays, ::currentScheduler().wallNow());
        // A self-test run shares nothing: its test texts never reach another device, and no
        // peer's items land in the run's history.
        ClipboardSyncConfig sync = now.sync;
        if (m_options.selfTest) sync.enabled = false;
        m_sync->apply(sync);
    } else {
        hide();
        ClipboardSyncConfig off = now.sync;
        off.enabled = false;
        m_sync->apply(off);
    }
}

void ClipboardController::toggleRecordingPause()
{
    const ClipboardConfig config = m_configStore.config().clipboard;
    if (!config.enabled) return;
    m_isRecordingPaused = !m_isRecordingPaused;
    if (m_modelLoaded) m_model->setRecordingPaused(m_isRecordingPaused);
    startOrStopWatcher(config);
}

void ClipboardController::toggleSyncPause()
{
    if (m_sync->isRunning.value()) m_sync->isPaused = !m_sync->isPaused.value();
}

// MARK: Geometry

Point ClipboardController::clearButtonPoint()
{
    const Rect frame = QtWindowFrame::frame(panel());
    const std::vector<Displays::Display> displays = ::Displays::current().displays();
    const double screenHeight = displays.empty() ? 0 : displays.front().frame.height();
    const double y = model().opensAbove() ? frame.minY() + 25 : frame.maxY() - 25;
    return {frame.maxX() - 36, screenHeight - y};
}

void ClipboardController::persistPanelSize(Size size)
{
    if (m_options.selfTest) return;
    double width = size.width;
    if (m_modelLoaded && m_model->isPreviewOpen()) width = std::max(340.0, width - previewWidth);
    width = std::clamp(width, 340.0, 640.0);
    const double height = std::clamp(size.height, 280.0, 780.0);
    UserDefaults& defaults = ::UserDefaults::current();
    defaults.setNumber(panelListWidthKey, width);
    defaults.setNumber(panelHeightKey, height);
}

Size ClipboardController::savedPanelSize() const
{
    if (m_options.selfTest) return {400, 460};
    const UserDefaults& defaults = ::UserDefaults::current();
    double width = defaults.number(panelListWidthKey).value_or(0);
    double height = defaults.number(panelHeightKey).value_or(0);
    if (!(width >= 340 && width <= 640)) width = 400;
    if (!(height >= 280 && height <= 780)) height = 460;
    return {width, height};
}

Rect ClipboardController::fit(const Rect& rect, const Rect& into)
{
    const double width = std::min(rect.width(), into.width());
    const double height = std::min(rect.height(), into.height());
    const double x = std::min(std::max(rect.minX(), into.minX()), into.maxX() - width);
    const double y = std::min(std::max(rect.minY(), into.minY()), into.maxY() - height);
    return {x, y, width, height};
}

void ClipboardController::resizeForPreview(bool open)
{
    // The preview opening cancels the hover card; closing it closes the lightbox.
    if (open && m_hoverPreview) m_hoverPreview->cancel();
    if (!open && m_lightbox) m_lightbox->close();
    if (!m_panelWindow || !m_panelWindow->isVisible()) return;
    const Rect frame = QtWindowFrame::frame(*m_panelWindow);
    const std::optional<Displays::Display> screen = WindowPlacement::displayShowing(frame);
    if (!screen) return;
    const Rect visible = screen->visibleFrame.insetBy(screenMargin, screenMargin);
    const double listWidth = savedPanelSize().width;

    if (open) {
        if (visible.width() < previewMinimumScreenWidth) return;
        const double width = std::min(listWidth + previewWidth, visible.width());
        const Rect fitted = fit(Rect(frame.minX(), frame.minY(), width, frame.height()), visible);
        m_previewOffset = frame.minX() - fitted.minX();
        setPanelFrame(fitted);
        return;
    }
    // The lightbox closes with the pane, once it is built.
    if (!m_previewOffset) return;
    const double x = frame.minX() + *m_previewOffset;
    m_previewOffset.reset();
    setPanelFrame(fit(Rect(x, frame.minY(), std::min(visible.width(), listWidth), frame.height()), visible));
}

ClipboardPanelPlacement ClipboardController::placement(Point at, const std::optional<Rect>& beside,
                                                       const std::optional<ClipboardPasteTarget>& pasteTarget)
{
    const Size saved = savedPanelSize();
    Rect reference;
    double gap = anchorGap;
    Rect visibleFrame;
    bool chosen = false;

    if (beside) {
        if (const std::optional<Displays::Display> screen = WindowPlacement::screen(beside->center())) {
            reference = *beside;
            visibleFrame = screen->visibleFrame;
            chosen = true;
        }
    }
    if (!chosen) {
        const std::optional<Rect> caret = pasteTarget && pasteTarget->input ? CaretLocator::caretRect(*pasteTarget->input)
                                                                            : CaretLocator::caretRect();
        if (caret) {
            const std::optional<Displays::Display> screen = WindowPlacement::screen(Point{caret->minX(), caret->midY()});
            if (screen && caret->height() <= screen->visibleFrame.height() / 4) {
                reference = *caret;
                gap = caretGap;
                visibleFrame = screen->visibleFrame;
                chosen = true;
            }
        }
    }
    if (!chosen) {
        reference = Rect(at.x, at.y, 0, 0);
        gap = anchorGap;
        const std::optional<Displays::Display> screen = WindowPlacement::pointerScreen(at);
        visibleFrame = screen ? screen->visibleFrame : Rect(0, 0, 1440, 900);
    }

    const Rect v = visibleFrame.insetBy(screenMargin, screenMargin);
    const double belowTop = reference.minY() - gap;
    const double aboveBottom = reference.maxY() + gap;
    const double roomBelow = std::min(belowTop - v.minY(), saved.height);
    const double roomAbove = std::min(v.maxY() - aboveBottom, saved.height);
    const bool opensAbove = roomBelow < roomAbove;
    const double height0 = std::max(minimumPlacedHeight, std::max(roomAbove, roomBelow));
    const double width = std::min(v.width(), saved.width);
    const double height = std::min(v.height(), height0);
    const double x = reference.minX();
    const double y = opensAbove ? aboveBottom : belowTop - height;
    return {fit(Rect(x, y, width, height), v), opensAbove};
}

Point ClipboardController::pointerLocation()
{
    const Point p = ::Pointer::current().location();
    return ScreenGeometry::appKitRect(Rect(p.x, p.y, 0, 0)).origin;
}

QWidget* ClipboardController::pasteNotice() const { return m_pasteNotice.data(); }
