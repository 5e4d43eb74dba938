#pragma once

// Fakes of the parts the application delegate drives. Every fake writes into one ordered call
// log, so that tests can assert the order across all of them.

#include "App/DelegateServices.h"
#include "Platform/UserDefaults.h"

#include <QString>
#include <QStringList>

#include <memory>

struct CallLog {
    QStringList calls;
    void add(const QString& call) { calls << call; }
    // The position of the first call equal to `call`, or -1.
    qsizetype at(const QString& call) const { return calls.indexOf(call); }
    int count(const QString& call) const { return int(calls.count(call)); }
    bool has(const QString& call) const { return calls.contains(call); }
    // The calls that start with `prefix`, in order.
    QStringList starting(const QString& prefix) const
    {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(prefix)) out << c;
        return out;
    }
};

inline QString tabName(std::optional<SettingsTab> tab)
{
    if (!tab) return QStringLiteral("current");
    static const char* names[] = {"keyboard", "mouse",       "clipboard", "fileSearch", "window",
                                  "display",  "performance", "general",   "corvel"};
    return QString::fromLatin1(names[int(tab->value())]);
}

struct FakeSharing : DelegateServices::Sharing {
    explicit FakeSharing(CallLog& l) : log(l) { }
    CallLog& log;
    bool running = false;
    bool isAsleep = false;
    bool isRunning() const override { return running; }
    bool asleep() const override { return isAsleep; }
    void setAsleep(bool a) override
    {
        isAsleep = a;
        log.add(QStringLiteral("sync.asleep=%1").arg(a));
    }
    void handleWillSleep() override
    {
        isAsleep = true;
        log.add(QStringLiteral("sync.handleWillSleep"));
    }
    void startDiscovery() override { log.add(QStringLiteral("sync.discovery.start")); }
    void startMaintenanceLoop() override { log.add(QStringLiteral("sync.startMaintenanceLoop")); }
    void connectConfiguredPeers() override { log.add(QStringLiteral("sync.connectConfiguredPeers")); }
    void stop() override { log.add(QStringLiteral("sync.stop")); }
};

struct FakeEmbedding : DelegateServices::ClipboardEmbedding { };

struct FakeClipboard : DelegateServices::Clipboard {
    FakeClipboard(CallLog& l, std::optional<QString> dir) : log(l), sharing(l), directory(std::move(dir)) { }
    CallLog& log;
    FakeSharing sharing;
    std::optional<QString> directory;
    bool loaded = false, visible = false, toastLoaded = false, watching = true, saveSucceeds = true;
    std::shared_ptr<DelegateServices::ClipboardEmbedding> shownIn;
    std::function<void()> onSave;  // a probe run when the history is written

    DelegateServices::Sharing& sync() override { return sharing; }
    void applyConfig() override { log.add(QStringLiteral("clipboard.applyConfig")); }
    bool panelLoaded() const override { return loaded; }
    bool panelVisible() const override { return visible; }
    void show(std::shared_ptr<DelegateServices::ClipboardEmbedding> host, Point) override
    {
        shownIn = host;
        loaded = visible = true;
        log.add(host ? QStringLiteral("clipboard.show(in search)") : QStringLiteral("clipboard.show"));
    }
    void hide() override
    {
        visible = false;
        log.add(QStringLiteral("clipboard.hide"));
    }
    void close() override
    {
        visible = false;
        log.add(QStringLiteral("clipboard.close"));
    }
    void pastePlainTextNow() override { log.add(QStringLiteral("clipboard.pastePlainTextNow")); }
    bool fileToastLoaded() const override { return toastLoaded; }
    void hideFileToast() override { log.add(QStringLiteral("fileToast.hide")); }
    bool watcherRunning() const override { return watching; }
    void check(const std::optional<QString>& source) override
    {
        log.add(QStringLiteral("watcher.check(%1)").arg(source.value_or(QStringLiteral("none"))));
    }
    void scheduleQuickCheck() override { log.add(QStringLiteral("watcher.scheduleQuickCheck")); }
    void setSaveScheduled(bool s) override { log.add(QStringLiteral("store.saveScheduled=%1").arg(s)); }
    bool enqueueSave(bool sync) override
    {
        log.add(QStringLiteral("store.enqueueSave(sync=%1)").arg(sync));
        if (onSave) onSave();
        return saveSucceeds;
    }
};

struct FakeFileSearch : DelegateServices::FileSearch {
    explicit FakeFileSearch(CallLog& l) : log(l) { log.add(QStringLiteral("fileSearch.made")); }
    CallLog& log;
    bool loaded = false, visible = false;
    std::shared_ptr<FakeEmbedding> embedding = std::make_shared<FakeEmbedding>();
    void applyConfig() override { log.add(QStringLiteral("fileSearch.applyConfig")); }
    void show(Point) override { log.add(QStringLiteral("fileSearch.show")); }
    void summon(Point) override { log.add(QStringLiteral("fileSearch.summon")); }
    bool panelLoaded() const override { return loaded; }
    bool panelVisible() const override { return visible; }
    std::shared_ptr<DelegateServices::ClipboardEmbedding> clipboardHost() override { return embedding; }
};

