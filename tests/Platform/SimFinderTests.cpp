#include "Platform/Host.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFileSystemEvents.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Base/Locked.h"
#include "Base/SerialQueue.h"
#include "Platform/FileSystemEvents.h"
#include "Platform/Sim/SimWorld.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// The simulated file manager observed as a user would: keys on the simulated keyboard, results on
// disk, on the pasteboard and through accessibility.
namespace SimFinderTestsFixtures {

namespace FinderKeys {
constexpr std::uint16_t command = 55, option = 58, control = 59;
constexpr std::uint16_t c = 8, v = 9, x = 7, z = 6, q = 12, b = 11;
constexpr std::uint16_t returnKey = 36, escape = 53, deleteKey = 51, down = 125, up = 126;
}  // namespace FinderKeys

class FinderScenario : public ::testing::Test {
public:
    FinderScenario()
    {
        QDir root(folder.path());
        root.mkpath(QStringLiteral("src/dir"));
        root.mkpath(QStringLiteral("dst"));
        write(QStringLiteral("src/a.txt"), "alpha");
        write(QStringLiteral("src/b.txt"), "beta");
        write(QStringLiteral("src/dir/inner.txt"), "inner");
        write(QStringLiteral("dst/a.txt"), "older");
        finder = sim->launch<SimFinder>();
        sim->desktop().activate(finder->pid());
        finder->show(path("src"));
    }

