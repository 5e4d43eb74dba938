#include "FileSearch/Panel/FileSearchController.h"

#include "Extraction/ContentExtractor.h"
#include "FileSearch/Content/ContentIndexing.h"
#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchPanel.h"
#include "FileSearch/Panel/SystemFeatureOpening.h"
#include "FileSearch/Places/FinderSearchFolder.h"
#include "FileSearch/Places/OpenHistory.h"
#include "FileSearch/Query/FileSearchLocationPick.h"
#include "Platform/Displays.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/Window/WindowPlacement.h"

#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// Runs `work` with the controller while it lives.
template <typename Work>
auto whileAlive(const std::shared_ptr<FileSearchController*>& self, Work work)
{
    return [weak = std::weak_ptr<FileSearchController*>(self), work = std::move(work)](auto&&... args) {
        if (const auto alive = weak.lock()) work(**alive, std::forward<decltype(args)>(args)...);
    };
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Spaces (the space separators) and tabs.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

}  // namespace

FileSearchController::FileSearchController(ConfigStore& configStore, Environment environment)
    : m_configStore(configStore), m_environment(std::move(environment)),
      m_history(std::make_unique<OpenHistory>(m_environment.selfTest ? nullptr : m_environment.defaults)),
      m_index(m_environment.index), m_contentIndex(m_environment.contentIndex),
      m_self(std::make_shared<FileSearchController*>(this))
{
}

FileSearchController::~FileSearchController()
{
    m_self.reset();
    m_keyMonitor = false;
    cancelFade();
    if (m_dialogNavigation) m_dialogNavigation->cancel();
    if (m_finderLookup) m_finderLookup->cancel();
    m_subscriptions.clear();
    // The panel goes before the model its view observes.
    m_panel.reset();
    m_model.reset();
}

FileSearchModel& FileSearchController::model()
{
    if (!m_model) makeModel();
    return *m_model;
}

FileSearchPanel& FileSearchController::panel()
{
    if (!m_panel) makePanel();
    return *m_panel;
}

bool FileSearchController::panelVisible() const { return m_panel && m_panel->isVisible(); }

bool FileSearchController::reducesMotion() const { return Workspace::current().accessibilityDisplayShouldReduceMotion(); }

// MARK: Configuration

void FileSearchController::applyConfig()
{
    const FileSearchConfig fs = m_configStore.config().fileSearch;
    FileIndexing& index = *m_index;
    index.setIndexedLocations(fs.indexedLocations);
    if (m_model) m_model->setIndexedLocations(fs.indexedLocations);

    const bool hasRun = index.isIndexing().value() || index.lastIndexed().value().has_value();
    if (fs.includeExternalDrives != index.includeExternalDrives()) {
        index.setIncludeExternalDrives(fs.includeExternalDrives);
        if (!fs.includeExternalDrives) index.clearDriveCache();
        if (fs.enabled && fs.activated && hasRun) index.rebuild(false);
    }
    Locked<bool>& readsImages = ContentExtractor::readsImages();
    if (readsImages.read() != fs.searchImageText) {
        readsImages.write(fs.searchImageText);
        if (fs.searchImageText) m_contentIndex->forgetTextlessPDFs();
        if (fs.enabled && fs.activated && fs.searchContents && hasRun) index.rebuild(true);
    }

    bool searchesContent = false;
    if (!fs.enabled) {
        index.stop(true);
        hide();
        m_history->clear();
        index.setContentIndex(nullptr);
        m_contentIndex->stop(true);
    } else {
        if (fs.activated) index.start();
        if (fs.activated && fs.searchContents) {
            m_contentIndex->start();
            index.setContentIndex(m_contentIndex);
            searchesContent = true;
        } else {
            index.setContentIndex(nullptr);
            m_contentIndex->stop(true);
        }
    }
    if (m_model) m_model->setSearchesContent(searchesContent);
}

// MARK: Showing and hiding