struct FakeWindowSnapper : DelegateServices::WindowSnapping {
    explicit FakeWindowSnapper(CallLog& l) : log(l) { log.add(QStringLiteral("windowSnapper.made")); }
    CallLog& log;
    void applyConfig() override { log.add(QStringLiteral("windowSnapper.applyConfig")); }
    void handle(const WindowShortcut&) override { log.add(QStringLiteral("windowSnapper.handle")); }
};

struct FakeCapture : DelegateServices::Capture {
    FakeCapture(CallLog& l, DelegateServices::CaptureHooks h) : log(l), hooks(std::move(h))
    {
        log.add(QStringLiteral("capture.made"));
    }
    CallLog& log;
    DelegateServices::CaptureHooks hooks;
    bool running = false;
    void start(CaptureMode mode, bool fromMenu) override
    {
        log.add(QStringLiteral("capture.start(%1,fromMenu=%2)")
                    .arg(mode == CaptureMode::image ? QStringLiteral("image") : QStringLiteral("text"))
                    .arg(fromMenu));
    }
    void cancel() override { log.add(QStringLiteral("capture.cancel")); }
    bool scrolling() const override { return running; }
    void requestScrollingFinish() override { log.add(QStringLiteral("capture.scrolling.requestFinish")); }
};

struct FakeSettingsWindow : DelegateServices::SettingsWindow {
    explicit FakeSettingsWindow(CallLog& l) : log(l) { log.add(QStringLiteral("settings.made")); }
    CallLog& log;
    bool visible = false;
    std::optional<Point> lastPoint;
    void show(std::optional<SettingsTab> tab, Point at) override
    {
        lastPoint = at;
        log.add(QStringLiteral("settings.show(%1)").arg(tabName(tab)));
    }
    bool isVisible() const override { return visible; }
    void setVisible(bool v)
    {
        visible = v;
        if (onVisibilityChanged) onVisibilityChanged(v);
    }
};

struct FakeMenuTracker : DelegateServices::MenuTracker {
    explicit FakeMenuTracker(CallLog& l) : log(l) { log.add(QStringLiteral("activeMenus.made")); }
    CallLog& log;
    void releaseInputForCapture(double timeout, double defaultModeTimeout, std::function<void(bool)> done) override
    {
        log.add(QStringLiteral("activeMenus.release(%1,%2)").arg(timeout).arg(defaultModeTimeout));
        done(true);
    }
};

struct FakeStatusMenu : DelegateServices::StatusMenu {
    FakeStatusMenu(CallLog& l, DelegateServices::StatusMenuCallbacks c) : callbacks(std::move(c))
    {
        l.add(QStringLiteral("statusMenu.made"));
    }
    DelegateServices::StatusMenuCallbacks callbacks;
};

struct FakeUpdates : DelegateServices::Updates {
    explicit FakeUpdates(CallLog& l) : log(l) { }
    CallLog& log;
    bool windowVisible = false;
    void setAutomatic(bool a) override { log.add(QStringLiteral("updater.setAutomatic(%1)").arg(a)); }
    bool updateWindowVisible() const override { return windowVisible; }
    void showUpdateWindow(bool activate, Point) override { log.add(QStringLiteral("updateWindow.show(%1)").arg(activate)); }
    void startInstallReport() override { log.add(QStringLiteral("installReport.start")); }
};

struct FakePointer : DelegateServices::PointerControl {
    explicit FakePointer(CallLog& l) : log(l) { }
    CallLog& log;
    std::vector<MouseConfig> applied;
    std::optional<double> speed;
    void apply(const MouseConfig& c) override
    {
        applied.push_back(c);
        log.add(QStringLiteral("pointer.apply"));
    }
    void restore() override { log.add(QStringLiteral("pointer.restore")); }
    std::optional<double> systemSpeed() override { return speed; }
};

struct FakeCursor : DelegateServices::CursorControl {
    explicit FakeCursor(CallLog& l) : log(l) { }
    CallLog& log;
    bool denied = false;
    bool writeSucceeds = true;
    bool writeDenied() const override { return denied; }
    bool setSystemScale(double s) override
    {
        log.add(QStringLiteral("cursor.setSystemScale(%1)").arg(s));
        if (!writeSucceeds) denied = true;
        return writeSucceeds;
    }
    void set(double s, bool force) override { log.add(QStringLiteral("cursor.set(%1,force=%2)").arg(s).arg(force)); }
};

