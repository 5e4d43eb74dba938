#pragma once

#include "App/TestRun.h"
#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Keyboard/KeyMapper.h"
#include "Platform/Event.h"
#include "Platform/SessionAbilities.h"
#include "Shared/Config/AppConfig.h"
#include "Shared/SettingsTab.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AXUIElement;
class ClipboardController;
class FrontAppTracker;
class PasteboardItem;
class QObject;
class QPlainTextEdit;
class QWidget;
class SelfTestEventMonitor;
struct SelfTestFileSearchRun;
class SelfTestTextView;
class WindowElement;
namespace ScreenGeometry {
struct Screen;
}

// The built-in acceptance test: one run per process, made by the application delegate and used on
// the main thread only. The run is one sequence of steps; every wait takes the step that follows
// it and resumes it on the main thread through the host's scheduler, so the program keeps handling
// its own events meanwhile. Once the object is gone no step of it runs any more.
class SelfTest : public TestRun {
public:
    using Next = std::function<void()>;
    using Answer = std::function<void(bool)>;
    using Step = std::function<void(Next)>;

    // The file search controller as the search groups see it.
    class FileSearch {
    public:
        enum class RowButton { reveal, copy, remove };
        virtual ~FileSearch() = default;
        // False for a build without the file search panel: its groups print their skip line.
        virtual bool isBuilt() const = 0;
        virtual bool panelLoaded() const = 0;
        // The panel (built on first use): on screen, key, and its window number.
        virtual bool panelVisible() = 0;
        virtual bool panelKey() = 0;
        virtual std::optional<std::int64_t> panelWindowNumber() = 0;
        // The model: query, the paths of the result rows in order, the selected row, and whether
        // the Finder's windows were refused.
        virtual QString query() = 0;
        virtual void setQuery(const QString& query) = 0;
        virtual std::vector<QString> results() = 0;
        virtual int selection() = 0;
        virtual bool finderAccessDenied() = 0;
        virtual void show(Point at) = 0;
        virtual void summon(Point at) = 0;
        virtual void hide() = 0;
        virtual QString currentQuery() = 0;
        virtual std::optional<QString> confirmingDelete() = 0;
        virtual Point rowCenter(int row) = 0;
        virtual std::optional<Point> buttonCenter(RowButton button, const QString& path) = 0;
        // The colour (0xRRGGBB) of the button's fill.
        virtual std::optional<std::uint32_t> buttonFill(RowButton button, const QString& path) = 0;

        // One result row as the search groups read it.
        struct Result {
            QString path;
            QString name;
            bool isDirectory = false;
        };
        virtual std::vector<Result> resultItems() { return {}; }
        // Whether the panel is key with its search field (a text input) holding the keyboard.
        virtual bool fieldFocused() { return false; }
        // The search field's text; empty without a field.
        virtual QString fieldText() { return {}; }
        // Types text into the focused search field in place of its selection, through the text
        // input path as an input method commits it; false without a focused field.
        virtual bool insertText(const QString&) { return false; }
        // Hands a key-down (a Mac key code, its characters, no modifiers) straight to the panel's
        // window, not through the event stream; false when the panel is not there.
        virtual bool sendKeyToPanel(std::uint16_t, const QString&) { return false; }
        // Where each file that the panel moved to the Trash went (original path, new path).
        [[nodiscard]] virtual Subscription observeTrash(std::function<void(const QString&, const QString&)>) { return {}; }
        // A search of the file-name index itself, not through the panel: the first `limit` results.
        virtual void searchIndex(const QString&, int, std::function<void(std::vector<Result>)> completion) { completion({}); }
    };

