// Another application's open or save dialog, found and driven through its go-to-folder sheet, on
// the simulated desktop with the fake clock. What each process received is read from the event
// system; what the dialog shows, from the dialog.

#include "FileSearch/Places/FileDialogTarget.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFileDialogApplication.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Shared/Synthetic.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Navigation = FileDialogTarget::Navigation;
using Presentation = SimFileDialogApplication::Presentation;
using Kind = SimFileDialogApplication::Kind;

// A key as a process received it: code, the Command/Shift/Option/Control flags, and whether it
// carries the program's marker.
struct Received {
    std::uint16_t key;
    EventFlags flags;
    bool marked;
    bool operator==(const Received&) const = default;
};

class FileDialogTargetTest : public ::testing::Test {
protected:
    FileDialogTargetTest()
    {
        QDir root(folder.path());
        root.mkpath(QStringLiteral("start"));
        root.mkpath(QStringLiteral("Reports/2024"));
        dialogApp = sim->launch<SimFileDialogApplication>();
        editor = sim->launch<SimTextEditor>();
        sim->desktop().activate(dialogApp->pid());
    }

    QString path(const QString& relative) const { return QDir::cleanPath(folder.file(relative)); }
    QUrl folderURL(const QString& relative) const { return QUrl::fromLocalFile(path(relative) + QStringLiteral("/")); }

    void show(Presentation presentation = Presentation::sheet, bool service = false, Kind kind = Kind::open)
    {
        dialogApp->showDialog(kind, presentation, path(QStringLiteral("start")), service);
    }

    FileDialogTarget target()
    {
        auto found = FileDialogTarget::focused();
        EXPECT_TRUE(found);
        return found.value_or(FileDialogTarget{});
    }

    // Moves the fake clock in small steps, letting the event stream deliver between them, until
    // the navigation ends (or `limit` of fake time has passed).
    std::optional<Navigation> run(const FileDialogTarget& t, const QUrl& url, CancellationFlag cancel = {},
                                  const std::function<void()>& meanwhile = {})
    {
        std::optional<Navigation> result;
        t.navigate(
            url, [&](Navigation n) { result = n; }, cancel);
        const Duration end = sim->clock().uptime() + std::chrono::seconds(5);
        while (!result && sim->clock().uptime() < end) {
            EXPECT_TRUE(sim->events().settle());
            if (meanwhile) meanwhile();
            sim->clock().advance(0.005);
        }
        EXPECT_TRUE(sim->events().settle());
        sim->clock().advance(0.001);
        return result;
    }

    // The key-down events a process received.
    std::vector<Received> keys(int pid)
    {
        std::vector<Received> out;
        for (const Event& e : sim->events().received(pid))
            if (e.type() == EventType::keyDown)
                out.push_back({e.keyCode(), e.flags() & EventFlag::modifierKeys,
                               e.integerValueField(EventField::eventSourceUserData) == Synthetic::marker});
        return out;
    }

    static constexpr Received goTo{5, EventFlag::command | EventFlag::shift, true};
    static constexpr Received confirm{36, 0, true};

    TempFolder folder;
    SimHost::Scope sim;
    std::shared_ptr<SimFileDialogApplication> dialogApp;
    std::shared_ptr<SimTextEditor> editor;
};