struct FakeSystemActions : DelegateServices::SystemActions {
    explicit FakeSystemActions(CallLog& l) : log(l) { }
    CallLog& log;
    void showDesktop() override { log.add(QStringLiteral("system.showDesktop")); }
    void lockScreen() override { log.add(QStringLiteral("system.lockScreen")); }
    void openSpotlight() override { log.add(QStringLiteral("system.openSpotlight")); }
    void switchInputSource() override { log.add(QStringLiteral("system.switchInputSource")); }
    void missionControl() override { log.add(QStringLiteral("system.missionControl")); }
};

struct FakeTestRun : TestRun {
    FakeTestRun(CallLog& l, QString n, int f) : log(l), name(std::move(n)), failures(f) { }
    CallLog& log;
    QString name;
    int failures;
    void run(std::function<void(int)> done) override
    {
        log.add(name + QStringLiteral(".run"));
        done(failures);
    }
};

// Every fake, made by the services the delegate is given; the pointers follow what was made.
struct DelegateFakes {
    CallLog log;
    FakeClipboard* clipboard = nullptr;
    FakeFileSearch* fileSearch = nullptr;
    FakeWindowSnapper* windowSnapper = nullptr;
    FakeCapture* capture = nullptr;
    FakeSettingsWindow* settings = nullptr;
    FakeStatusMenu* statusMenu = nullptr;
    std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>(log);
    std::shared_ptr<FakePointer> pointer = std::make_shared<FakePointer>(log);
    std::shared_ptr<FakeCursor> cursor = std::make_shared<FakeCursor>(log);
    std::optional<DelegateServices::SelfTestSetup> selfTestSetup;
    std::function<void()> guideOpenSettings;
    int testRunFailures = 0;

    DelegateServices services()
    {
        DelegateServices s;
        s.makeClipboard = [this](std::optional<QString> dir) {
            log.add(QStringLiteral("clipboard.made(%1)").arg(dir ? QStringLiteral("throw-away") : QStringLiteral("default")));
            auto c = std::make_unique<FakeClipboard>(log, dir);
            clipboard = c.get();
            return c;
        };
        s.makeFileSearch = [this] {
            auto f = std::make_unique<FakeFileSearch>(log);
            fileSearch = f.get();
            return f;
        };
        s.makeWindowSnapper = [this] {
            auto w = std::make_unique<FakeWindowSnapper>(log);
            windowSnapper = w.get();
            return w;
        };
        s.makeCapture = [this](DelegateServices::CaptureHooks hooks) {
            auto c = std::make_unique<FakeCapture>(log, std::move(hooks));
            capture = c.get();
            return c;
        };
        s.makeSettingsWindow = [this](AppState&, DelegateServices::Clipboard&) {
            auto w = std::make_unique<FakeSettingsWindow>(log);
            settings = w.get();
            return w;
        };
        s.makeActiveMenus = [this] { return std::make_unique<FakeMenuTracker>(log); };
        s.makeStatusMenu = [this](AppState&, DelegateServices::Clipboard&, DelegateServices::MenuTracker&,
                                  DelegateServices::StatusMenuCallbacks callbacks) {
            auto m = std::make_unique<FakeStatusMenu>(log, std::move(callbacks));
            statusMenu = m.get();
            return m;
        };
        s.makeSelfTest = [this](DelegateServices::SelfTestSetup setup) {
            log.add(QStringLiteral("selfTest.made"));
            selfTestSetup = std::move(setup);
            return std::make_unique<FakeTestRun>(log, QStringLiteral("selfTest"), testRunFailures);
        };
        s.makeGuideTest = [this](std::function<void()> openSettings, AppState&) {
            log.add(QStringLiteral("guideTest.made"));
            guideOpenSettings = std::move(openSettings);
            return std::make_unique<FakeTestRun>(log, QStringLiteral("guideTest"), testRunFailures);
        };
        s.updates = updates;
        s.pointer = pointer;
        s.cursor = cursor;
        s.systemActions = std::make_shared<FakeSystemActions>(log);
        s.restoreCapsLockLeftovers = [this](UserDefaults&) { log.add(QStringLiteral("capsLock.restore")); };
        s.cleanDragCache = [this] { log.add(QStringLiteral("cleanDragCache")); };
        s.stopPerformanceMonitor = [this] { log.add(QStringLiteral("performance.stop")); };
        s.prepareFileIndexForQuit = [this] { log.add(QStringLiteral("fileIndex.prepareForQuit")); };
        s.prepareContentIndexForQuit = [this] { log.add(QStringLiteral("contentIndex.prepareForQuit")); };
        s.terminateAllHelpers = [this] { log.add(QStringLiteral("extractor.terminateAllHelpers")); };
        return s;
    }
};