    // The window snapper as the window groups see it.
    class WindowSnapper {
    public:
        virtual ~WindowSnapper() = default;
        virtual bool isBuilt() const = 0;
        // Snap assist's panel: whether it exists and is on screen.
        virtual bool assistPanelVisible() const = 0;
        // Whether snap assist is still looking for the windows to offer (its panel comes after that).
        virtual bool assistScanning() const = 0;
        virtual bool ignoresNativeTiling() const = 0;
        virtual void setIgnoresNativeTiling(bool ignores) = 0;
        virtual std::optional<Rect> previewFrame() const = 0;
    };

    // What a run is made from.
    struct Setup {
        AppConfig config;
        KeyboardLayoutKind layout = KeyboardLayoutKind::windows;
        ClipboardController* clipboard = nullptr;
        std::shared_ptr<WindowSnapper> windowSnapper;
        std::shared_ptr<FileSearch> fileSearch;
        std::function<void(const std::function<void(AppConfig&)>& change)> updateConfig;
        std::function<void(std::optional<SettingsTab>)> openSettings;
        // Removes the run's throw-away history folder (checked by its maker).
        std::function<void()> removeHistoryFolder;
        // The process's arguments; the current ones when absent.
        std::optional<QStringList> arguments;
        // Where the input source is read; the process's tracker when absent.
        FrontAppTracker* environment = nullptr;
    };

    // A modifier of a synthetic key press, named by its role on a Windows keyboard.
    enum class Mod { ctrl, command, alt, win, shift };

    struct KeyLogEntry {
        std::uint16_t code = 0;
        EventFlags mods = 0;
        bool operator==(const KeyLogEntry&) const = default;
    };
    struct ScrollLogEntry {
        double dy = 0;
        bool precise = false;
        bool operator==(const ScrollLogEntry&) const = default;
    };

    explicit SelfTest(Setup setup);
    ~SelfTest() override;
    SelfTest(const SelfTest&) = delete;
    SelfTest& operator=(const SelfTest&) = delete;

    // --- Switches ---
    static const QStringList& switches();
    // True when the argument list holds one of the switches exactly; read at every call.
    static bool isRequested();
    static bool isRequested(const QStringList& arguments);

    // --- The run and its report ---
    // Runs the groups the switches ask for, restores what it saved, prints the summary and calls
    // `done` with the number of failures.
    void run(std::function<void(int failures)> done) override;
    void say(const QString& line);
    void check(const QString& name, bool ok, const QString& detail);
    void fail(const QString& name, const QString& detail);
    // A check that this desktop has no counterpart for: its skip line, counted apart from the
    // passed and failed ones, with the reason for the summary.
    void skipCheck(const QString& name, const QString& reason);
    bool skippedForTheDesktopsSuperKey(const QString& name);
    // Counts checks skipped with a group's own skip line, already said.
    void countSkipped(int checks, const QString& reason);
    void finish();
    int passed() const { return m_passed; }
    int failed() const { return m_failed; }
    int skipped() const { return m_skipped; }

    // --- A session that limits the program (Wayland) ---
    // The groups as the session decides about them.
    enum class Group {
        keys,  // keys and shortcuts posted through the session (text, clipboard panel, Alt+F4, …)
        mouse,  // pointer events posted through the session: the mouse's buttons, wheel, speed, hover
        finder,  // the Finder, Spotlight, System Settings and the file dialogs
        windows,  // window snapping
        ownWindows,  // the program's own windows only
    };
    // Why `group` runs only on the simulated desktop under `abilities`: empty where it runs on what
    // is real (always on a session that limits nothing).
    static QString simulatedReason(const SessionAbilities& abilities, Group group);
    // On such a session: the group's skip line "⏭ name：跳过，reason", counted once as skipped,
    // then `done`; answers false (and says nothing) where the group runs.
    bool skipIfSimulated(const QString& name, Group group, Next done);
    // What the session really does that a run can check: the clipboard panel opened by its command
    // takes the keyboard, a still of the screen comes back, the clipboard holds what the program put
    // there. What the session forbids is counted as skipped, with its reason.
    virtual void sessionTests(Next done);
    void sessionPanelCheck(Next done);
    void sessionCaptureCheck(Next done);
    void sessionClipboardCheck(Next done);
    // Says the check is skipped and why, counts it and calls `done`, where the session forbids it.
    bool skipIfSessionForbids(const QString& name, SessionAbilities::Ability ability, const Next& done);

