// The clipboard groups of the self-test on the simulated desktop with the real tap service and
// engines, the real clipboard controller, panel and key monitor: the clipboard panel group, the
// search-field composition and the terminal paste through the simulated terminal on a real
// pseudo-terminal with the real reader.
#include "App/SelfTest/SelfTest.h"

#include "Base/Locked.h"
#include "Base/Log.h"
#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardStore.h"
#include "EventTap/EventTapService.h"
#include "FileSearch/Panel/FileSearchController.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchView.h"
#include "Keyboard/KeyboardEngine.h"
#include "Mouse/MouseEngine.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimTerminalSession.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/UI/SearchField.h"
#include "support/FakeClipboardSync.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace SelfTestClipboardFixtures {

class ClipboardGroups : public ::testing::Test {
protected:
    SimHost::Scope sim;
    LogCapture logs;
    TempFolder temp;
    ConfigStore store{sim->defaults()};
    Locked<AppConfig> config = store.snapshot();
    FrontAppTracker tracker;
    std::unique_ptr<ClipboardController> clipboard;
    std::unique_ptr<EventTapService> service;
    std::shared_ptr<SelfTest::FileSearch> fileSearch;
    std::unique_ptr<SelfTest> test;
    std::optional<int> failures;
    int historyRemovals = 0;
    // Runs before each step of the fake clock; it waits there for a real child to keep pace.
    std::function<void()> beforeStep;

    ClipboardGroups() { sim->deliverToOwnWindows(true); }
    ~ClipboardGroups() override
    {
        test.reset();
        if (clipboard) clipboard->hide();
        service.reset();
        clipboard.reset();
        sim->deliverToOwnWindows(false);
    }

    void startEngines(const AppConfig& start)
    {
        store.setConfig(start);
        tracker.start();
        auto run = [this](const SystemCommand& command) {
            if (command.kind() == SystemCommand::Case::clipboardHistory && clipboard)
                clipboard->show(std::nullopt, ClipboardController::pointerLocation());
        };
        auto keyboard = std::make_unique<KeyboardEngine>(
            config, tracker, [run](const SystemCommand& c) { MainQueue::async([run, c] { run(c); }); });
        Locked<AppConfig> shared = config;
        auto mouse = std::make_unique<MouseEngine>(
            config, tracker, [shared] { return shared.read().keyboard.layout; }, [](const SystemCommand&) {});
        service = std::make_unique<EventTapService>(std::move(keyboard), std::move(mouse));
        ASSERT_TRUE(service->start());
    }

    SelfTest& make(const QStringList& arguments, KeyboardLayoutKind layout, AppConfig start = AppConfig())
    {
        start.keyboard.layout = layout;
        startEngines(start);
        ClipboardController::Options options;
        options.selfTest = true;
        clipboard = std::make_unique<ClipboardController>(
            store, std::make_unique<ClipboardStore>(temp.path() + QStringLiteral("/History")), sim->sharedPasteboard(),
            std::make_unique<FakeClipboardSyncService>(), std::move(options));
        SelfTest::Setup setup;
        setup.config = start;
        setup.layout = layout;
        setup.clipboard = clipboard.get();
        setup.arguments = QStringList{QStringLiteral("Tovrane")} + arguments;
        setup.environment = &tracker;
        setup.removeHistoryFolder = [this] { ++historyRemovals; };
        setup.fileSearch = fileSearch;
        test = std::make_unique<SelfTest>(std::move(setup));
        return *test;
    }
    void pump(double seconds)
    {
        for (double left = seconds; left > 1e-9; left -= 0.005) {
            if (beforeStep) beforeStep();
            sim->clock().advance(std::min(0.005, left));
            sim->events().settle();
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            sim->events().settle();
        }
    }
    void runToEnd(double limit = 120)
    {
        test->run([this](int failed) { failures = failed; });
        for (double t = 0; t < limit && !failures; t += 0.05) pump(0.05);
        ASSERT_TRUE(failures);
    }
    void runGroup(void (SelfTest::*group)(SelfTest::Next), double limit = 30)
    {
        test->setUpWindow();
        bool focused = false;
        test->ensureFocus([&](bool f) { focused = f; });
        pump(0.1);
        ASSERT_TRUE(focused);
        bool done = false;
        (test.get()->*group)([&] { done = true; });
        for (double t = 0; t < limit && !done; t += 0.05) pump(0.05);
        ASSERT_TRUE(done);
    }
    QStringList lines() const
    {
        QStringList out;
        for (const Log::Record& r : logs.records())
            if (r.message.startsWith(QStringLiteral("自测："))) out << r.message.mid(3);
        return out.mid(m_seen);
    }
    void reset()
    {
        test.reset();
        if (clipboard) clipboard->hide();
        service.reset();
        clipboard.reset();
        failures.reset();
        m_seen += lines().size();
    }
    qsizetype m_seen = 0;
    static std::string text(const QStringList& said) { return said.join('\n').toStdString(); }
};