TEST_F(FileDialogTargetTest, FindsTheDialogAsAWindowAsAListedSheetOrAsASheetChild)
{
    const Presentation presentations[] = {Presentation::window, Presentation::sheet, Presentation::childSheet};
    for (Presentation presentation : presentations) {
        for (Kind kind : {Kind::open, Kind::save}) {
            show(presentation, false, kind);
            const auto found = FileDialogTarget::focused();
            ASSERT_TRUE(found) << int(presentation) << int(kind);
            EXPECT_EQ(found->panel, *dialogApp->dialog());
            EXPECT_EQ(found->owner.pid, dialogApp->pid());
            EXPECT_EQ(found->application, AXUIElement(dialogApp->pid(), AXUIElement::applicationNode));
            EXPECT_TRUE(found->isActive());
            CancellationFlag cancelled;
            cancelled.cancel();
            EXPECT_FALSE(found->isActive(cancelled));
        }
    }
    // A sheet among the children is a dialog only with the sheet role.
    show(Presentation::childSheet);
    sim->simAccessibility().setAttribute(*dialogApp->dialog(), QStringLiteral("AXRole"), QStringLiteral("AXGroup"));
    EXPECT_FALSE(FileDialogTarget::focused());
    // Listed in "AXSheets", no role test is made.
    show(Presentation::sheet);
    sim->simAccessibility().setAttribute(*dialogApp->dialog(), QStringLiteral("AXRole"), QStringLiteral("AXGroup"));
    EXPECT_TRUE(FileDialogTarget::focused());
}

TEST_F(FileDialogTargetTest, NoTargetWithoutADialogWithTheProgramInFrontOrWithoutAccessibility)
{
    EXPECT_FALSE(FileDialogTarget::focused());  // the document window alone
    show();
    sim->desktop().activate(int(::getpid()));
    EXPECT_FALSE(FileDialogTarget::focused());
    sim->desktop().activate(dialogApp->pid());
    sim->simPermissions().setAccessibility(false);
    EXPECT_FALSE(FileDialogTarget::focused());
    sim->simPermissions().setAccessibility(true);
    ASSERT_TRUE(FileDialogTarget::focused());

    // An application that answers late is given 0.12 s, no more.
    dialogApp->setResponseDelay(std::chrono::seconds(1));
    const Duration before = sim->clock().uptime();
    EXPECT_FALSE(FileDialogTarget::focused());
    EXPECT_EQ(sim->clock().uptime() - before, seconds(0.12));
}

TEST_F(FileDialogTargetTest, ConfirmsOnlyOnceTheSheetSelectedTheExactFolderAndTheDialogShowsIt)
{
    for (Presentation presentation : {Presentation::window, Presentation::sheet, Presentation::childSheet}) {
        sim->events().clearReceived(dialogApp->pid());
        show(presentation);
        const FileDialogTarget t = target();
        EXPECT_EQ(run(t, folderURL(QStringLiteral("Reports/2024"))), Navigation::confirmed) << int(presentation);
        EXPECT_EQ(dialogApp->shownFolder(), path(QStringLiteral("Reports/2024")));
        EXPECT_FALSE(dialogApp->goToSheet());
        EXPECT_EQ(keys(dialogApp->pid()), (std::vector<Received>{goTo, confirm}));
        EXPECT_TRUE(keys(editor->pid()).empty());
    }
}

TEST_F(FileDialogTargetTest, APanelServiceReceivesTheKeysAndTheOwnerNothing)
{
    show(Presentation::sheet, true);
    const FileDialogTarget t = target();
    const auto service = dialogApp->panelServicePID();
    ASSERT_TRUE(service);
    EXPECT_EQ(t.panelService(), service);
    EXPECT_EQ(run(t, folderURL(QStringLiteral("Reports"))), Navigation::confirmed);
    EXPECT_EQ(keys(*service), (std::vector<Received>{goTo, confirm}));
    EXPECT_TRUE(keys(dialogApp->pid()).empty());
    EXPECT_EQ(dialogApp->shownFolder(), path(QStringLiteral("Reports")));
}

