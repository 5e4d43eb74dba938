#include "ProgramOnX11.h"
#include "X11Fixture.h"

#include "support/TestPaths.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <utility>

namespace x11tests {

// How the user opens the clipboard panel: with its default shortcut (Win+V, Super+V on the
// keyboard), or with the mouse from the status menu and then the keyboard through the menu.
enum class PanelOpener { Shortcut, StatusMenu };

// The program from its bundle, with its icon in trayer, a history of three texts copied in
// another program, and the clipboard panel opened by the user, taking the keyboard.
class ClipboardPanelKeyboard : public X11Fixture {
protected:
    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* tool : {"trayer", "xclip", "xdotool"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
        s_server->spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                         QStringLiteral("--height"), QStringLiteral("28")});
        ASSERT_TRUE(waitUntil([&] {
            for (const XWindow& w : windowTree(*s_server))
                if (w.name == QLatin1String("panel")) return true;
            return false;
        })) << "trayer did not start";
        // The pointer in the middle of the screen, where a new server has it: the panel opens below
        // it, its rows from the top down, so that Down moves to the second row (a pointer left
        // elsewhere by an earlier test may have it open above, its rows and arrows flipped).
        s_server->xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("512")});
    }

    void TearDown() override
    {
        if (m_copier.state() != QProcess::NotRunning) {
            m_copier.kill();
            m_copier.waitForFinished();
        }
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_app.processId()), SIGTERM);
            if (!m_app.waitForFinished(10000)) m_app.kill();
        }
        if (HasFailure()) {
            // All of it, to the program's end: what came after the last wait for a line too.
            m_log += QString::fromUtf8(m_app.readAllStandardError());
            std::cerr << "The program's log:\n" << m_log.toStdString() << std::endl;
        }
        X11Fixture::TearDown();
    }

    // Starts a program on the X server and makes its window the active one.
    X11Connection::Window startTarget(const QStringList& arguments, const QStringList& environment = {})
    {
        const int pid = s_server->spawn(arguments, environment);
        const X11Connection::Window window = windowOf(pid);
        EXPECT_TRUE(window);
        EXPECT_TRUE(waitUntil([&] {
            if (m_desktop->activeWindow() == window) return true;
            m_desktop->activate(window);
            return false;
        }));
        return window;
    }

    void startProgram()
    {
        const QString program = TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane");
        ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
        m_app.setProcessEnvironment(programEnvironment(*s_server, m_home));
        m_app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_app.start(program, {});
        ASSERT_TRUE(m_app.waitForStarted());
        // Its shortcuts act once the event tap runs.
        ASSERT_TRUE(x11tests::programLogged(m_app, m_log, QStringLiteral("事件拦截已启动")))
            << x11tests::programOutcome(m_app, m_log);
        std::optional<Docked> docked, previous;
        ASSERT_TRUE(waitUntil([&] {
            previous = docked;
            docked = dockedIcon(*s_server);
            return docked && !docked->icon.isEmpty() && previous && previous->icon == docked->icon;
        })) << "the icon did not dock in the tray";
        m_icon = docked->icon;
    }

    // Copies each text with xclip, one after the other, each once the history holds the one before
    // (the program's watcher has taken the clipboard's state at launch before its event tap runs,
    // which startProgram() waits for).
    void copyInOrder(const QStringList& texts)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), s_server->display());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (m_copier.state() != QProcess::NotRunning) {
                m_copier.kill();
                m_copier.waitForFinished();
            }
            m_copier.setProcessEnvironment(env);
            m_copier.start(QStringLiteral("xclip"),
                           {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
            ASSERT_TRUE(m_copier.waitForStarted());
            m_copier.write(texts[i].toUtf8());
            m_copier.closeWriteChannel();
            const bool recorded = waitUntil([&] { return historyTexts().contains(texts[i]); }, std::chrono::seconds(15));
            ASSERT_TRUE(recorded) << texts[i].toStdString() << " was not recorded";
        }
    }

    // Whether the program's log holds `text`, waiting for it up to 10 s.
    bool logged(const QString& text)
    {
        return waitUntil([&] {
            m_log += QString::fromUtf8(m_app.readAllStandardError());
            return m_log.contains(text);
        });
    }

    QStringList historyTexts() const
    {
        QDirIterator it(m_home.path(), {QStringLiteral("history.json")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        if (!it.hasNext()) return {};
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        const QJsonArray items = doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("items")).toArray();
        QStringList texts;
        for (const auto& item : items) texts << item.toObject().value(QStringLiteral("text")).toString();
        return texts;
    }

    // The program's own mapped top-level windows of more than 100 × `minHeight` (its menus and
    // panel; a menu of one entry is less than 100 high).
    int bigOwnWindows(int minHeight = 100)
    {
        int count = 0;
        for (const XWindow& w : windowTree(*s_server))
            if (w.name == QLatin1String("Tovrane") && w.frame.width() > 100 && w.frame.height() > minHeight
                && s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), w.id}).contains(QLatin1String("IsViewable")))
                ++count;
        return count;
    }

    // The active window when it is the program's own.
    std::optional<X11Connection::Window> ownActiveWindow() const
    {
        const auto active = m_desktop->activeWindow();
        if (!active) return std::nullopt;
        const auto client = m_desktop->client(*active);
        if (!client || client->pid != int(m_app.processId())) return std::nullopt;
        return *active;
    }

    // A click on the icon opens the status menu; from its bottom row, Up four times reaches
    // "快捷操作", Right opens it on "打开剪贴板历史" and Return chooses that. The panel is open
    // when it is the active window.
    X11Connection::Window openPanelFromTheStatusMenu()
    {
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(m_icon.center().x()),
                           QString::number(m_icon.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(waitUntil([&] { return bigOwnWindows() == 1; })) << "the click opened no menu";
        // For a reviewer: the status menu with its switches.
        grabScreen(QStringLiteral("status-menu"));
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                           QStringLiteral("Up"), QStringLiteral("Right")});
        EXPECT_TRUE(waitUntil([&] { return bigOwnWindows() == 2; })) << "the quick actions did not open";
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        std::optional<X11Connection::Window> panel;
        EXPECT_TRUE(waitUntil([&] { return (panel = ownActiveWindow()).has_value() && bigOwnWindows() == 1; }))
            << "the panel did not open as the active window";
        return panel.value_or(0);
    }

    // The panel, opened as the user does, once it is the active window.
    X11Connection::Window openPanel(PanelOpener opener)
    {
        if (opener == PanelOpener::StatusMenu) return openPanelFromTheStatusMenu();
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+v")});
        std::optional<X11Connection::Window> panel;
        EXPECT_TRUE(waitUntil([&] { return (panel = ownActiveWindow()).has_value() && bigOwnWindows() == 1; }))
            << "the shortcut did not open the panel as the active window";
        return panel.value_or(0);
    }

    static QString contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Newest first: "cherry", "tovrane banana", "tovrane apple". Down from the top row picks the
    // second; typing "tovrane" first leaves the two that hold it, so Down picks the apple.
    const QStringList m_texts{QStringLiteral("tovrane apple"), QStringLiteral("tovrane banana"), QStringLiteral("cherry")};
    TempFolder m_home;
    QProcess m_app;
    QProcess m_copier;
    QRect m_icon;
    QString m_log;
};