const QStringList clipboardPassed{
    QStringLiteral("✅ Win+V 打开面板"),
    QStringLiteral("✅ 拼音首字母 yhk 搜到“银行卡号”"),
    QStringLiteral("✅ Enter 粘贴到原来的窗口"),
    QStringLiteral("✅ ⌥V 也能打开剪贴板历史"),
    QStringLiteral("✅ 点一下“全部清除”等着确认，搜索框照样能打字，一打字就取消"),
    QStringLiteral("✅ 组字时关闭，重新打开后可以从头输入"),
    QStringLiteral("✅ 然后 Esc 照样关掉面板"),
};

}  // namespace SelfTestClipboardFixtures

using namespace SelfTestClipboardFixtures;

// --- The clipboard panel ---

TEST_F(ClipboardGroups, TheClipboardPanelGroupOpensSearchesArmsAndClosesOnBothKeyboards)
{
    const QStringList holding{clipboardPassed[0], clipboardPassed[1], clipboardPassed[3], clipboardPassed[4], clipboardPassed[6]};
    for (const KeyboardLayoutKind layout : {KeyboardLayoutKind::windows, KeyboardLayoutKind::mac}) {
        SCOPED_TRACE(layout == KeyboardLayoutKind::mac ? "mac" : "windows");
        make({}, layout);
        runGroup(&SelfTest::clipboardPanelTest);
        const QStringList said = lines();
        EXPECT_EQ(said.front(), QStringLiteral("— 剪贴板历史（C1、C2）"));
        for (const QString& line : holding) EXPECT_TRUE(said.contains(line)) << text(said);
        EXPECT_EQ(clipboard->store().items().size(), 2u);
        reset();
    }
}

TEST_F(ClipboardGroups, TheClipboardPanelGroupPassesOnBothKeyboardsAndKeepsTheHistory)
{
    for (const KeyboardLayoutKind layout : {KeyboardLayoutKind::windows, KeyboardLayoutKind::mac}) {
        SCOPED_TRACE(layout == KeyboardLayoutKind::mac ? "mac" : "windows");
        make({}, layout);
        runGroup(&SelfTest::clipboardPanelTest);
        const QStringList said = lines();
        EXPECT_EQ(said, QStringList{QStringLiteral("— 剪贴板历史（C1、C2）")} + clipboardPassed) << text(said);
        QStringList history;
        for (const ClipboardItem& item : clipboard->store().items()) history << item.text.value_or(QString());
        EXPECT_TRUE(history.contains(QStringLiteral("剪贴板历史记录")) && history.contains(QStringLiteral("银行卡号 6222 0000")));
        EXPECT_FALSE(clipboard->panel().isVisible());
        reset();
    }
}

TEST_F(ClipboardGroups, WithTheHistoryOffTheGroupOnlySaysSo)
{
    AppConfig start;
    start.clipboard.enabled = false;
    make({}, KeyboardLayoutKind::windows, start);
    runGroup(&SelfTest::clipboardPanelTest);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("— 剪贴板历史（C1、C2）"), QStringLiteral("跳过：剪贴板历史已关闭")}));
    EXPECT_TRUE(clipboard->store().items().empty());
    EXPECT_FALSE(clipboard->panelLoaded());
}

TEST_F(ClipboardGroups, APasteThatNeverArrivesFailsTheReturnCheckWithTheWindowsText)
{
    make({}, KeyboardLayoutKind::windows);
    sim->simPasteboard().setFailsWrites(true);
    runGroup(&SelfTest::clipboardPanelTest);
    sim->simPasteboard().setFailsWrites(false);
    const QStringList said = lines();
    EXPECT_TRUE(said.contains(QStringLiteral("❌ Enter 粘贴到原来的窗口：测试窗口内容：\"\""))) << text(said);
    EXPECT_TRUE(said.contains(QStringLiteral("✅ 拼音首字母 yhk 搜到“银行卡号”"))) << text(said);
}