TEST_F(FileDialogTargetTest, FailsWithoutAFurtherKeyWhenTheFocusLeaves)
{
    struct Case {
        const char* what;
        std::function<void(SimFileDialogApplication::Behaviour&)> script;
        std::vector<Received> received;
        Duration atLeast;
    };
    const int editorPID = editor->pid();
    const Case cases[] = {
        {"another application takes the front after the pick",
         [&](auto& b) { b.frontOnGoTo = editorPID; },
         {goTo},
         Duration::zero()},
        {"the application quits", [](auto& b) { b.quitsOnGoTo = true; }, {}, Duration::zero()},
        {"no sheet within 2 s", [](auto& b) { b.sheetAppears = false; }, {goTo}, std::chrono::seconds(2)},
    };
    for (const Case& c : cases) {
        if (!sim->desktop().application(dialogApp->pid())) {
            dialogApp = sim->launch<SimFileDialogApplication>();
        }
        sim->desktop().activate(dialogApp->pid());
        SimFileDialogApplication::Behaviour behaviour;
        c.script(behaviour);
        dialogApp->setBehaviour(behaviour);
        show();
        const int pid = dialogApp->pid();
        const FileDialogTarget t = target();
        const Duration start = sim->clock().uptime();
        EXPECT_EQ(run(t, folderURL(QStringLiteral("Reports"))), Navigation::failed) << c.what;
        EXPECT_GE(sim->clock().uptime() - start, c.atLeast) << c.what;
        if (sim->desktop().application(pid)) {
            EXPECT_EQ(keys(pid), c.received) << c.what;
        }
        EXPECT_TRUE(keys(editorPID).empty()) << c.what;
        EXPECT_NE(dialogApp->shownFolder(), path(QStringLiteral("Reports"))) << c.what;
    }
}

TEST_F(FileDialogTargetTest, FocusMovingToAnotherWindowFailsAtOnce)
{
    SimFileDialogApplication::Behaviour behaviour;
    behaviour.sheetAppears = false;
    dialogApp->setBehaviour(behaviour);
    show(Presentation::window);
    const FileDialogTarget t = target();
    bool moved = false;
    const Duration start = sim->clock().uptime();
    EXPECT_EQ(run(t, folderURL(QStringLiteral("Reports")), {},
                  [&] {
                      if (moved || sim->clock().uptime() - start < std::chrono::milliseconds(100)) return;
                      sim->simAccessibility().focus(dialogApp->documentWindow());
                      moved = true;
                  }),
              Navigation::failed);
    EXPECT_LT(sim->clock().uptime() - start, std::chrono::milliseconds(200));
}

TEST_F(FileDialogTargetTest, AFolderTheSheetNeverSelectsIsEnteredAndLeftInTheField)
{
    SimFileDialogApplication::Behaviour behaviour;
    behaviour.rowsSelect = false;
    dialogApp->setBehaviour(behaviour);
    show();
    const Duration start = sim->clock().uptime();
    EXPECT_EQ(run(target(), folderURL(QStringLiteral("Reports/2024"))), Navigation::entered);
    EXPECT_GE(sim->clock().uptime() - start, std::chrono::seconds(2));
    ASSERT_TRUE(dialogApp->goToSheet());
    const auto value = sim->simAccessibility().attribute(*dialogApp->pathField(), QStringLiteral("AXValue"));
    EXPECT_EQ(value, AXAnyValue(path(QStringLiteral("Reports/2024"))));
    EXPECT_EQ(keys(dialogApp->pid()), (std::vector<Received>{goTo}));
    EXPECT_EQ(dialogApp->shownFolder(), path(QStringLiteral("start")));
}

TEST_F(FileDialogTargetTest, TypingIntoTheFieldMeanwhileFails)
{
    SimFileDialogApplication::Behaviour behaviour;
    behaviour.suggestionDelay = std::chrono::milliseconds(500);
    dialogApp->setBehaviour(behaviour);
    show();
    bool typed = false;
    EXPECT_EQ(run(target(), folderURL(QStringLiteral("Reports")), {},
                  [&] {
                      const auto field = dialogApp->pathField();
                      if (typed || !field) return;
                      const auto value = sim->simAccessibility().attribute(*field, QStringLiteral("AXValue"));
                      if (!value || value->string()->isEmpty()) return;
                      sim->events().press(0);  // "a"
                      sim->events().release(0);
                      typed = true;
                  }),
              Navigation::failed);
    EXPECT_TRUE(typed);
    EXPECT_EQ(keys(dialogApp->pid()), (std::vector<Received>{goTo, {0, 0, false}}));
}