    // --- The groups (each ends by calling `done`) ---
    virtual void compositionTest(Next done);
    virtual void terminalPasteTest(Next done);
    virtual void fileDialogTest(Next done);
    virtual void windowTests(Next done);
    // The drag snapping part of the window group, on the group's window and screen list.
    void dragTests(const WindowElement& window, const std::vector<ScreenGeometry::Screen>& screens, Next done);
    // Left-button drag events toward a point, each from where the pointer really is, at most `step`
    // points apart and 10 ms apart; ends on arrival (within half a point) or after `maxSteps` events.
    void drag(Point toward, double step, int maxSteps, Next then);
    virtual void systemSearchTest(Next done);
    virtual void corvelAvatarTest(Next done);
    virtual void fileSearchTest(Next done);
    virtual void textTests(Next done);
    virtual void clipboardPanelTest(Next done);
    virtual void mouseTests(Next done);
    virtual void pointerSpeedTest(Next done);
    virtual void altF4Test(Next done);
    virtual void winSpaceTest(Next done);
    virtual void altTabTest(Next done);
    virtual void winETest(Next done);
    virtual void finderTests(Next done);
    virtual void spotlightTest(Next done);
    virtual void settingsWindowTest(Next done);
    // The side buttons with settings changed for the test, clicked at a point; called by mouseTests.
    virtual void sideButtonSettingsTest(Point at, Next done);
    // Shows the item selected in the Finder; answers whether within 4 s the Finder is in front with
    // its file list focused.
    void revealInFinder(const QString& path, Answer then);

    // --- Waiting ---
    // Resumes `then` after `ms` milliseconds on the host's scheduler.
    void sleep(std::uint64_t ms, Next then);
    // Evaluates the condition at once, then every 50 ms, and once more at the deadline; answers
    // whether it was seen true.
    void waitUntil(double timeout, std::function<bool()> condition, Answer then);
    // Runs the steps one after the other, then `done`.
    void sequence(std::vector<Step> steps, Next done);
    // How long a step waits for what its input should have done before it checks anyway.
    static constexpr double settleSeconds = 8;
    // How long the file manager may take to show a file or folder it was asked to show.
    static constexpr double revealSeconds = 12;
    // Waits until the condition holds (at most settleSeconds), then `then` either way. The run is
    // on the real clock and a busy machine delays the events of a step, so a step that checks
    // what its input did goes on as soon as that is there, not after a fixed time.
    void settle(std::function<bool()> condition, Next then);

    // --- Synthetic input ---
    static std::uint16_t keyCode(Mod mod, KeyboardLayoutKind layout);
    static EventFlags flag(Mod mod, KeyboardLayoutKind layout);
    void press(std::uint16_t key, std::vector<Mod> mods, std::uint64_t settleMs, Next then);
    // With `pastTap` the event carries the program's own marker, so that the program's tap lets it
    // through unchanged, as a desktop whose taps hold only what is claimed lets the user's keys through.
    void postKey(std::uint16_t key, bool down, EventFlags flags, bool pastTap = false);
    void postMouse(EventType type, Point at, double dx, double dy);
    void postClick(Point at, std::optional<std::int64_t> clickState);
    void postOtherMouse(std::int64_t button, Point at);
    void postRightClick(Point at);
    // A line-unit scroll-wheel event at a point with flags.
    void postScroll(Point at, std::int32_t lines, EventFlags flags);
    // One tap of Control: held 40 ms, then 90 ms until `then`. A tap made at once by `then` of the
    // one before follows it by those 90 ms. The events carry these times whenever the waits between
    // them run, so that a busy machine that runs a wait late does not turn a tap into a long press
    // or a double tap into two single ones.
    void tapControl(Next then);
    // Two taps of Control posted together: the keyboard engine times a double Control by when the
    // keys moved, and a busy machine that runs this program's timers late must not stretch a press
    // or the pause between the taps past the engine's limits.
    void doubleTapControl(Next then);
    void setText(const QString& text, int caret, Next then);
    void expectKey(const QString& name, std::uint16_t code, EventFlags flags);

