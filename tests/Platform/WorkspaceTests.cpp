#include "Base/SerialQueue.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/SystemEvents.h"
#include "Platform/Workspace.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <tuple>

using Change = Workspace::ActivationChange;

TEST(SimWorkspace, FollowsTheDesktopsFrontApplication)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    const auto notes = sim->desktop().launch(QStringLiteral("com.example.Notes"), QStringLiteral("Notes"));
    sim->desktop().launch(QStringLiteral("com.example.Notes"), QStringLiteral("Notes 2"));
    EXPECT_EQ(workspace.runningApplications(QStringLiteral("com.example.Notes")).size(), 2u);
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, QStringLiteral(TOVRANE_BUNDLE_ID));

    // (change, the application named, the front application the workspace answers meanwhile)
    using Seen = std::tuple<Change, std::optional<QString>, std::optional<QString>>;
    std::vector<Seen> seen;
    Subscription observing = workspace.addActivationObserver([&](Change change, const auto& app) {
        seen.emplace_back(change, app ? app->localizedName : std::nullopt, workspace.frontmostApplication()->localizedName);
    });
    sim->desktop().activate(notes.pid);
    EXPECT_EQ(workspace.frontmostApplication()->pid, notes.pid);
    sim->desktop().terminate(notes.pid);
    const QString own = QStringLiteral("Tovrane"), name = QStringLiteral("Notes");
    const std::vector<Seen> expected{{Change::willActivate, name, own},
                                     {Change::didActivate, name, name},
                                     {Change::willActivate, own, name},
                                     {Change::didActivate, own, own}};
    EXPECT_EQ(seen, expected);

    observing.cancel();
    sim->desktop().activate(sim->desktop().applications().back().pid);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(SimWorkspace, ActivatingARunningApplicationBringsItToTheFront)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    const auto notes = sim->desktop().launch(QStringLiteral("com.example.Notes"), QStringLiteral("Notes"));
    int heard = 0;
    Subscription observing = workspace.addActivationObserver(
        [&](Change change, const auto& app) { heard += change == Change::didActivate && app && app->pid == notes.pid; });
    EXPECT_TRUE(workspace.activate(notes.pid));
    EXPECT_EQ(workspace.frontmostApplication()->pid, notes.pid);
    EXPECT_EQ(heard, 1);
    sim->desktop().terminate(notes.pid);
    EXPECT_FALSE(workspace.activate(notes.pid));
    EXPECT_NE(workspace.frontmostApplication()->pid, notes.pid);
}

TEST(SimWorkspace, ChangesMadeOffTheMainThreadAreDeliveredOnIt)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    int calls = 0;
    bool onMain = false;
    const auto counting = workspace.addInputSourceObserver([&] {
        ++calls;
        onMain = MainQueue::isCurrent();
    });
    std::thread([&] { sim->simWorkspace().setInputSourceID(QStringLiteral("com.apple.inputmethod.SCIM.ITABC")); }).join();
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(workspace.currentInputSourceID(), QStringLiteral("com.apple.inputmethod.SCIM.ITABC"));

    // An activation made on another thread reaches the workspace and its observers on this one.
    const auto mail = sim->desktop().launch(QStringLiteral("com.apple.mail"), QStringLiteral("Mail"));
    std::vector<Change> activations;
    const auto activating = workspace.addActivationObserver([&](Change change, const auto&) { activations.push_back(change); });
    std::thread([&] { sim->desktop().activate(mail.pid); }).join();
    EXPECT_TRUE(activations.empty());
    EXPECT_TRUE(workspace.frontmostApplication()->bundleIdentifier == QStringLiteral(TOVRANE_BUNDLE_ID));
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, (std::vector<Change>{Change::willActivate, Change::didActivate}));
    EXPECT_EQ(workspace.frontmostApplication()->pid, mail.pid);

    // An observer removed before the queued delivery is not called.
    Subscription removed = workspace.addInputSourceObserver([&] { calls += 100; });
    std::thread([&] { sim->simWorkspace().setInputSourceID(std::nullopt); }).join();
    removed.cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
}

TEST(SimWorkspace, OpeningIsRecordedAndFailsAsScripted)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    const QUrl address(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard"));
    EXPECT_TRUE(workspace.open(address));
    sim->simWorkspace().setOpenSucceeds(false);
    EXPECT_FALSE(workspace.open(address));
    EXPECT_FALSE(workspace.open(QUrl()));
    EXPECT_EQ(sim->simWorkspace().openedURLs(), (QList<QUrl>{address, address}));
}