class ClipboardPanelKeyboardOpened : public ClipboardPanelKeyboard, public ::testing::WithParamInterface<PanelOpener> { };

// The shortcut reaches the program through its key grab while the field is the active window; the
// status menu opens the panel after the program's own menu had the keyboard and was active. Either
// way the paste goes back to the field.
TEST_P(ClipboardPanelKeyboardOpened, TypingFiltersAndDownAndReturnPasteTheChosenItemIntoAQtField)
{
    const QString file = m_data.file(QStringLiteral("field.txt"));
    const X11Connection::Window field = startTarget({qtClient(), file}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    startProgram();
    copyInOrder(m_texts);
    ASSERT_EQ(m_desktop->activeWindow(), field);

    ASSERT_TRUE(openPanel(GetParam()));
    const QImage unfiltered = GetParam() == PanelOpener::Shortcut
                                  ? QImage(grabScreen(QStringLiteral("clipboard-panel-before-typing")))
                                  : QImage();
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("tovrane")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    if (GetParam() == PanelOpener::Shortcut) {
        // For a reviewer: the panel with the keyboard, its search field holding the typed word,
        // once the panel shows something else than before the keys and has stopped changing (but
        // for the field's blinking caret, a column a few pixels wide).
        const auto sameButTheCaret = [](const QImage& a, const QImage& b) {
            if (a.size() != b.size()) return false;
            int left = a.width(), right = -1;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y)) left = std::min(left, x), right = std::max(right, x);
            return right - left < 4;
        };
        QImage last;
        EXPECT_TRUE(waitUntil([&] {
            const QImage now(grabScreen(QStringLiteral("clipboard-panel-typed-filter")));
            const bool settled = !now.isNull() && now != unfiltered && sameButTheCaret(now, last);
            last = now;
            return settled;
        })) << "the panel did not show the typed word";
    }
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    EXPECT_TRUE(waitUntil([&] { return contents(file) == QStringLiteral("tovrane apple"); }))
        << "the field holds \"" << contents(file).toStdString() << "\"";
    EXPECT_EQ(m_desktop->activeWindow(), field);
}