    // --- The test window, focus ---
    void setUpWindow();
    bool isFocused() const;
    void ensureFocus(Answer then);
    // Removes the event monitor (when installed) and orders the test window out.
    void putWindowAway();
    QWidget* window() const;
    QPlainTextEdit* textView() const;
    std::vector<KeyLogEntry>& keyLog() { return m_keyLog; }
    std::vector<std::int64_t>& buttonLog() { return m_buttonLog; }
    std::vector<ScrollLogEntry>& scrollLog() { return m_scrollLog; }

    // --- Probes ---
    // The identifier of the application that opens folders (the Finder; on a Linux desktop its file
    // manager), as the workspace names running applications.
    static QString finderBundleID();
    std::optional<AXUIElement> finderApplication() const;
    std::vector<AXUIElement> finderWindows() const;
    std::optional<QString> finderTitle() const;
    // Whether a file manager's window title names the folder: the folder's name alone (the
    // Finder, pcmanfm, Nautilus), or followed by the program's name ("gpt - Thunar").
    static bool titleNames(const std::optional<QString>& title, const QString& folder);
    std::vector<QString> finderWindowTitles() const;
    // Closes the file manager's windows whose titles satisfy `where`, except those it had when the
    // run began: the user's own windows stay, whatever they show by then (a folder the run opened
    // in a new tab of one of them, say).
    void closeFinderWindows(const std::function<bool(const QString&)>& where) const;
    // Whether the window server gives the keyboard to `window` now: a key posted now reaches it.
    bool holdsKeyboard(const QWidget& window) const;
    // Whether the window server has `window` at `at` (a window manager places and maps a window a
    // moment after it was shown).
    static bool windowServerHas(const QWindow* window, Point at);
    std::optional<Rect> frame(const AXUIElement& element) const;
    // The test window's centre in event coordinates.
    Point windowCenter() const;
    // The centre of a frame in the window system's coordinates, as event coordinates against the
    // first screen's maximum y (the frame's own when there is no screen).
    static Point windowCenter(const Rect& frame, std::optional<double> firstScreenMaxY);
    bool menuAbove(std::int64_t windowNumber) const;
    // Whether Spotlight's search window is on screen (owner "Spotlight" or "聚焦", above normal windows).
    bool spotlightVisible() const;
    static QString describe(EventFlags flags);

    // The search field of the clipboard panel when that panel is the key window.
    QWidget* clipboardEditor() const;
    bool clipboardPanelVisible() const;