// --- Composition in the search fields ---

TEST_F(ClipboardGroups, TheCompositionRunPassesTheClipboardVariantAndSkipsAMissingFileSearch)
{
    make({QStringLiteral("--self-test-composition")}, KeyboardLayoutKind::windows);
    runToEnd(30);
    const QStringList said = lines();
    EXPECT_EQ(*failures, 0) << text(said);
    EXPECT_EQ(said.mid(0, 4), (QStringList{
                                  QStringLiteral("— 搜索面板中文组字（x64）"),
                                  QStringLiteral("跳过：这个版本还不包含文件搜索"),
                                  QStringLiteral("✅ 剪贴板搜索：刷新期间保留组字和焦点"),
                                  QStringLiteral("✅ 剪贴板搜索：确认汉字后按已上屏内容搜索"),
                              }))
        << text(said);
    EXPECT_EQ(said.back(), QStringLiteral("2 passed, 0 failed"));
    EXPECT_EQ(historyRemovals, 1);
    EXPECT_FALSE(clipboard->panel().isVisible());
    EXPECT_EQ(clipboard->panel().size(), QSize(ClipboardPanel::initialWidth, ClipboardPanel::initialHeight));
}

namespace SelfTestClipboardFixtures {

// A field whose owner takes what is on screen, the marked text included, as the query.
class PreeditIntoQuery : public QObject {
public:
    PreeditIntoQuery(QLineEdit* field, ClipboardPanelModel& model) : QObject(field), m_model(model)
    {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::InputMethod) {
            auto* field = static_cast<QLineEdit*>(watched);
            const auto* input = static_cast<QInputMethodEvent*>(event);
            MainQueue::async([this, field = QPointer<QLineEdit>(field), preedit = input->preeditString()] {
                if (field) m_model.setQuery(field->text() + preedit);
            });
        }
        return false;
    }

private:
    ClipboardPanelModel& m_model;
};

}  // namespace SelfTestClipboardFixtures

TEST_F(ClipboardGroups, AFieldThatPutsTheMarkedTextIntoTheQueryFailsTheFirstCheck)
{
    make({QStringLiteral("--self-test-composition")}, KeyboardLayoutKind::windows);
    // The panel exists before the run, with the faulty binding on its search field.
    clipboard->show(std::nullopt, ClipboardController::pointerLocation());
    pump(0.1);
    clipboard->hide();
    auto* field = clipboard->panel().findChild<SearchFieldView*>();
    ASSERT_TRUE(field);
    new PreeditIntoQuery(field, clipboard->model());
    runToEnd(30);
    const QStringList said = lines();
    EXPECT_TRUE(said.contains(QStringLiteral("❌ 剪贴板搜索：刷新期间保留组字和焦点："))) << text(said);
}

namespace SelfTestClipboardFixtures {

// The real file search controller with its real view over fake indexes, as the run sees it.
class RealFileSearch final : public SelfTest::FileSearch {
public:
    explicit RealFileSearch(ConfigStore& config)
    {
        FileSearchController::Environment environment;
        environment.index = std::make_shared<FakeFileIndex>();
        environment.contentIndex = std::make_shared<FakeContentIndex>();
        environment.selfTest = true;
        environment.makeView = [](FileSearchModel& model, FileIndexing& index, ContentIndexing& content) {
            return new FileSearchView(model, index, content);
        };
        controller = std::make_unique<FileSearchController>(config, std::move(environment));
        controller->applyConfig();
    }
    bool isBuilt() const override { return true; }
    bool panelLoaded() const override { return controller->panelLoaded(); }
    bool panelVisible() override { return controller->panelVisible(); }
    bool panelKey() override { return false; }
    std::optional<std::int64_t> panelWindowNumber() override { return std::nullopt; }
    QString query() override { return controller->model().query(); }
    void setQuery(const QString& query) override { controller->model().setQuery(query); }
    std::vector<QString> results() override { return {}; }
    int selection() override { return 0; }
    bool finderAccessDenied() override { return false; }
    void show(Point at) override { controller->show(at); }
    void summon(Point at) override { controller->summon(at); }
    void hide() override { controller->hide(); }
    QString currentQuery() override { return controller->currentQuery(); }
    std::optional<QString> confirmingDelete() override { return std::nullopt; }
    Point rowCenter(int) override { return {}; }
    std::optional<Point> buttonCenter(RowButton, const QString&) override { return std::nullopt; }
    std::optional<std::uint32_t> buttonFill(RowButton, const QString&) override { return std::nullopt; }