void FileSearchController::summon(Point at)
{
    if (m_showingModal) return;
    if (panelVisible()) {
        FileSearchPanel& p = *m_panel;
        if (p.handleDrag) {
            p.makeKeyAndOrderFront();
            return;
        }
        const std::optional<Displays::Display> screen = WindowPlacement::pointerScreen(at);
        if (!screen) {
            p.makeKeyAndOrderFront();
            return;
        }
        if (m_windowPosition && m_windowPosition->isFinite()
            && screen->frame.contains(Point{m_windowPosition->point.x, m_windowPosition->point.y - 1})) {
            p.makeKeyAndOrderFront();
            return;
        }
        m_windowPosition = compactPosition(screen);
        p.setFrame(searchFrame(*m_windowPosition, screen));
        resize();
        p.makeKeyAndOrderFront();
        return;
    }
    show(at);
}

void FileSearchController::show(Point at)
{
    if (!m_configStore.config().fileSearch.enabled) return;
    cancelFade();
    const std::optional<Displays::Display> screen = WindowPlacement::pointerScreen(at);
    if (!m_configStore.config().fileSearch.activated) {
        AppConfig config = m_configStore.config();
        config.fileSearch.activated = true;
        m_configStore.setConfig(std::move(config));
    }
    const FileSearchConfig fs = m_configStore.config().fileSearch;
    m_index->setIncludeExternalDrives(fs.includeExternalDrives);
    m_index->setIndexedLocations(fs.indexedLocations);
    model().setIndexedLocations(fs.indexedLocations);
    m_index->start();

    if (m_dialogNavigation) m_dialogNavigation->cancel();
    m_dialog = FileDialogTarget::focused();
    FileSearchModel& m = model();
    // A search starts in the folder of the dialog it serves, where the dialog tells it, else in
    // the front file manager window's folder.
    m.finderFolder = m_dialog ? m_dialog->shownFolder() : FinderSearchFolder::current();
    const std::optional<FinderSearchFolder> dialogFinder = m_dialog ? FinderSearchFolder::forFileDialog()
                                                                    : std::optional<FinderSearchFolder>();
    m.prepareForShow(m_dialog.has_value(), dialogFinder);

    const CompactSearchHeights target = m.preferredCompactHeights();
    const CompactSearchHeights visible = (selfTest() || reducesMotion()) ? target : CompactSearchHeights{};
    m.compactPresentation = CompactSearchPresentation{visible, target, visible.fileTypes > 0 ? 1.0 : 0.0};
    m.setIsShown(true);

    if (!selfTest() && m_environment.defaults) {
        if (const std::optional<QByteArray> data = m_environment.defaults->data(expandedGeometryKey))
            if (const auto geometry = FileSearchExpandedGeometry::decoded(*data); geometry && geometry->hasUsableSize())
                m_expandedGeometry = geometry;
    }
    m_windowPosition = compactPosition(screen);
    FileSearchPanel& p = panel();
    p.setFrame(searchFrame(*m_windowPosition, screen), p.isVisible());
    FrontAppTracker::shared().fileSearchPanelActive.write(true);
    p.makeKeyAndOrderFront();
    resize();
    if (m_dialog && dialogFinder && !dialogFinder->path && dialogFinder->windowID)
        readFinderWindow(*dialogFinder->windowID, false);
}

void FileSearchController::hide()
{
    if (m_finderLookup) m_finderLookup->cancel();
    FrontAppTracker::shared().fileSearchPanelActive.write(false);
    cancelFade();
    if (m_panel) m_panel->endHandleDrag();
    if (m_model) m_model->setIsShown(false);
    if (m_panel && m_panel->isVisible()) {
        if (QWidget* focused = m_panel->focusWidget()) focused->clearFocus();
        m_panel->orderOut();
    }
    m_dialog.reset();
}

// MARK: Model and panel