    QString path(const char* relative) const { return folder.file(QString::fromUtf8(relative)); }
    void write(const QString& relative, const QByteArray& content)
    {
        QFile file(folder.file(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray read(const char* relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    QStringList entries(const QString& at) const
    {
        return QDir(at).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    void chord(std::initializer_list<std::uint16_t> modifiers, std::uint16_t key)
    {
        for (auto m : modifiers) sim->events().press(m);
        sim->events().press(key);
        sim->events().release(key);
        for (auto m : modifiers) sim->events().release(m);
        ASSERT_TRUE(sim->events().settle());
    }
    // The role and value of the focused element, as accessibility gives them.
    std::pair<QString, QString> focused()
    {
        Accessibility& ax = Host::current().accessibility();
        AXAnyValue element, role, value;
        ax.copyAttributeValue(ax.systemWide(), QStringLiteral("AXFocusedUIElement"), element);
        if (!element.element()) return {};
        ax.copyAttributeValue(*element.element(), QStringLiteral("AXRole"), role);
        ax.copyAttributeValue(*element.element(), QStringLiteral("AXValue"), value);
        return {role.string() ? *role.string() : QString(), value.string() ? *value.string() : QString()};
    }
    QString title()
    {
        AXAnyValue value;
        Host::current().accessibility().copyAttributeValue(finder->window(), QStringLiteral("AXTitle"), value);
        return value.string() ? *value.string() : QString();
    }
    std::vector<QString> pasteboardFiles()
    {
        std::vector<QString> files;
        for (const QUrl& url : sim->world().pasteboard->fileURLs()) files.push_back(url.toLocalFile());
        return files;
    }

    TempFolder folder;
    SimHost::Scope sim;
    std::shared_ptr<SimFinder> finder;
};

}  // namespace SimFinderTestsFixtures

using namespace SimFinderTestsFixtures;
using namespace SimFinderTestsFixtures::FinderKeys;

TEST_F(FinderScenario, CopyLandsAfterItsDelayAndPasteCopiesOrMovesWithoutOverwriting)
{
    Pasteboard& pasteboard = *sim->world().pasteboard;
    const std::int64_t start = pasteboard.changeCount();
    EXPECT_EQ(focused().first, QStringLiteral("AXList"));
    EXPECT_EQ(title(), QStringLiteral("src"));

    // Nothing selected: ⌘C writes nothing.
    chord({command}, c);
    sim->clock().advance(1.0);
    EXPECT_EQ(pasteboard.changeCount(), start);

    finder->select({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    chord({command}, c);
    sim->clock().advance(0.049);
    EXPECT_EQ(pasteboard.changeCount(), start);
    sim->clock().advance(0.001);
    EXPECT_EQ(pasteboardFiles(), (std::vector<QString>{path("src/a.txt"), path("src/b.txt")}));

    // ⌘V in a folder that already has an a.txt: copies, the clash numbered, nothing overwritten.
    finder->show(path("dst"));
    chord({command}, v);
    EXPECT_EQ(entries(path("dst")), (QStringList{"a 2.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(read("dst/a.txt"), "older");
    EXPECT_EQ(read("dst/a 2.txt"), "alpha");
    EXPECT_EQ(entries(path("src")), (QStringList{"a.txt", "b.txt", "dir"}));

    // ⌘⌥V moves them; ⌘⌥V again finds nothing left to move.
    chord({command, option}, v);
    EXPECT_EQ(entries(path("dst")), (QStringList{"a 2.txt", "a 3.txt", "a.txt", "b 2.txt", "b.txt"}));
    EXPECT_EQ(entries(path("src")), QStringList{"dir"});
    chord({command, option}, v);
    EXPECT_EQ(entries(path("dst")).size(), 5);

    // A folder is copied whole.
    finder->show(path("src"));
    finder->select({QStringLiteral("dir")});
    chord({command}, c);
    sim->clock().advance(0.05);
    finder->show(path("dst"));
    chord({command}, v);
    EXPECT_EQ(read("dst/dir/inner.txt"), "inner");
}

TEST_F(FinderScenario, OpensGoesUpTrashesAndRenames)
{
    finder->select({QStringLiteral("dir")});
    chord({command}, down);
    EXPECT_EQ(title(), QStringLiteral("dir"));
    chord({command}, up);
    EXPECT_EQ(title(), QStringLiteral("src"));
    // Going up selects the folder left: ⌘⌫ trashes it.
    TempFolder trash;
    finder->setTrash(trash.path());
    chord({command}, deleteKey);
    EXPECT_EQ(entries(path("src")), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(entries(trash.path()), QStringList{"dir"});

    // Return renames: the field holds the name with the part before the extension selected.
    finder->select({QStringLiteral("a.txt")});
    chord({}, returnKey);
    EXPECT_EQ(focused(), (std::pair<QString, QString>{"AXTextField", "a.txt"}));
    chord({}, q);
    EXPECT_EQ(focused().second, QStringLiteral("q.txt"));
    chord({}, returnKey);
    EXPECT_EQ(entries(path("src")), (QStringList{"b.txt", "q.txt"}));
    EXPECT_EQ(focused().first, QStringLiteral("AXList"));

    // A taken name is refused and the field stays; Esc cancels.
    chord({}, returnKey);
    chord({}, b);
    chord({}, returnKey);
    EXPECT_EQ(focused(), (std::pair<QString, QString>{"AXTextField", "b.txt"}));
    chord({}, escape);
    EXPECT_EQ(focused().first, QStringLiteral("AXList"));
    EXPECT_EQ(entries(path("src")), (QStringList{"b.txt", "q.txt"}));

    // Keys without an entry do nothing.
    const std::int64_t count = sim->world().pasteboard->changeCount();
    chord({control}, x);
    chord({command}, z);
    chord({control}, v);
    sim->clock().advance(1.0);
    EXPECT_EQ(entries(path("src")), (QStringList{"b.txt", "q.txt"}));
    EXPECT_EQ(sim->world().pasteboard->changeCount(), count);
}

TEST_F(FinderScenario, TrashingAndRenamingPostTheEventsOfTheSystem)
{
    SerialQueue queue(QStringLiteral("test.finder.events"));
    Locked<FileSystemEvents::Batch> seen;
    FileSystemEvents::StreamOptions options;
    options.paths = {folder.path()};
    options.fileEvents = true;
    auto stream = sim->simFileSystemEvents().createStream(options, queue, [&](const FileSystemEvents::Batch& b) {
        seen.withLock([&](FileSystemEvents::Batch& all) { all.insert(all.end(), b.begin(), b.end()); });
    });
    ASSERT_TRUE(stream->start());
    finder->select({QStringLiteral("a.txt")});
    chord({}, returnKey);
    chord({}, q);
    chord({}, returnKey);
    TempFolder trash;
    finder->setTrash(trash.path());
    finder->select({QStringLiteral("dir")});
    chord({command}, deleteKey);
    stream->flushSync();
    queue.sync([] {});
    using E = FileSystemEvents;
    const auto events = seen.read();
    std::vector<std::pair<QString, std::uint32_t>> got;
    for (const auto& e : events) got.emplace_back(e.path, e.flags);
    const std::vector<std::pair<QString, std::uint32_t>> expected{
        {path("src/a.txt"), E::itemIsFile | E::itemRenamed},
        {path("src/q.txt"), E::itemIsFile | E::itemRenamed},
        {path("src/dir"), E::itemIsDir | E::itemRenamed},
    };
    EXPECT_EQ(got, expected);  // the trash lies outside the watched folder
}

TEST_F(FinderScenario, DescribesItsBrowserWindowAndItsFileViewThroughAccessibility)
{
    Accessibility& ax = Host::current().accessibility();
    const auto read = [&](const AXUIElement& e, const char* attribute) {
        AXAnyValue v;
        ax.copyAttributeValue(e, QString::fromLatin1(attribute), v);
        return v;
    };
    const auto children = [&](const AXUIElement& e) {
        std::vector<AXUIElement> out;
        const AXAnyValue v = read(e, "AXChildren");
        if (v.array())
            for (const auto& m : *v.array())
                if (m.element()) out.push_back(*m.element());
        return out;
    };
    const AXUIElement app(finder->pid(), AXUIElement::applicationNode);
    EXPECT_EQ(read(finder->window(), "AXIdentifier"), AXAnyValue("FinderWindow"));
    EXPECT_EQ(read(finder->window(), "AXDocument"), AXAnyValue(QUrl::fromLocalFile(path("src") + "/").toString()));
    EXPECT_EQ(read(app, "AXMainWindow"), AXAnyValue(finder->window()));
    std::uint32_t number = 0;
    EXPECT_EQ(ax.windowNumber(finder->window(), number), AXError::success);
    EXPECT_EQ(number, finder->windowNumber());

    // Each style lists the items at its own depth, folders with a trailing separator.
    using Style = SimFinder::ViewStyle;
    struct Case {
        Style style;
        const char* identifier;  // empty: none
        const char* role;
        int depth;
    };
    const Case cases[] = {{Style::icon, "IconView", "AXList", 1},
                          {Style::list, "ListView", "AXOutline", 2},
                          {Style::gallery, "GalleryView", "AXScrollArea", 2},
                          {Style::bare, "", "AXList", 1}};
    for (const Case& c : cases) {
        finder->setViewStyle(c.style);
        const AXUIElement view = finder->fileList();
        EXPECT_EQ(read(app, "AXFocusedUIElement"), AXAnyValue(view));
        EXPECT_EQ(read(view, "AXRole"), AXAnyValue(c.role));
        EXPECT_EQ(read(view, "AXIdentifier"), *c.identifier ? AXAnyValue(c.identifier) : AXAnyValue());
        AXUIElement item = view;
        for (int d = 0; d < c.depth; ++d) item = children(item).front();
        EXPECT_EQ(read(item, "AXURL"), AXAnyValue(QUrl::fromLocalFile(path("src/a.txt")))) << c.identifier;
    }
    finder->setViewStyle(Style::icon);
    EXPECT_EQ(read(children(finder->fileList()).back(), "AXURL"), AXAnyValue(QUrl::fromLocalFile(path("src/dir") + "/")));

    // The info window takes the focus; the browser stays the main window.
    finder->showInfoWindow();
    EXPECT_EQ(read(app, "AXFocusedWindow"), AXAnyValue(finder->infoWindow()));
    EXPECT_EQ(read(app, "AXMainWindow"), AXAnyValue(finder->window()));
    EXPECT_NE(read(finder->infoWindow(), "AXIdentifier"), AXAnyValue("FinderWindow"));
    finder->closeInfoWindow();
    EXPECT_EQ(read(app, "AXFocusedUIElement"), AXAnyValue(finder->fileList()));
    finder->setDocumentShown(false);
    EXPECT_TRUE(read(finder->window(), "AXDocument").isNone());
}

TEST_F(FinderScenario, EachOpenedFolderHasItsOwnWindowListedFrontToBackAndClosedByItsButton)
{
    Accessibility& ax = Host::current().accessibility();
    Workspace& workspace = Host::current().workspace();
    const AXUIElement app(finder->pid(), AXUIElement::applicationNode);
    const auto read = [&](const AXUIElement& e, const char* attribute) {
        AXAnyValue v;
        ax.copyAttributeValue(e, QString::fromLatin1(attribute), v);
        return v;
    };
    const auto titleOf = [&](const AXAnyValue& window) {
        if (!window.element()) return QStringLiteral("(none)");
        const AXAnyValue t = read(*window.element(), "AXTitle");
        return t.string() ? *t.string() : QStringLiteral("?");
    };
    // The application's windows front to back, and the focused one, by title.
    const auto windowTitles = [&] {
        QStringList titles;
        const AXAnyValue list = read(app, "AXWindows");
        if (list.array())
            for (const AXAnyValue& w : *list.array()) titles << titleOf(w);
        return titles;
    };
    const auto focusedTitle = [&] { return titleOf(read(app, "AXFocusedWindow")); };
    // The Finder's windows as the window server lists them.
    const auto listed = [&] {
        int count = 0;
        for (const auto& w : sim->host().windowServer().onScreenWindows()) count += w.ownerPID == finder->pid() ? 1 : 0;
        return count;
    };
    const auto front = [&] {
        const auto app = workspace.frontmostApplication();
        return app ? app->bundleIdentifier : QString();
    };

    ASSERT_EQ(windowTitles(), QStringList{QStringLiteral("src")});
    sim->desktop().activate(sim->desktop().ownApplication().pid);

    // A folder of its own: a new window in front, the Finder in front too.
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(path("dst"))));
    EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("dst"), QStringLiteral("src")}));
    EXPECT_EQ(focusedTitle(), QStringLiteral("dst"));
    EXPECT_EQ(front(), SimFinder::defaultBundleID());
    EXPECT_EQ(listed(), 2);
    // A folder already shown: its window comes forward, no new one.
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(path("src"))));
    EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("src"), QStringLiteral("dst")}));
    EXPECT_EQ(focusedTitle(), QStringLiteral("src"));
    EXPECT_EQ(listed(), 2);

