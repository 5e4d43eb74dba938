// The settings' shortcut recorder of the program from its bundle on an X server of the test's own,
// driven by real key presses (xdotool through XTEST): Ctrl+Alt+S typed into the recorder is stored
// and shown as Ctrl+Alt+S, then Ctrl+Alt+S anywhere starts a capture while Super+Alt+S reaches the
// application in front. The recorder is found through the program's accessibility (AT-SPI), as a
// screen reader finds it, and clicked with the mouse.

#include "TrayProgramFixture.h"
#include "X11Fixture.h"

#include "AccessibilityBus.h"
#include "NoOwnAccessibility.h"
#include "Platform/Accessibility.h"
#include "Platform/Linux/AtSpiClient.h"
#include "Platform/Linux/X11Desktop.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <vector>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace x11tests {

class ShortcutRecorderOnX11 : public TrayProgramFixture {
protected:
    void SetUp() override
    {
        TrayProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startDesktop({"trayer", "xdotool", "xterm", "import"});
        if (IsSkipped() || HasFatalFailure()) return;
        m_bus.emplace(m_busFolder.path(), s_server->display());
        ASSERT_FALSE(m_bus->accessibilityAddress().isEmpty()) << m_bus->why().toStdString();
        QString why;
        std::shared_ptr<AtSpiClient> client = AtSpiClient::connectTo(m_bus->accessibilityAddress(), &why);
        ASSERT_TRUE(client) << why.toStdString();
        m_ax = makeX11Accessibility(m_desktop, m_own, {}, {}, client);
    }

    void TearDown() override
    {
        m_ax.reset();
        TrayProgramFixture::TearDown();
        m_bus.reset();
    }

    AXAnyValue read(const AXUIElement& e, const char* attribute)
    {
        AXAnyValue v;
        m_ax->copyAttributeValue(e, QString::fromLatin1(attribute), v);
        return v;
    }
    QString text(const AXUIElement& e, const char* attribute)
    {
        const AXAnyValue v = read(e, attribute);
        return v.string() ? *v.string() : QString();
    }
    std::optional<Rect> frame(const AXUIElement& e)
    {
        Point p;
        Size s;
        const AXAnyValue position = read(e, "AXPosition"), size = read(e, "AXSize");
        if (!position.value() || !position.value()->get(p) || !size.value() || !size.value()->get(s)) return std::nullopt;
        return Rect(p, s);
    }
    // The first element under `root` (depth first, in the order the application gives its
    // children) for which `match` holds.
    std::optional<AXUIElement> find(const AXUIElement& root, const std::function<bool(const AXUIElement&)>& match, int depth = 0)
    {
        if (match(root)) return root;
        if (depth > 40) return std::nullopt;
        const AXAnyValue children = read(root, "AXChildren");
        if (!children.array()) return std::nullopt;
        for (const auto& child : *children.array())
            if (child.element())
                if (auto found = find(*child.element(), match, depth + 1)) return found;
        return std::nullopt;
    }

    // The program's settings window, as the window manager lists it.
    X11Connection::Window settingsWindow()
    {
        X11Connection::Window found = 0;
        waitUntil(
            [&] {
                for (const auto& c : m_desktop->clients())
                    if (c.pid == int(m_app.processId()) && c.title == QStringLiteral("Tovrane 设置")) found = c.window;
                return found != 0;
            },
            std::chrono::seconds(30));
        return found;
    }

    // The capture shortcut the program has stored in its configuration document: {keyCode, modifiers}.
    std::optional<std::pair<int, int>> storedCaptureShortcut()
    {
        QFile file(m_home.path() + QStringLiteral("/config/Tovrane/com.tovrane.Tovrane.json"));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QJsonObject defaults = QJsonDocument::fromJson(file.readAll()).object();
        const QString data = defaults.value(QStringLiteral("config.v1")).toObject().value(QStringLiteral("$data")).toString();
        const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromBase64(data.toLatin1())).object();
        const QJsonObject shortcut = config.value(QStringLiteral("keyboard"))
                                         .toObject()
                                         .value(QStringLiteral("captureShortcut"))
                                         .toObject();
        if (shortcut.isEmpty()) return std::nullopt;
        return std::pair{shortcut.value(QStringLiteral("keyCode")).toInt(-1),
                         shortcut.value(QStringLiteral("modifiers")).toInt(-1)};
    }

    TempFolder m_busFolder;
    std::optional<AccessibilityBus> m_bus;
    NoOwnAccessibility m_own;
    std::unique_ptr<Accessibility> m_ax;
};