TEST_F(ClipboardPanelKeyboard, ReturnPastesIntoAnXtermRunningCat)
{
    const QString file = m_data.file(QStringLiteral("typed.txt"));
    const X11Connection::Window term = startTarget({QStringLiteral("xterm"), QStringLiteral("-e"), QStringLiteral("sh"),
                                                    QStringLiteral("-c"), QStringLiteral("exec cat > '%1'").arg(file)});
    startProgram();
    copyInOrder(m_texts);
    ASSERT_EQ(m_desktop->activeWindow(), term);
    // The terminal as it is before the paste: its cursor alone on the first line.
    const QRect termFrame = placed(*s_server, QStringLiteral("0x%1").arg(term, 0, 16));
    const QImage empty = QImage(grabScreen(QStringLiteral("clipboard-xterm-before-paste"))).copy(termFrame);

    ASSERT_TRUE(openPanel(PanelOpener::Shortcut));
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("tovrane")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == term; })) << "the terminal did not get the keyboard back";
    // cat reads whole lines: the pasted text reaches the file with the line's end, pressed once
    // the terminal echoes the paste.
    EXPECT_TRUE(waitUntil([&] { return QImage(grabScreen(QStringLiteral("clipboard-xterm-pasted"))).copy(termFrame) != empty; }))
        << "nothing was pasted into the terminal";
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return contents(file) == QStringLiteral("tovrane apple\n"); }))
        << "the file holds \"" << contents(file).toStdString() << "\"";
}

TEST_F(ClipboardPanelKeyboard, EscapeClosesThePanelWithoutPasting)
{
    const QString file = m_data.file(QStringLiteral("field.txt"));
    const X11Connection::Window field = startTarget({qtClient(), file}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    startProgram();
    copyInOrder(m_texts.mid(0, 1));

    ASSERT_TRUE(openPanel(PanelOpener::Shortcut));
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("apple")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return bigOwnWindows() == 0; })) << "the panel is still open";
    EXPECT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == field; }));
    // Nothing arrives in the field before what the user types next there.
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("x")});
    EXPECT_TRUE(waitUntil([&] { return contents(file).endsWith(QLatin1Char('x')); }))
        << "the field did not get the keyboard back";
    EXPECT_EQ(contents(file), QStringLiteral("x"));
}