    // Revealing a file: its folder's window, the file list focused.
    ASSERT_TRUE(workspace.activateFileViewerSelecting({QUrl::fromLocalFile(path("src/dir/inner.txt"))}));
    EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("dir"), QStringLiteral("src"), QStringLiteral("dst")}));
    EXPECT_EQ(focused().first, QStringLiteral("AXList"));
    EXPECT_EQ(read(app, "AXFocusedUIElement"), AXAnyValue(finder->fileList()));
    EXPECT_EQ(finder->selection(), QStringList{QStringLiteral("inner.txt")});

    // The front window's close button: the next one is the focused window, and keys act on it.
    const AXAnyValue button = read(*read(app, "AXFocusedWindow").element(), "AXCloseButton");
    ASSERT_TRUE(button.element());
    EXPECT_EQ(ax.performAction(*button.element(), QStringLiteral("AXPress")), AXError::success);
    EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("src"), QStringLiteral("dst")}));
    EXPECT_EQ(focusedTitle(), QStringLiteral("src"));
    EXPECT_EQ(listed(), 2);
    chord({command}, up);
    EXPECT_EQ(windowTitles(), (QStringList{QDir(folder.path()).dirName(), QStringLiteral("dst")}));

    // A raised window is the one the keys act on.
    const AXAnyValue all = read(app, "AXWindows");
    ASSERT_TRUE(all.array() && all.array()->size() == 2);
    EXPECT_EQ(ax.performAction(*all.array()->back().element(), QStringLiteral("AXRaise")), AXError::success);
    EXPECT_EQ(finder->folder(), path("dst"));
    chord({command}, up);
    EXPECT_EQ(windowTitles(), (QStringList{QDir(folder.path()).dirName(), QDir(folder.path()).dirName()}));

    // Every window closed: opening a folder opens a new one.
    for (int i = 0; i < 2; ++i) {
        const AXAnyValue close = read(*read(app, "AXFocusedWindow").element(), "AXCloseButton");
        ASSERT_TRUE(close.element());
        ax.performAction(*close.element(), QStringLiteral("AXPress"));
    }
    EXPECT_TRUE(windowTitles().isEmpty());
    EXPECT_EQ(listed(), 0);
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(path("dst"))));
    EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("dst")});
    EXPECT_EQ(focusedTitle(), QStringLiteral("dst"));
}