TEST_F(ShortcutRecorderOnX11, CtrlAltSTypedIntoTheRecorderIsStoredShownAndStartsACaptureButSuperAltSDoesNot)
{
    // A terminal that writes what it receives to a file: the keys the program does not take.
    const QString typed = m_home.file(QStringLiteral("typed.txt"));
    const int terminal = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x8+40+40"),
                                          QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("stty raw -echo; cat > '%1'").arg(typed)});
    const X11Connection::Window terminalWindow = windowOf(terminal);
    ASSERT_TRUE(terminalWindow);

    startProgram(m_bus->clientEnvironment(), {QStringLiteral("--show-settings")});
    if (HasFatalFailure()) return;
    const X11Connection::Window window = settingsWindow();
    ASSERT_TRUE(window) << "the settings window did not open";
    const AXUIElement settings(int(m_app.processId()), window);
    ASSERT_TRUE(waitUntil([&] {
        m_desktop->activate(window);
        return m_desktop->activeWindow() == window;
    }));

    // The keyboard page, then its capture shortcuts through the settings' search.
    std::optional<AXUIElement> keyboardRow;
    ASSERT_TRUE(waitUntil(
        [&] {
            keyboardRow = find(settings, [&](const AXUIElement& e) { return text(e, "AXTitle") == QStringLiteral("键盘"); });
            return keyboardRow.has_value() && frame(*keyboardRow).has_value();
        },
        std::chrono::seconds(30)))
        << "the program's accessibility shows no keyboard page row";
    const Rect rowFrame = *frame(*keyboardRow);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(int(rowFrame.midX())), QString::number(int(rowFrame.midY())),
                       QStringLiteral("click"), QStringLiteral("1")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")});
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("jietukuaijiejian")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    // The image capture's recorder, once the page has scrolled it into the window and it stays
    // where it is (the search scrolls with an animation).
    const Rect windowFrame = frameBoundsByXwininfo(*s_server, window);
    std::optional<AXUIElement> recorder;
    std::optional<Rect> recorderFrame, previousFrame;
    ASSERT_TRUE(waitUntil(
        [&] {
            recorder = find(settings, [&](const AXUIElement& e) {
                if (text(e, "AXRole") != QLatin1String("AXButton") || text(e, "AXTitle") != QStringLiteral("点这里录快捷键"))
                    return false;
                const auto f = frame(e);
                return f && f->width() > 0 && windowFrame.contains(Point(f->midX(), f->midY()));
            });
            previousFrame = std::exchange(recorderFrame, recorder ? frame(*recorder) : std::nullopt);
            return recorderFrame && recorderFrame == previousFrame;
        },
        std::chrono::seconds(20)))
        << "no recorder shows on the keyboard page";

    s_server->xdotool({QStringLiteral("mousemove"), QString::number(int(recorderFrame->midX())),
                       QString::number(int(recorderFrame->midY())), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return text(*recorder, "AXTitle") == QStringLiteral("请按快捷键（Esc 取消）"); }))
        << "the click did not start a recording";
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
    ASSERT_TRUE(waitUntil([&] { return text(*recorder, "AXTitle") != QStringLiteral("请按快捷键（Esc 取消）"); }));
    EXPECT_EQ(text(*recorder, "AXTitle").toStdString(), "Ctrl+Alt+S");
    // Stored as S (1) with Ctrl (1) and Alt (2).
    ASSERT_TRUE(waitUntil([&] { return storedCaptureShortcut().has_value(); })) << "nothing stored";
    EXPECT_EQ(storedCaptureShortcut(), (std::pair{1, 3}));
    grabRoot(QStringLiteral("shortcut-recorded"));

    // Super+Alt+S, typed into the terminal, reaches it: the program holds no such shortcut.
    ASSERT_TRUE(waitUntil([&] {
        m_desktop->activate(terminalWindow);
        return m_desktop->activeWindow() == terminalWindow;
    }));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+alt+s")});
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("ok")});
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        QFile f(typed);
        received = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return received.endsWith("ok");
    })) << "the terminal received "
        << received.toStdString();
    EXPECT_GT(received.size(), 2) << "Super+Alt+S did not reach the terminal";
    drain();
    EXPECT_FALSE(m_log.contains(QStringLiteral("capture.begin"))) << "Super+Alt+S started a capture";

    // Ctrl+Alt+S starts one, and the terminal never sees it.
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
    ASSERT_TRUE(logged(QStringLiteral("capture.begin fromMenu=false"))) << "Ctrl+Alt+S started no capture";
    ASSERT_TRUE(logged(QStringLiteral("capture.ready displays=1")));
    EXPECT_EQ(m_log.count(QStringLiteral("capture.begin")), 1);
    QFile f(typed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), received) << "the terminal received Ctrl+Alt+S";

    // The capture's key hints name a PC keyboard's keys once a region is chosen.
    std::vector<XWindow> panels;
    ASSERT_TRUE(waitUntil([&] { return (panels = bigOwnWindows()).size() == 1; })) << "no capture panel";
    s_server->xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("260"), QStringLiteral("mousedown"),
                       QStringLiteral("1")});
    for (int i = 1; i <= 4; ++i)
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(300 + 80 * i), QString::number(260 + 50 * i)});
    s_server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const AXUIElement canvas(int(m_app.processId()), panels.front().id.toULongLong(nullptr, 16));
    const auto says = [&](const QString& wanted) {
        return [&, wanted](const AXUIElement& e) { return text(e, "AXTitle") == wanted || text(e, "AXValue") == wanted; };
    };
    const bool named = waitUntil([&] { return find(canvas, says(QStringLiteral("保存（Ctrl+Shift+S 另存为）"))).has_value(); });
    grabRoot(QStringLiteral("key-hints-linux"));
    EXPECT_TRUE(named) << "the key hints do not name Ctrl+Shift+S";
    EXPECT_TRUE(find(canvas, says(QStringLiteral("Ctrl+S"))).has_value());
    EXPECT_TRUE(find(canvas, says(QStringLiteral("Shift+C"))).has_value());
    EXPECT_FALSE(find(canvas, says(QStringLiteral("⌘S"))).has_value());
}

}  // namespace x11tests