void FileSearchController::makeModel()
{
    m_modelLoaded = true;
    const FileSearchConfig fs = m_configStore.config().fileSearch;
    m_model = std::make_unique<FileSearchModel>(*m_index, *m_contentIndex, selfTest() ? nullptr : m_environment.defaults);
    FileSearchModel& m = *m_model;
    m.setIndexedLocations(fs.indexedLocations);
    m.setSearchesContent(fs.enabled && fs.activated && fs.searchContents);
    m.history = m_history.get();

    m.onAction = whileAlive(m_self, [](FileSearchController& self, const FileSearchResult& result, const FileAction& action) {
        self.perform(action, result);
    });
    m.onDialogFolder = whileAlive(
        m_self, [](FileSearchController& self, const PinnedSearchFolder& folder) { self.goToDialogFolder(folder.path, true); });
    m.onFinderWindow = whileAlive(m_self,
                                  [](FileSearchController& self, std::uint32_t number) { self.readFinderWindow(number, true); });
    m.onFeature = whileAlive(m_self, [](FileSearchController& self, const SystemFeature& feature) {
        // A failure has sounded the alert already; it is also said, as a launch on the desktop
        // can fail for reasons the user can mend.
        if (openSystemFeature(feature))
            self.hide();
        else
            self.showSearchAlert(L("无法打开“%@”", feature.shownTitle()));
    });
    m.onClose = whileAlive(m_self, [](FileSearchController& self) { self.hide(); });
    m.onShowResultMenu = whileAlive(m_self, [](FileSearchController& self) { self.showResultMenu(); });
    m.onChooseFolder = whileAlive(m_self, [](FileSearchController& self) { self.chooseFolder(); });
    m.onAddLocation = whileAlive(m_self, [](FileSearchController& self, const QString& path) {
        const std::optional<FileSearchLocation> location = fileSearchLocation(path, self.m_index->mountedVolumes());
        if (!location) {
            self.showSearchAlert(L("请选择本机文件夹或已挂载的 SMB 共享"));
            return;
        }
        AppConfig config = self.m_configStore.config();
        config.fileSearch.addIndexedLocation(*location);
        self.m_configStore.setConfig(std::move(config));
    });
    m.onSaveFilters = whileAlive(m_self, [](FileSearchController& self) { self.saveFilters(); });
    m.onEditBounds = whileAlive(m_self, [](FileSearchController& self, FileSearchRangeKind kind) { self.editBounds(kind); });

    // Whatever changes the panel's size: resized on the next turn, once the new values are stored.
    const auto later = [this](const auto&) { scheduleResize(); };
    m_subscriptions.push_back(m.subscribeRows(later));
    m_subscriptions.push_back(m.subscribeQuery(later));
    m_subscriptions.push_back(m_index->isIndexing().subscribe(later));
    m_subscriptions.push_back(m.subscribeSearchingContent(later));
    m_subscriptions.push_back(m.isPreviewing.subscribe(later));
    m_subscriptions.push_back(m.folder.subscribe(later));
    m_subscriptions.push_back(m.subscribeIsExpanded(later));
    m_subscriptions.push_back(m.subscribeScope(later));
}

void FileSearchController::scheduleResize()
{
    if (m_resizeQueued) return;
    m_resizeQueued = true;
    MainQueue::async(whileAlive(m_self, [](FileSearchController& self) {
        self.m_resizeQueued = false;
        self.resize();
    }));
}

void FileSearchController::makePanel()
{
    m_panelLoaded = true;
    m_panel = std::make_unique<FileSearchPanel>();
    FileSearchPanel& p = *m_panel;
    FileSearchModel& m = model();
    if (m_environment.makeView) p.setContentWidget(m_environment.makeView(m, *m_index, *m_contentIndex));
    p.onHandleDragEnded = whileAlive(m_self, [](FileSearchController& self, bool changed) {
        if (!self.m_panel) return;
        if (changed)
            self.rememberGeometry(*self.m_panel, self.m_panel->lastHandleDragWasResize);
        else
            self.resize();
    });
    p.onResignKey = whileAlive(m_self, [](FileSearchController& self) {
        if (self.m_hostingClipboard || self.m_showingModal) return;
        if (self.panelVisible()) self.hide();
    });
    m_keyMonitor = true;
    installKeyMonitor();
}

void FileSearchController::resize()
{
    if (!panelVisible() || m_panel->handleDrag || !m_windowPosition) return;
    const std::optional<Displays::Display> screen = screenForCompactWindow(m_windowPosition->point);
    updateCompactPresentation(*m_windowPosition, screen);
    resizeToContent();
}

void FileSearchController::refront()
{
    if (!panelVisible()) return;
    m_panel->makeKeyAndOrderFront();
    FileSearchModel& m = model();
    m.focusToken = m.focusToken.value() + 1;
}

// MARK: The clipboard inside the search panel