TEST(SimWorkspace, DocumentsOpenInTheSimulatedApplicationsOfTheirType)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    SimWorkspace& script = sim->simWorkspace();
    TempFolder temp;
    auto file = [&](const char* name) {
        QFile f(temp.file(QString::fromUtf8(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(f.fileName());
    };
    const QUrl notes = file("notes.txt"), page = file("page.html"), picture = file("picture.png"), blob = file("blob.zzq");
    const QString textEdit = QStringLiteral("com.apple.TextEdit"), chrome = QStringLiteral("com.google.Chrome");

    // The default for text is the text editor, which starts with the document and comes forward.
    EXPECT_TRUE(workspace.open(notes));
    EXPECT_EQ(script.openedDocuments(textEdit), QList<QUrl>{notes});
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, textEdit);
    const auto editor = sim->desktop().applicationWithBundleID(textEdit);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(std::dynamic_pointer_cast<SimTextEditor>(sim->application(editor->pid)));

    // "Open with": the applications for a web page, its default first among equals.
    const auto html = workspace.defaultApplication(page);
    ASSERT_TRUE(html);
    EXPECT_EQ(workspace.displayName(html->toLocalFile(), QLocale()), QStringLiteral("Google Chrome"));
    QStringList names;
    for (const QUrl& app : workspace.applications(page)) names << workspace.displayName(app.toLocalFile(), QLocale());
    names.sort();
    EXPECT_EQ(names, (QStringList{"Google Chrome", "TextEdit"}));  // HTML is text too
    EXPECT_TRUE(workspace.open(notes, *html));
    EXPECT_EQ(script.openedDocuments(chrome), QList<QUrl>{notes});
    const auto browser = std::dynamic_pointer_cast<SimBrowser>(
        sim->application(sim->desktop().applicationWithBundleID(chrome)->pid));
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->page(), notes.toString());
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, chrome);
    EXPECT_EQ(workspace.defaultApplication(picture), QUrl::fromLocalFile(QStringLiteral("/System/Applications/Preview.app")));
    EXPECT_EQ(workspace.defaultApplication(QUrl::fromLocalFile(temp.path())),
              QUrl::fromLocalFile(QStringLiteral("/System/Library/CoreServices/Finder.app")));

    // Failures: no application for the type, an application that refuses, a file that vanished.
    EXPECT_FALSE(workspace.defaultApplication(blob));
    EXPECT_TRUE(workspace.applications(blob).empty());
    EXPECT_FALSE(workspace.open(blob));
    script.setRefusesToOpen(textEdit, true);
    EXPECT_FALSE(workspace.open(notes));
    script.setRefusesToOpen(textEdit, false);
    QFile::remove(notes.toLocalFile());
    EXPECT_FALSE(workspace.open(notes));
    EXPECT_EQ(script.openedDocuments(textEdit), QList<QUrl>{notes});

    // Icons by type, from any thread, and types by extension.
    EXPECT_EQ(workspace.contentType(QStringLiteral("PDF")), QStringLiteral("com.adobe.pdf"));
    EXPECT_EQ(workspace.contentType(QStringLiteral("zzq")), std::nullopt);
    QIcon fromWorker;
    std::thread([&] { fromWorker = workspace.icon(picture.toLocalFile()); }).join();
    EXPECT_EQ(fromWorker.name(), QStringLiteral("public.png"));
    EXPECT_NE(workspace.iconForContentType(workspace.folderContentType()).name(),
              workspace.iconForContentType(workspace.dataContentType()).name());
}

