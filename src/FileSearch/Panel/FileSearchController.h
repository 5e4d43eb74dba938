#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Clipboard/Controller/ClipboardController.h"
#include "FileSearch/Panel/CompactSearchPresentation.h"
#include "FileSearch/Panel/FileAction.h"
#include "FileSearch/Panel/FileRowButton.h"
#include "FileSearch/Panel/FileSearchWindowPosition.h"
#include "FileSearch/Places/FileDialogTarget.h"
#include "FileSearch/Query/FileSearchRangeKind.h"
#include "FileSearch/Query/FileSearchResult.h"

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QUrl>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConfigStore;
class ContentIndexing;
class FileIndexing;
class FileSearchModel;
class FileSearchPanel;
class OpenHistory;
class QKeyEvent;
class QObject;
class QWidget;
class UserDefaults;
struct ListedDisplay;

// Owner of the file search for the whole run: applies the file search configuration to the name
// and content indexes, makes the panel's model and floating panel on first use, shows the panel on
// the screen under the pointer and hides it, remembers where the user left it, and lets the
// clipboard panel type into the search field. Geometry is in the window system's coordinates
// (origin at the bottom-left corner of the primary display, y upwards). Main thread only.
class FileSearchController {
public:
    // What the controller works with; the running program gives the shared indexes and its own
    // user defaults.
    struct Environment {
        std::shared_ptr<FileIndexing> index;
        std::shared_ptr<ContentIndexing> contentIndex;
        // The program's user defaults; none: nothing is read or written (a self-test does that).
        UserDefaults* defaults = nullptr;
        bool selfTest = false;
        // Makes the panel's root view over the model; its size follows the panel.
        std::function<QWidget*(FileSearchModel&, FileIndexing&, ContentIndexing&)> makeView;
    };

    static inline const QString windowPositionKey = QStringLiteral("fileSearch.windowPosition");
    static inline const QString expandedGeometryKey = QStringLiteral("fileSearch.expandedGeometry");
    static constexpr double compactWidth = 640;
    static Rect fallbackArea() { return {0, 0, 1440, 900}; }
    static constexpr Duration fadeInterval = std::chrono::milliseconds(16);

    FileSearchController(ConfigStore& configStore, Environment environment);
    ~FileSearchController();
    FileSearchController(const FileSearchController&) = delete;
    FileSearchController& operator=(const FileSearchController&) = delete;

    // MARK: Called from outside

    // The file search command: shows the panel, or moves a visible one to the pointer's screen.
    void summon(Point at);
    void show(Point at);
    void hide();
    void applyConfig();
    // Where the clipboard panel opens inside the search panel, and what its pick does.
    ClipboardController::Host clipboardHost();

    // MARK: State

    FileSearchModel& model();
    FileSearchPanel& panel();
    bool modelLoaded() const { return m_modelLoaded; }
    bool panelLoaded() const { return m_panelLoaded; }
    bool panelVisible() const;
    bool hostingClipboard() const { return m_hostingClipboard; }
    bool showingModal() const { return m_showingModal; }
    OpenHistory& history() { return *m_history; }
    const std::optional<FileSearchWindowPosition>& windowPosition() const { return m_windowPosition; }
    const std::optional<FileSearchExpandedGeometry>& expandedGeometry() const { return m_expandedGeometry; }
    bool fadeRunning() const { return m_fileTypesFade.has_value(); }
    const std::optional<FileDialogTarget>& dialog() const { return m_dialog; }

    // MARK: Geometry

    double preferredHeight();
    std::optional<ListedDisplay> screenForCompactWindow(Point at);
    FileSearchWindowPosition compactPosition(const std::optional<ListedDisplay>& screen);
    Rect searchFrame(const FileSearchWindowPosition& compact, const std::optional<ListedDisplay>& screen);
    void resizeToContent();
    void updateCompactPresentation(const FileSearchWindowPosition& at, const std::optional<ListedDisplay>& screen);
    void rememberGeometry(FileSearchPanel& panel, bool resized);
    void saveGeometry(const QByteArray& json, const QString& key);
    void resize();

    // MARK: Filters