TEST_F(FileDialogTargetTest, OnlyTheFirstTwentyRowsCount)
{
    QDir root(folder.path());
    for (int i = 1; i <= 25; ++i) root.mkpath(QStringLiteral("Reports/2024 copy %1").arg(i, 2, 10, QLatin1Char('0')));
    struct Case {
        int leadingRows;
        Navigation result;
    };
    for (const Case& c : {Case{19, Navigation::confirmed}, Case{20, Navigation::entered}}) {
        SimFileDialogApplication::Behaviour behaviour;
        behaviour.leadingRows = c.leadingRows;
        dialogApp->setBehaviour(behaviour);
        show();
        EXPECT_EQ(run(target(), folderURL(QStringLiteral("Reports/2024"))), c.result) << c.leadingRows;
    }
}

TEST_F(FileDialogTargetTest, ACancelledNavigationPostsNothingFurther)
{
    show();
    CancellationFlag cancel;
    EXPECT_EQ(run(target(), folderURL(QStringLiteral("Reports")), cancel,
                  [&] {
                      if (dialogApp->goToSheet()) cancel.cancel();
                  }),
              Navigation::failed);
    EXPECT_EQ(keys(dialogApp->pid()), (std::vector<Received>{goTo}));
    // Cancelled before it starts, or another application in front by then: no key at all.
    sim->events().clearReceived(dialogApp->pid());
    show();
    EXPECT_EQ(run(target(), folderURL(QStringLiteral("Reports")), cancel), Navigation::failed);
    const FileDialogTarget t = target();
    sim->desktop().activate(editor->pid());
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(run(t, folderURL(QStringLiteral("Reports"))), Navigation::failed);
    EXPECT_TRUE(keys(dialogApp->pid()).empty());
    EXPECT_TRUE(keys(editor->pid()).empty());
}

TEST(FileDialogTargetFolder, AnswersTheRealFolderForAPath)
{
    SimHost::Scope sim;  // packages are the file manager's answer
    TempFolder folder;
    QDir root(folder.path());
    root.mkpath(QStringLiteral("docs/inner"));
    root.mkpath(QStringLiteral("Tool.app/Contents"));
    root.mkpath(QStringLiteral("gone"));
    QFile file(folder.file(QStringLiteral("docs/a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("docs/inner")), folder.file(QStringLiteral("link"))));
    ASSERT_TRUE(root.rmdir(QStringLiteral("gone")));
    const QString base = QDir(folder.path()).canonicalPath();
    const auto url = [&](const char* relative) { return QUrl::fromLocalFile(folder.file(QString::fromUtf8(relative))); };
    const auto dir = [&](const char* relative) {
        return std::optional<QUrl>(
            QUrl::fromLocalFile(QDir::cleanPath(base + QLatin1Char('/') + QString::fromUtf8(relative)) + QLatin1Char('/')));
    };
    struct Case {
        const char* path;
        bool requiresDirectory;
        std::optional<QUrl> folder;
    };
    const Case cases[] = {
        {"docs/a.txt", false, dir("docs")}, {"docs/a.txt", true, std::nullopt}, {"docs", true, dir("docs")},
        {"docs/", false, dir("docs")},      {"Tool.app", false, dir("")},       {"Tool.app", true, std::nullopt},
        {"link", true, dir("docs/inner")},  {"link", false, dir("")},  // the link itself is no folder: its parent
        {"gone", false, std::nullopt},      {"gone", true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileDialogTarget::folder(url(c.path), c.requiresDirectory), c.folder)
            << c.path << (c.requiresDirectory ? " (folder required)" : "");
}

}  // namespace