ClipboardController::Host FileSearchController::clipboardHost()
{
    // The clipboard is given the keyboard now: a hand-back still under way must not take it away.
    if (m_panel) m_panel->stopTakingKeyBack();
    const Rect f = panel().frame();
    const double inset = (model().isExpanded() ? 54 : 56) + (model().folder.value() ? 34 : 0);
    ClipboardController::Host host;
    host.anchor = Rect(f.minX() + 12, f.maxY() - 12 - inset, f.width() - 24, inset);
    m_hostingClipboard = true;
    host.insert = whileAlive(m_self, [](FileSearchController& self, const std::optional<QString>& text) {
        self.m_hostingClipboard = false;
        if (self.panelVisible()) self.m_panel->takeKeyBack();
        self.insert(text);
    });
    host.back = whileAlive(m_self, [](FileSearchController& self) {
        self.m_hostingClipboard = false;
        if (self.panelVisible()) self.m_panel->takeKeyBack();
    });
    host.resigned = whileAlive(m_self, [](FileSearchController& self) {
        self.m_hostingClipboard = false;
        // On the next turn, so that a panel made key again in this one (the command summoned it)
        // is seen as key.
        MainQueue::async(whileAlive(self.m_self, [](FileSearchController& later) {
            if (later.panelVisible() && !later.m_panel->isKey()) later.hide();
        }));
    });
    return host;
}

QString FileSearchController::insertedText(const std::optional<QString>& text)
{
    QString out = text.value_or(QString());
    for (QChar& c : out)
        if (isNewline(c)) c = QLatin1Char(' ');
    qsizetype start = 0, end = out.size();
    while (start < end && isBlank(out[start])) ++start;
    while (end > start && isBlank(out[end - 1])) --end;
    return out.mid(start, end - start);
}

void FileSearchController::insert(const std::optional<QString>& text)
{
    if (panelVisible()) m_panel->makeKeyAndOrderFront();
    const QString typed = insertedText(text);
    if (typed.isEmpty()) return;
    QWidget* responder = m_panel ? m_panel->focusWidget() : nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(responder)) {
        line->insert(typed);
        return;
    }
    if (auto* edit = qobject_cast<QTextEdit*>(responder)) {
        edit->textCursor().insertText(typed);
        return;
    }
    FileSearchModel& m = model();
    m.setQuery(m.query() + typed);
}

// MARK: Self-test hooks

QString FileSearchController::currentQuery() { return model().query(); }

std::optional<QString> FileSearchController::confirmingDelete() { return model().confirmingDelete.value(); }

double FileSearchController::firstScreenHeight() const
{
    const std::vector<Displays::Display> screens = Displays::current().displays();
    return screens.empty() ? 0 : screens.front().frame.height();
}

Point FileSearchController::rowCenter(int row)
{
    FileSearchModel& m = model();
    const Rect f = panel().frame();
    const std::optional<CompactSearchPresentation>& presentation = m.compactPresentation.value();
    const double fileTypes = presentation ? presentation->visible.fileTypes : m.preferredCompactHeights().fileTypes;
    const double header = m.folder.value() ? 90 : 56;
    const double offset = fileTypes + header + 26 + (row + 0.5) * 46;
    return {f.minX() + 200, firstScreenHeight() - (f.maxY() - offset)};
}

Point FileSearchController::buttonCenter(FileRowButton button, const QString& path)
{
    const auto& frames = model().buttonFrames;
    const auto it = frames.find(FileRowButton::Slot{path, button});
    if (it == frames.end()) return {0, 0};
    const Rect f = panel().frame();
    return {f.minX() + it->second.midX(), firstScreenHeight() - (f.maxY() - it->second.midY())};
}

std::optional<QColor> FileSearchController::buttonFill(FileRowButton button, const QString& path)
{
    const auto& frames = model().buttonFrames;
    const auto it = frames.find(FileRowButton::Slot{path, button});
    if (it == frames.end()) return std::nullopt;
    QWidget* content = panel().contentWidget();
    if (!content) return std::nullopt;
    const QPixmap pixmap = content->grab();
    if (pixmap.isNull()) return std::nullopt;
    const QImage image = pixmap.toImage();
    const double scale = double(image.width()) / std::max(1.0, double(content->width()));
    const int x = int((it->second.minX() + 3) * scale);
    const int y = int(it->second.midY() * scale);
    if (!image.rect().contains(x, y)) return std::nullopt;
    return image.pixelColor(x, y).toRgb();
}