    void saveFilters();
    void editBounds(FileSearchRangeKind kind);
    // An alert with one button "好" over the panel; the panel takes the keyboard back afterwards.
    void showSearchAlert(const QString& message);

    // MARK: Clipboard

    // Types a picked text into the search: newlines become spaces, spaces and tabs at the ends go.
    void insert(const std::optional<QString>& text);
    // The text insert() types for a pick; empty when nothing is to be typed.
    static QString insertedText(const std::optional<QString>& text);

    // MARK: Hooks of the built-in self-test (top-left global coordinates)

    QString currentQuery();
    Point rowCenter(int row);
    Point buttonCenter(FileRowButton button, const QString& path);
    std::optional<QString> confirmingDelete();
    std::optional<QColor> buttonFill(FileRowButton button, const QString& path);
    // Waits for the folder lookups already handed to their queues (a dialog's folder, a file
    // manager window's folder); their answers are then queued on the main thread. A driver of the
    // fake clock calls it before moving time, as that time would otherwise run out while a lookup
    // waits for its thread.
    void finishLookups();
    // Told on the main thread of every file the panel moved to the Trash: where it was and where
    // the Trash put it.
    [[nodiscard]] Subscription addTrashObserver(std::function<void(const QString& from, const QString& to)> observer)
    {
        return m_trashObservers.add(std::move(observer));
    }

    // MARK: Reached from the model's callbacks; the panel's file, folder and menu operations

    void perform(const FileAction& action, const FileSearchResult& result);
    void showResultMenu();
    void chooseFolder();
    void goToDialogFolder(const QString& folder, bool requiresDirectory);
    void readFinderWindow(std::uint32_t windowNumber, bool onSelection);
    // Moves one file to the Trash; on success the row goes and the index reads its folder again.
    void trash(const QUrl& url);
    // The panel's key handling, ahead of the search field: whether it took the key.
    bool handleKey(const QKeyEvent& event);

private:
    struct Fade {
        CancellationFlag cancelled;
        Duration start{};
        double startOpacity = 0;
        double endOpacity = 0;
        double duration = 0;
    };

    void makeModel();
    void makePanel();
    bool selfTest() const { return m_environment.selfTest; }
    bool reducesMotion() const;
    void cancelFade();
    void publish(const CompactSearchPresentation& presentation);
    CompactSearchPresentation currentPresentation();
    void runFadeTick(const std::shared_ptr<FileSearchController*>& self);
    void refront();
    double firstScreenHeight() const;
    void scheduleResize();
    void installKeyMonitor();

    ConfigStore& m_configStore;
    Environment m_environment;
    std::unique_ptr<OpenHistory> m_history;
    std::shared_ptr<FileIndexing> m_index;
    std::shared_ptr<ContentIndexing> m_contentIndex;
    std::unique_ptr<FileSearchModel> m_model;
    std::unique_ptr<FileSearchPanel> m_panel;
    bool m_modelLoaded = false;
    bool m_panelLoaded = false;
    std::vector<Subscription> m_subscriptions;
    bool m_keyMonitor = false;
    bool m_hostingClipboard = false;
    bool m_showingModal = false;
    std::optional<FileSearchWindowPosition> m_windowPosition;
    std::optional<FileSearchExpandedGeometry> m_expandedGeometry;
    std::optional<Fade> m_fileTypesFade;
    std::optional<FileDialogTarget> m_dialog;
    std::optional<CancellationFlag> m_dialogNavigation;
    std::optional<CancellationFlag> m_finderLookup;
    // Where the lookups that may block run: a dialog's folder, a file manager window's folder.
    std::unique_ptr<SerialQueue> m_dialogLookups;
    std::unique_ptr<SerialQueue> m_finderLookups;
    // The application-wide filter that gives the panel's keys to handleKey() first.
    std::unique_ptr<QObject> m_keyFilter;
    // The left mouse-up being handled in the panel, in the content view's coordinates.
    std::optional<QPoint> m_mouseUp;
    bool m_resizeQueued = false;

    ObserverList<QString, QString> m_trashObservers;
    // What callbacks and delayed work hold: the controller while it lives.
    std::shared_ptr<FileSearchController*> m_self;
};