TEST(SimWorkspace, SystemSettingsAndUtilitiesAreSimulatedApplications)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    EXPECT_TRUE(workspace.open(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.BluetoothSettings"))));
    ASSERT_TRUE(sim->systemSettings());
    EXPECT_EQ(sim->systemSettings()->panes(), QStringList{QStringLiteral("com.apple.BluetoothSettings")});
    EXPECT_TRUE(workspace.open(QUrl::fromLocalFile(QStringLiteral("/System/Applications/System Settings.app"))));
    EXPECT_EQ(sim->systemSettings()->panes().size(), 1);
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, SimSystemSettings::defaultBundleID());

    const QUrl monitor = QUrl::fromLocalFile(QStringLiteral("/System/Applications/Utilities/Activity Monitor.app"));
    EXPECT_TRUE(workspace.open(monitor));
    const auto launched = sim->desktop().applicationWithBundleID(QStringLiteral("com.apple.ActivityMonitor"));
    ASSERT_TRUE(launched);
    EXPECT_EQ(workspace.frontmostApplication()->pid, launched->pid);
    EXPECT_EQ(sim->simWindows().windows(launched->pid).size(), 1u);
    // A second open brings the same one forward.
    EXPECT_TRUE(workspace.open(QUrl::fromLocalFile(QStringLiteral("/System/Applications/Utilities/Terminal.app"))));
    EXPECT_TRUE(workspace.open(monitor));
    EXPECT_EQ(workspace.runningApplications(QStringLiteral("com.apple.ActivityMonitor")).size(), 1u);
    EXPECT_EQ(workspace.frontmostApplication()->pid, launched->pid);
    // A utility that is not installed does not open.
    sim->simWorkspace().removeDocumentApplication(QStringLiteral("com.apple.DiskUtility"));
    EXPECT_FALSE(workspace.open(QUrl::fromLocalFile(QStringLiteral("/System/Applications/Utilities/Disk Utility.app"))));
}

TEST(SimWorkspace, RecyclingMovesIntoTheFindersTrashAndCompletesOffTheMainThread)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    TempFolder temp;
    QDir().mkpath(temp.file(QStringLiteral("Trash")));
    QDir().mkpath(temp.file(QStringLiteral("docs")));
    for (const char* name : {"docs/a.txt", "docs/b.txt", "docs/locked.txt", "Trash/a.txt"}) {
        QFile f(temp.file(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto finder = sim->launch<SimFinder>();
    finder->setTrash(temp.file(QStringLiteral("Trash")));
    const Workspace::RecycleError locked{Workspace::RecycleError::Code::locked, QStringLiteral("文件已锁定")};
    sim->simWorkspace().setRecycleFailure(temp.file(QStringLiteral("docs/locked.txt")), locked);

    std::promise<std::pair<std::vector<Workspace::Recycled>, bool>> done;
    auto result = done.get_future();
    const QList<QUrl> urls{QUrl::fromLocalFile(temp.file(QStringLiteral("docs/a.txt"))),
                           QUrl::fromLocalFile(temp.file(QStringLiteral("docs/locked.txt"))),
                           QUrl::fromLocalFile(temp.file(QStringLiteral("docs/gone.txt")))};
    workspace.recycle(urls, [&](const std::vector<Workspace::Recycled>& r) { done.set_value({r, !MainQueue::isCurrent()}); });
    // Nothing moves before the scripted delay has passed.
    sim->clock().advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(QFileInfo::exists(temp.file(QStringLiteral("docs/a.txt"))));
    sim->clock().advance(std::chrono::seconds(1));
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [recycled, offMain] = result.get();
    EXPECT_TRUE(offMain);
    ASSERT_EQ(recycled.size(), 3u);
    // The Trash already held an "a.txt": the new one gets a name of its own.
    EXPECT_EQ(recycled[0].newURL, QUrl::fromLocalFile(temp.file(QStringLiteral("Trash/a 2.txt"))));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("docs/a.txt"))));
    EXPECT_EQ(recycled[1].error, locked);
    EXPECT_TRUE(QFileInfo::exists(temp.file(QStringLiteral("docs/locked.txt"))));
    ASSERT_TRUE(recycled[2].error);
    EXPECT_EQ(recycled[2].error->code, Workspace::RecycleError::Code::notFound);
}

TEST(SimSystemEvents, PostsToObserversAndReportsLowPowerChangesOnce)
{
    SimHost::Scope sim;
    SystemEvents& events = Host::current().systemEvents();
    std::vector<SystemEvent> seen;
    const auto observing = events.addObserver([&](SystemEvent e) { seen.push_back(e); });
    sim->simSystemEvents().post(SystemEvent::screenIsLocked);
    sim->simSystemEvents().setLowPowerMode(true);
    sim->simSystemEvents().setLowPowerMode(true);
    EXPECT_TRUE(events.lowPowerMode());
    EXPECT_EQ(seen, (std::vector<SystemEvent>{SystemEvent::screenIsLocked, SystemEvent::powerStateDidChange}));
}