// The menu of a row opens from a right-click on the row and from the row's "⋯" button, over the
// panel, which keeps the keyboard behind it; its entries act (here its last one, "删除").
TEST_F(ClipboardPanelKeyboard, TheRowMenuOpensFromARightClickAndFromItsButtonOverThePanel)
{
    const QString file = m_data.file(QStringLiteral("field.txt"));
    startTarget({qtClient(), file}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    startProgram();
    copyInOrder(m_texts.mid(0, 2));

    const X11Connection::Window panel = openPanel(PanelOpener::Shortcut);
    ASSERT_TRUE(panel);
    const auto geometry = m_desktop->connection().geometries({panel}).front();
    ASSERT_TRUE(geometry);
    // The top row, below the search bar and the tabs; its "⋯" button sits at its right end.
    const QPoint row(geometry->x + geometry->width / 3, geometry->y + 125);
    const QPoint more(geometry->x + geometry->width - 30, geometry->y + 134);
    const auto moveTo = [&](QPoint p) {
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    };
    const auto chooseLastEntry = [&](const QString& screenshot) {
        EXPECT_TRUE(waitUntil([&] { return bigOwnWindows() == 2; })) << "no menu opened over the panel";
        grabScreen(screenshot);
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    };
    const auto panelStaysKey = [&] { return waitUntil([&] { return bigOwnWindows() == 1 && ownActiveWindow() == panel; }); };

    moveTo(row);
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("3")});
    chooseLastEntry(QStringLiteral("clipboard-row-menu-right-click"));
    EXPECT_TRUE(waitUntil([&] { return historyTexts() == QStringList{m_texts[0]}; }))
        << "the right-click menu's 删除 left " << historyTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(panelStaysKey()) << "the panel closed";

    moveTo(row);
    moveTo(more);
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("1")});
    chooseLastEntry(QStringLiteral("clipboard-row-menu-button"));
    EXPECT_TRUE(waitUntil([&] { return historyTexts().isEmpty(); }))
        << "the button's menu's 删除 left " << historyTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(panelStaysKey()) << "the panel closed";
}