    const AppConfig& config() const { return m_config; }
    const KeyMapper& mapper() const { return m_mapper; }
    const std::optional<QString>& ownBundleID() const { return m_ownBundleID; }

protected:
    // The skip line of a group that this build does not have.
    void skip(const QString& name, Next done);
    ClipboardController* clipboard() const { return m_clipboard; }
    FileSearch* fileSearch() const { return m_fileSearch.get(); }
    WindowSnapper* windowSnapper() const { return m_windowSnapper.get(); }
    void updateConfig(const std::function<void(AppConfig&)>& change);
    void openSettings(std::optional<SettingsTab> tab);

private:
    // The file search scenario: its steps, cleanup and drivers over the run's shared state.
    struct MenuRecordView {
        std::vector<QString> titles;
        int selected = -1;
        bool visible = false;
        bool onTop = false;
    };
    void fileSearchScenario(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchPathQuery(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchDownloads(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchClipboard(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchEnterKeys(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchRowActions(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchCopyPath(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchDeleteButton(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchCopyButton(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchReveal(const std::shared_ptr<SelfTestFileSearchRun>& run);
    void fileSearchCleanUp(const std::shared_ptr<SelfTestFileSearchRun>& run);
    int fileSearchRow(const std::shared_ptr<SelfTestFileSearchRun>& run, const QString& path);
    // The centre of the row of `path`, once the window server has the panel there (or at most
    // settleSeconds later): what is posted at it reaches the row.
    void fileSearchAtRow(const std::shared_ptr<SelfTestFileSearchRun>& run, const QString& path, std::function<void(Point)> then);
    void fileSearchSearch(const std::shared_ptr<SelfTestFileSearchRun>& run, std::vector<QString> expected, Answer then);
    void fileSearchRightClick(const std::shared_ptr<SelfTestFileSearchRun>& run, const QString& path, const QString& choose,
                              std::function<void(const MenuRecordView&)> then);
    void fileSearchHoverButton(const std::shared_ptr<SelfTestFileSearchRun>& run, FileSearch::RowButton button,
                               const QString& path, std::function<void(std::optional<Point>)> then);
    bool finderInFront() const;

    bool has(const char* name) const;
    // Ends the run: the summary, the line for tools, then `done`.
    void end();
    // "3 passed, 0 failed", with ", 2 skipped" when checks were skipped.
    QString toolSummary() const;
    // The pasteboard around a run.
    void savePasteboard();
    void restorePasteboard();
    void removeHistoryFolder();
    // Posts a change of the modifier flags stamped `at` (nanoseconds of the host's up-time; now when
    // none) and returns the event's stamp.
    std::uint64_t postFlags(std::uint16_t key, EventFlags flags, bool pastTap = false,
                            std::optional<std::uint64_t> at = std::nullopt);
    // While a tap's `then` runs: when the next tap begins.
    std::optional<std::uint64_t> m_nextTapAt;
    // The next check is one the desktop does not allow: it keeps the Super key alone for itself, or
    // holds the pressed combination as a shortcut of its own.
    bool m_superKeptByDesktop = false;
    bool m_shortcutKeptByDesktop = false;
    void focusAttempt();

    AppConfig m_config;
    ClipboardController* m_clipboard = nullptr;
    std::function<void(std::optional<SettingsTab>)> m_openSettings;
    std::function<void(const std::function<void(AppConfig&)>& change)> m_updateConfig;
    std::function<void()> m_removeHistoryFolder;
    std::shared_ptr<WindowSnapper> m_windowSnapper;
    std::shared_ptr<FileSearch> m_fileSearch;
    KeyMapper m_mapper;
    std::optional<EventSource> m_source;
    std::optional<QString> m_ownBundleID;
    QStringList m_arguments;

    std::unique_ptr<QWidget> m_window;
    QPointer<SelfTestTextView> m_textView;
    std::unique_ptr<SelfTestEventMonitor> m_monitor;

    std::vector<KeyLogEntry> m_keyLog;
    std::vector<std::int64_t> m_buttonLog;
    std::vector<ScrollLogEntry> m_scrollLog;
    int m_passed = 0;
    int m_failed = 0;
    // The file manager's windows when the run began (see closeFinderWindows).
    std::vector<AXUIElement> m_finderWindowsBefore;
    int m_skipped = 0;
    // The reasons of the skipped checks in the order first given, each with its count.
    std::vector<std::pair<QString, int>> m_skipReasons;

    std::optional<std::vector<PasteboardItem>> m_savedPasteboard;
    FrontAppTracker* m_environment = nullptr;
    // Puts back the side-button settings while the side-button test has them changed.
    std::function<void()> m_sideButtonRestore;
    std::function<void(int)> m_done;
    Lifetime m_lifetime;  // last: no step runs once the run is gone
};