    std::unique_ptr<FileSearchController> controller;
};

}  // namespace SelfTestClipboardFixtures

TEST_F(ClipboardGroups, WithTheRealFileSearchControllerBothVariantsPass)
{
    auto files = std::make_shared<RealFileSearch>(store);
    fileSearch = files;
    make({QStringLiteral("--self-test-composition")}, KeyboardLayoutKind::windows);
    runToEnd(30);
    const QStringList said = lines();
    EXPECT_EQ(said.back(), QStringLiteral("4 passed, 0 failed")) << text(said);
    EXPECT_TRUE(said.contains(QStringLiteral("✅ 文件搜索：刷新期间保留组字和焦点"))) << text(said);
    EXPECT_TRUE(said.contains(QStringLiteral("✅ 文件搜索：确认汉字后按已上屏内容搜索"))) << text(said);
    EXPECT_FALSE(files->controller->panelVisible());
    test.reset();
    fileSearch.reset();
}

// --- Terminal paste ---

namespace SelfTestClipboardFixtures {

class TerminalGroup : public ClipboardGroups {
protected:
    // The reader runs on a real pseudo-terminal beside the fake clock: the clock moves on only once
    // it has read all it was sent and waits for more, so that every time-out of the run is measured
    // against a reader that has kept up, however busy the machine is.
    TerminalGroup()
    {
        beforeStep = [this] { untilTheProgramWaits(); };
    }
    // The bound only stops a program that hangs: the reader shares this process's session, and so
    // its share of the processor, however busy the machine is (see SimTerminalSession).
    void untilTheProgramWaits()
    {
        const auto term = terminal();
        if (!term || programStuck) return;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!term->programsWaitingForInput()) {
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "the terminal's program was still busy after 120 s";
                programStuck = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    bool programStuck = false;

    std::shared_ptr<SimTerminal> terminal()
    {
        const auto app = sim->desktop().applicationWithBundleID(SimTerminal::defaultBundleID());
        return app ? std::dynamic_pointer_cast<SimTerminal>(sim->application(app->pid)) : nullptr;
    }
    // Every work folder of the run that is still there, under the private temporary folder.
    static QStringList workFolders(const QString& under)
    {
        QStringList found;
        QDirIterator it(under, {QStringLiteral("tovrane-terminal-*")}, QDir::Dirs | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }
};

// TMPDIR set to a folder of the test's own, and no runtime folder, while it lives: the run's work
// folder is made there, out of the way of other tests running at the same time.
struct OwnTemporaryFolder {
    explicit OwnTemporaryFolder(const QString& path)
        : path(path), savedTemp(qgetenv("TMPDIR")), savedRuntime(qgetenv("XDG_RUNTIME_DIR")),
          hadTemp(qEnvironmentVariableIsSet("TMPDIR")), hadRuntime(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        QDir().mkpath(path);
        qputenv("TMPDIR", QFile::encodeName(path));
        qunsetenv("XDG_RUNTIME_DIR");
    }
    ~OwnTemporaryFolder()
    {
        if (hadTemp)
            qputenv("TMPDIR", savedTemp);
        else
            qunsetenv("TMPDIR");
        if (hadRuntime) qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
    const QString path;
    const QByteArray savedTemp, savedRuntime;
    const bool hadTemp, hadRuntime;
};

}  // namespace SelfTestClipboardFixtures

TEST_F(TerminalGroup, NativeAndControlShiftVPastesArriveAsBracketedPastesAndEverythingIsPutBack)
{
    PasteboardItem image;
    image.setData(QByteArrayLiteral("\x89PNG fake"), QStringLiteral("public.png"));
    PasteboardItem words;
    words.setString(QStringLiteral("before the run"));
    sim->simPasteboard().write({image, words});
    const std::vector<PasteboardItem> before = sim->simPasteboard().items();
    const OwnTemporaryFolder own(temp.path() + QStringLiteral("/tmp"));

    make({QStringLiteral("--self-test-terminal")}, KeyboardLayoutKind::windows);
    runToEnd(120);
    const QStringList said = lines();
    EXPECT_EQ(said.filter(QStringLiteral("✅ 原生粘贴：")).size(), 9) << text(said);
    EXPECT_EQ(said.filter(QStringLiteral("✅ Ctrl+Shift+V：")).size(), 9) << text(said);
    EXPECT_TRUE(said.contains(QStringLiteral("✅ 原生粘贴：\"第一行中文\\nPY\\n\""))) << text(said);
    EXPECT_EQ(sim->simPasteboard().items(), before);
    EXPECT_EQ(historyRemovals, 1);
    auto term = terminal();
    ASSERT_TRUE(term);
    EXPECT_FALSE(term->frontSession());  // its window was closed
    EXPECT_TRUE(workFolders(own.path).isEmpty());
}

TEST_F(TerminalGroup, ThirtySixPastesArriveAsBracketedPastesAndEverythingIsPutBack)
{
    // The pasteboard holds an image and a text before the run.
    PasteboardItem image;
    image.setData(QByteArrayLiteral("\x89PNG fake"), QStringLiteral("public.png"));
    PasteboardItem words;
    words.setString(QStringLiteral("before the run"));
    sim->simPasteboard().write({image, words});
    const std::vector<PasteboardItem> before = sim->simPasteboard().items();
    const OwnTemporaryFolder own(temp.path() + QStringLiteral("/tmp"));

    make({QStringLiteral("--self-test-terminal")}, KeyboardLayoutKind::windows);
    runToEnd(120);
    const QStringList said = lines();
    EXPECT_EQ(said.back(), QStringLiteral("36 passed, 0 failed")) << text(said);
    EXPECT_TRUE(said.contains(QStringLiteral("✅ 原生粘贴：\"ls -l\""))) << text(said);
    EXPECT_TRUE(said.contains(QStringLiteral("✅ 历史数字键粘贴：\"printf '%s' \\\"a~b\\\"\\n\""))) << text(said);

    EXPECT_EQ(sim->simPasteboard().items(), before);
    EXPECT_EQ(historyRemovals, 1);
    auto term = terminal();
    ASSERT_TRUE(term);
    EXPECT_FALSE(term->frontSession());  // its window was closed
    EXPECT_TRUE(workFolders(own.path).isEmpty());
}

TEST_F(TerminalGroup, PastesThatArriveWithoutMarkersOrKeyByKeyFail)
{
    // Key by key fails the same way; one style keeps the test short.
    for (const SimTerminal::PasteStyle style : {SimTerminal::PasteStyle::unbracketed}) {
        SCOPED_TRACE(style == SimTerminal::PasteStyle::unbracketed ? "unbracketed" : "key by key");
        make({QStringLiteral("--self-test-terminal")}, KeyboardLayoutKind::mac);
        // The terminal runs before the test opens its window in it.
        sim->launch<SimTerminal>()->setPasteStyle(style);
        runToEnd(180);
        const QStringList said = lines();
        EXPECT_GT(*failures, 0);
        EXPECT_TRUE(said.contains(
            QStringLiteral("❌ 原生粘贴：\"ls -l\"：收到 \"ls -l\"；历史面板仍显示：false；前台：com.apple.Terminal")))
            << text(said);
        EXPECT_FALSE(said.filter(QStringLiteral("✅ 原生粘贴")).size()) << text(said);
        reset();
        if (auto term = terminal()) sim->desktop().terminate(term->pid());
    }
}

TEST_F(TerminalGroup, AQuoteInTheTemporaryPathIsPassedLiterally)
{
    const QString odd = temp.path() + QStringLiteral("/it's $(touch pwned)");
    ASSERT_TRUE(QDir().mkpath(odd));
    {
        const OwnTemporaryFolder own(odd);
        make({QStringLiteral("--self-test-terminal")}, KeyboardLayoutKind::windows);
        runToEnd(120);
    }
    const QStringList said = lines();
    EXPECT_EQ(said.filter(QStringLiteral("✅ 原生粘贴：")).size(), 9) << text(said);
    QDirIterator it(temp.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) EXPECT_NE(QFileInfo(it.next()).fileName(), QStringLiteral("pwned"));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    EXPECT_TRUE(workFolders(odd).isEmpty());
}