// The row menu's "分组" submenu by the keyboard alone: Right opens it on its first entry, Down
// goes on past the separator under the groups, Return chooses "移到新分组…", and the name typed
// into the group editor then makes the group, the item in it. First with no group yet (the entry
// is the submenu's first), then with the item in the group just made.
TEST_F(ClipboardPanelKeyboard, TheGroupSubmenuOfTheRowMenuIsChosenFromWithTheKeyboard)
{
    const QString file = m_data.file(QStringLiteral("field.txt"));
    startTarget({qtClient(), file}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    startProgram();
    copyInOrder(m_texts.mid(0, 1));

    const X11Connection::Window panel = openPanel(PanelOpener::Shortcut);
    ASSERT_TRUE(panel);
    const auto geometry = m_desktop->connection().geometries({panel}).front();
    ASSERT_TRUE(geometry);
    const auto stored = [&](const QString& name) {
        QDirIterator it(m_home.path(), {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        return it.hasNext() ? contents(it.next()) : QString();
    };
    // The top row, and its "⋯" button at its right end.
    const QPoint row(geometry->x + geometry->width / 3, geometry->y + 125);
    const QPoint more(geometry->x + geometry->width - 30, geometry->y + 134);
    const struct {
        QPoint at;
        const char* button;  // a right-click on the row, a click on its "⋯"
        QStringList toTheEntry;  // from the submenu's first entry
        QString group;
    } rounds[] = {{row, "3", {}, QStringLiteral("recipes")}, {more, "1", {QStringLiteral("Down")}, QStringLiteral("travel")}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.group.toStdString());
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(row.x()), QString::number(row.y())});
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(round.at.x()), QString::number(round.at.y()),
                           QStringLiteral("click"), QLatin1String(round.button)});
        ASSERT_TRUE(waitUntil([&] { return bigOwnWindows() == 2; })) << "no menu opened over the panel";
        // From the bottom: "删除", then "分组"; Right opens its submenu.
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Right")});
        const bool opened = waitUntil([&] { return bigOwnWindows(20) == 3; });
        if (!round.toTheEntry.isEmpty()) s_server->xdotool(QStringList{QStringLiteral("key")} + round.toTheEntry);
        grabScreen(QStringLiteral("clipboard-row-menu-group-submenu-") + round.group);
        ASSERT_TRUE(opened) << "the group submenu did not open";
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(waitUntil([&] { return bigOwnWindows(20) == 1 && ownActiveWindow() == panel; }))
            << "the menus did not close back to the panel";
        // The group editor has the keyboard: the typed name and Return make the group.
        s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), round.group});
        grabScreen(QStringLiteral("clipboard-new-group-editor-") + round.group);
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(waitUntil([&] { return stored(QStringLiteral("groups.json")).contains(round.group); }))
            << "no group was made: groups.json holds \"" << stored(QStringLiteral("groups.json")).toStdString() << "\"";
    }
    // The item is in the second group.
    const QString groups = stored(QStringLiteral("groups.json"));
    const auto idOf = [&](const QString& name) {
        const QJsonArray all = QJsonDocument::fromJson(groups.toUtf8()).array();
        for (const auto& g : all)
            if (g.toObject().value(QStringLiteral("name")).toString() == name)
                return g.toObject().value(QStringLiteral("id")).toString();
        return QString();
    };
    const QString travel = idOf(QStringLiteral("travel"));
    ASSERT_FALSE(travel.isEmpty()) << groups.toStdString();
    EXPECT_TRUE(waitUntil([&] { return stored(QStringLiteral("history.json")).contains(travel); }))
        << "the item was not moved into the new group: " << stored(QStringLiteral("history.json")).toStdString();
}

// Pinning and unpinning the top row with the mouse leaves the keyboard where it was: Down then
// moves the selection to the second row and Return pastes it.
TEST_F(ClipboardPanelKeyboard, AfterPinningAndUnpinningWithTheMouseTheArrowKeysStillMoveTheSelection)
{
    const QString file = m_data.file(QStringLiteral("field.txt"));
    startTarget({qtClient(), file}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    startProgram();
    copyInOrder(m_texts);

    const X11Connection::Window panel = openPanel(PanelOpener::Shortcut);
    ASSERT_TRUE(panel);
    const auto geometry = m_desktop->connection().geometries({panel}).front();
    ASSERT_TRUE(geometry);
    // The top row's pin button, the third of its four buttons; once pinned, the row sits under the
    // "已固定" heading, 22 pixels lower.
    const auto pinned = [&] {
        QDirIterator it(m_home.path(), {QStringLiteral("history.json")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        if (!it.hasNext()) return false;
        QFile f(it.next());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("\"pinned\":true");
    };
    for (const auto& [expected, y] : {std::pair{true, 134}, std::pair{false, 156}}) {
        const QPoint pin(geometry->x + geometry->width - 59, geometry->y + y);
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(pin.x() - 200), QString::number(pin.y())});
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(pin.x()), QString::number(pin.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(waitUntil([&] { return pinned() == expected; })) << "the click did not " << (expected ? "pin" : "unpin");
    }
    grabScreen(QStringLiteral("clipboard-pinned-and-unpinned"));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return contents(file) == m_texts[1]; }))
        << "the field holds \"" << contents(file).toStdString() << "\"";
}

INSTANTIATE_TEST_SUITE_P(, ClipboardPanelKeyboardOpened, ::testing::Values(PanelOpener::Shortcut, PanelOpener::StatusMenu),
                         [](const ::testing::TestParamInfo<PanelOpener>& info) {
                             return info.param == PanelOpener::Shortcut ? "WithItsShortcut" : "FromTheStatusMenu";
                         });

}  // namespace x11tests
