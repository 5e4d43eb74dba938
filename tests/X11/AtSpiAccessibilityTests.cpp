#include "AccessibilityFixture.h"
#include "X11Fixture.h"

#include "NoOwnAccessibility.h"
#include "Platform/Accessibility.h"
#include "Platform/Linux/AtSpiClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>

namespace atspi_tests {

// A Qt window with a line edit, a text area and a button on an X server with openbox, a session
// bus and the accessibility bus of the test's own.
class AtSpiAccessibility : public x11tests::AccessibilityFixture {
protected:
    void SetUp() override
    {
        AccessibilityFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_ax = makeX11Accessibility(m_desktop, m_own, {}, {}, m_client);

        m_output = m_data.file(QStringLiteral("form.txt"));
        m_form = s_server->spawn({qtClient(), QStringLiteral("--form"), m_output}, s_bus->clientEnvironment());
        m_window = windowOf(m_form);
        ASSERT_NE(m_window, 0u);
        s_server->xdotool({QStringLiteral("windowactivate"), QString::number(m_window)});
        ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == m_window; }));
        // The application joins the accessibility bus shortly after its window shows.
        ASSERT_TRUE(waitUntil([&] { return role(focused()) == QLatin1String("AXTextField"); }));
    }

    void TearDown() override
    {
        if (m_form) ::kill(m_form, SIGCONT);
        m_ax.reset();
        X11Fixture::TearDown();
    }

    AXUIElement focused(double timeout = 0.5)
    {
        AXUIElement system = m_ax->systemWide();
        system.setMessagingTimeout(timeout);
        AXAnyValue v;
        if (m_ax->copyAttributeValue(system, QStringLiteral("AXFocusedUIElement"), v) != AXError::success || !v.element())
            return {};
        return *v.element();
    }
    AXAnyValue read(const AXUIElement& e, const char* attribute)
    {
        AXAnyValue v;
        m_ax->copyAttributeValue(e, QString::fromLatin1(attribute), v);
        return v;
    }
    QString role(const AXUIElement& e)
    {
        if (!e) return {};
        const AXAnyValue v = read(e, "AXRole");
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
    std::optional<Rect> boundsFor(const AXUIElement& e, TextRange range)
    {
        AXAnyValue v;
        Rect r;
        if (m_ax->copyParameterizedAttributeValue(e, QStringLiteral("AXBoundsForRange"), AXValue::range(range), v)
                != AXError::success
            || !v.value() || !v.value()->get(r))
            return std::nullopt;
        return r;
    }
    std::optional<TextRange> selectedRange(const AXUIElement& e)
    {
        TextRange r;
        const AXAnyValue v = read(e, "AXSelectedTextRange");
        if (!v.value() || !v.value()->get(r)) return std::nullopt;
        return r;
    }
    QString written()
    {
        QFile f(m_output);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void keys(const QStringList& names)
    {
        s_server->xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + names);
    }
    void type(const QString& text)
    {
        s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    NoOwnAccessibility m_own;
    std::unique_ptr<Accessibility> m_ax;
    QString m_output;
    int m_form = 0;
    X11Connection::Window m_window = 0;
};

TEST_F(AtSpiAccessibility, TheFocusedLineEditTellsItsTextSelectionAndCaret)
{
    AXUIElement line = focused();
    EXPECT_EQ(read(line, "AXTitle"), AXAnyValue("Line"));
    EXPECT_EQ(read(line, "AXFocused"), AXAnyValue(true));
    EXPECT_EQ(read(line, "AXEnabled"), AXAnyValue(true));
    // Editable text, as the focus inspector asks for it.
    for (const char* attribute : {"AXSelectedTextRange", "AXValue"}) {
        bool settable = false;
        EXPECT_EQ(m_ax->isAttributeSettable(line, QString::fromLatin1(attribute), settable), AXError::success);
        EXPECT_TRUE(settable) << attribute;
    }

    const QString typed = QStringLiteral("hello world");
    type(typed);
    ASSERT_TRUE(waitUntil([&] { return written() == QStringLiteral("line:") + typed; })) << written().toStdString();
    EXPECT_EQ(read(line, "AXValue"), AXAnyValue(typed));
    EXPECT_EQ(read(line, "AXNumberOfCharacters"), AXAnyValue(double(typed.size())));
    EXPECT_EQ(selectedRange(line), (TextRange{long(typed.size()), 0}));

    // Shift+Left five times selects "world".
    keys({QStringLiteral("shift+Left"), QStringLiteral("shift+Left"), QStringLiteral("shift+Left"), QStringLiteral("shift+Left"),
          QStringLiteral("shift+Left")});
    ASSERT_TRUE(waitUntil([&] { return read(line, "AXSelectedText") == AXAnyValue("world"); }));
    EXPECT_EQ(selectedRange(line), (TextRange{long(typed.size()) - 5, 5}));

    // The caret's rectangle, as the clipboard panel asks for it: at the end of the text there is
    // no character after the caret; the empty range there lies at the right edge of the last one.
    const auto field = frame(line);
    ASSERT_TRUE(field);
    const long end = long(typed.size());
    EXPECT_FALSE(boundsFor(line, {end, 1}));
    const auto last = boundsFor(line, {end - 1, 1}), caret = boundsFor(line, {end, 0});
    ASSERT_TRUE(last && caret);
    EXPECT_EQ(caret->minX(), last->maxX());
    EXPECT_EQ(caret->width(), 0);
    EXPECT_TRUE(field->contains(Point{caret->minX(), caret->midY()}));
    EXPECT_GE(caret->minY(), field->minY());
    EXPECT_LE(caret->maxY(), field->maxY());
    // Home puts the caret before the first character: an empty range there has no width.
    keys({QStringLiteral("Home")});
    ASSERT_TRUE(waitUntil([&] { return selectedRange(line) == TextRange{0, 0}; }));
    const auto first = boundsFor(line, {0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 0);
    EXPECT_TRUE(field->contains(first->origin));
    EXPECT_LT(first->minX(), last->minX());
    EXPECT_EQ(read(line, "AXInsertionPointLineNumber"), AXAnyValue(0.0));

    // The text area below it, focused by Tab, spans lines.
    keys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return role(focused()) == QLatin1String("AXTextArea"); }));
    const AXUIElement area = focused();
    EXPECT_EQ(read(area, "AXTitle"), AXAnyValue("Area"));
    type(QStringLiteral("one"));
    keys({QStringLiteral("Return")});
    type(QStringLiteral("two"));
    ASSERT_TRUE(waitUntil([&] { return read(area, "AXValue") == AXAnyValue("one\ntwo"); }));
    EXPECT_EQ(read(area, "AXInsertionPointLineNumber"), AXAnyValue(1.0));
    const auto character = boundsFor(area, {6, 1});
    const auto areaFrame = frame(area);
    ASSERT_TRUE(character && areaFrame);
    EXPECT_TRUE(areaFrame->contains(character->center()));
}

TEST_F(AtSpiAccessibility, ValueSelectionAndFocusAreSetThroughAccessibility)
{
    const AXUIElement line = focused();
    ASSERT_EQ(m_ax->setAttributeValue(line, QStringLiteral("AXValue"), QStringLiteral("set by test")), AXError::success);
    ASSERT_TRUE(waitUntil([&] { return written() == QStringLiteral("line:set by test"); }));
    ASSERT_EQ(m_ax->setAttributeValue(line, QStringLiteral("AXSelectedTextRange"), AXValue::range({4, 2})), AXError::success);
    EXPECT_EQ(read(line, "AXSelectedText"), AXAnyValue("by"));
    ASSERT_EQ(m_ax->setAttributeValue(line, QStringLiteral("AXSelectedTextRange"), AXValue::range({3, 0})), AXError::success);
    EXPECT_EQ(selectedRange(line), (TextRange{3, 0}));
    // Ranges count UTF-16 units, as the program's texts do: a character outside the basic plane
    // takes two.
    const QString wide = QStringLiteral("a😀b");
    ASSERT_EQ(m_ax->setAttributeValue(line, QStringLiteral("AXValue"), wide), AXError::success);
    EXPECT_EQ(read(line, "AXNumberOfCharacters"), AXAnyValue(4.0));
    ASSERT_EQ(m_ax->setAttributeValue(line, QStringLiteral("AXSelectedTextRange"), AXValue::range({1, 2})), AXError::success);
    EXPECT_EQ(read(line, "AXSelectedText"), AXAnyValue(QStringLiteral("😀")));
    AXAnyValue piece;
    EXPECT_EQ(m_ax->copyParameterizedAttributeValue(line, QStringLiteral("AXStringForRange"), AXValue::range({3, 1}), piece),
              AXError::success);
    EXPECT_EQ(piece, AXAnyValue("b"));
    EXPECT_EQ(m_ax->setAttributeValue(line, QStringLiteral("AXSelectedTextRange"), QStringLiteral("x")),
              AXError::illegalArgument);

    // The window's children hold the text area; focusing it moves the keyboard focus there.
    const AXAnyValue children = read(AXUIElement(m_form, m_window), "AXChildren");
    ASSERT_TRUE(children.array());
    AXUIElement area;
    for (const auto& child : *children.array())
        if (child.element() && role(*child.element()) == QLatin1String("AXTextArea")) area = *child.element();
    ASSERT_TRUE(area);
    ASSERT_EQ(m_ax->setAttributeValue(area, QStringLiteral("AXFocused"), true), AXError::success);
    EXPECT_TRUE(waitUntil([&] { return focused() == area; }));

    // While another window has the keyboard (as the program's own menu may), the application's
    // focused element stays the one it had last.
    const int term = s_server->spawn({QStringLiteral("xterm")});
    const auto termWindow = windowOf(term);
    ASSERT_NE(termWindow, 0u);
    s_server->xdotool({QStringLiteral("windowactivate"), QString::number(termWindow)});
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == termWindow; }));
    AXAnyValue kept;
    EXPECT_EQ(m_ax->copyAttributeValue(m_ax->application(m_form), QStringLiteral("AXFocusedUIElement"), kept), AXError::success);
    EXPECT_EQ(kept, AXAnyValue(area));
}

TEST_F(AtSpiAccessibility, TheButtonUnderThePointerIsFoundAndPressed)
{
    const AXAnyValue children = read(AXUIElement(m_form, m_window), "AXChildren");
    ASSERT_TRUE(children.array());
    std::optional<Rect> buttonFrame;
    for (const auto& child : *children.array())
        if (child.element() && read(*child.element(), "AXTitle") == AXAnyValue("Press me")) buttonFrame = frame(*child.element());
    ASSERT_TRUE(buttonFrame);

    AXUIElement hit;
    ASSERT_EQ(m_ax->elementAtPosition(m_ax->systemWide(), float(buttonFrame->midX()), float(buttonFrame->midY()), hit),
              AXError::success);
    EXPECT_EQ(role(hit), QStringLiteral("AXButton"));
    EXPECT_EQ(read(hit, "AXTitle"), AXAnyValue("Press me"));
    // Its window is the window element of the window level, with the X window's number.
    const AXAnyValue window = read(hit, "AXWindow");
    EXPECT_EQ(window, AXAnyValue(AXUIElement(m_form, m_window)));
    EXPECT_EQ(read(hit, "AXParent"), window);
    std::uint32_t number = 0;
    EXPECT_EQ(m_ax->windowNumber(hit, number), AXError::success);
    EXPECT_EQ(number, m_window);

    ASSERT_EQ(m_ax->performAction(hit, QStringLiteral("AXPress")), AXError::success);
    EXPECT_TRUE(waitUntil([&] { return written() == QLatin1String("pressed:1"); }));
    EXPECT_EQ(m_ax->performAction(hit, QStringLiteral("AXIncrement")), AXError::failure);
    bool settable = true;
    EXPECT_EQ(m_ax->isAttributeSettable(hit, QStringLiteral("AXValue"), settable), AXError::success);
    EXPECT_FALSE(settable);

    // Over the window's frame, outside anything the application shows, the window answers.
    const Rect outer = x11tests::frameBoundsByXwininfo(*s_server, m_window);
    ASSERT_EQ(m_ax->elementAtPosition(m_ax->systemWide(), float(outer.minX() + 2), float(outer.minY() + 2), hit),
              AXError::success);
    EXPECT_EQ(hit, AXUIElement(m_form, m_window));
    EXPECT_GT(QFileInfo(grabScreen(QStringLiteral("accessibility-form"))).size(), 0);
}

TEST_F(AtSpiAccessibility, AStoppedApplicationAnswersCannotCompleteWithinTheTimeOut)
{
    const AXUIElement line = focused();
    ASSERT_TRUE(line);
    ASSERT_EQ(::kill(m_form, SIGSTOP), 0);

    AXUIElement timed = line;
    timed.setMessagingTimeout(0.2);
    const auto ask = [&](const std::function<AXError()>& request) {
        const auto start = std::chrono::steady_clock::now();
        const AXError e = request();
        return std::make_pair(e, std::chrono::steady_clock::now() - start);
    };
    AXAnyValue v;
    for (const char* attribute : {"AXValue", "AXSelectedTextRange", "AXRole"}) {
        const auto [error, took] = ask([&] { return m_ax->copyAttributeValue(timed, QString::fromLatin1(attribute), v); });
        EXPECT_EQ(error, AXError::cannotComplete) << attribute;
        // Several requests may go to the application for one attribute: together they keep the time-out.
        EXPECT_LT(took, std::chrono::milliseconds(450)) << attribute;
    }
    AXUIElement system = m_ax->systemWide();
    system.setMessagingTimeout(0.1);
    const auto [error, took] = ask([&] { return m_ax->copyAttributeValue(system, QStringLiteral("AXFocusedUIElement"), v); });
    EXPECT_EQ(error, AXError::cannotComplete);
    EXPECT_LT(took, std::chrono::milliseconds(350));
    // The window level does not depend on the application: its window still answers at once.
    EXPECT_EQ(role(AXUIElement(m_form, m_window)), QStringLiteral("AXWindow"));

    // Once it runs again it answers again.
    ASSERT_EQ(::kill(m_form, SIGCONT), 0);
    EXPECT_TRUE(waitUntil([&] { return role(focused()) == QLatin1String("AXTextField"); }));
}

// The top-level windows `xwininfo -root -tree` lists under a name, with their place on screen,
// that are mapped.
std::vector<QRect> shownWindowsNamed(XServer& server, const QString& name)
{
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"(.*)\": \\((.*)\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    std::vector<QRect> found;
    for (const QString& text :
         server.run({QStringLiteral("xwininfo"), QStringLiteral("-root"), QStringLiteral("-tree")}).split(QLatin1Char('\n'))) {
        const auto m = line.match(text);
        if (!m.hasMatch() || m.captured(2) != name) continue;
        if (!server.run({QStringLiteral("xwininfo"), QStringLiteral("-id"), m.captured(1)}).contains(QLatin1String("IsViewable")))
            continue;
        found.emplace_back(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
    }
    return found;
}

// The program itself, opened from its tray menu while the form's text area has the keyboard,
// places the clipboard panel below the caret: its left edge at the caret, its top 12 points below
// the caret's bottom.
TEST_F(AtSpiAccessibility, TheProgramsClipboardPanelOpensBesideTheCaret)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) GTEST_SKIP() << "trayer is not installed";
    const QString program = TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane");
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    keys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return role(focused()) == QLatin1String("AXTextArea"); }));
    const AXUIElement area = focused();
    type(QStringLiteral("abc"));
    ASSERT_TRUE(waitUntil([&] { return read(area, "AXValue") == AXAnyValue("abc"); }));
    const auto caret = boundsFor(area, {3, 0});
    ASSERT_TRUE(caret);

    s_server->spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                     QStringLiteral("--height"), QStringLiteral("28")});
    TempFolder home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), s_server->display());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), s_bus->sessionAddress());
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    const auto end = qScopeGuard([&] {
        app.terminate();
        if (!app.waitForFinished(10000)) app.kill();
    });

    // The tray icon: the program's small window inside trayer's panel, once it has stayed in one
    // place for half a second. While the window manager still places the panel, a click on it can
    // leave the pointer frozen by the window manager's grab, and no later click gets through.
    std::optional<QRect> icon;
    QElapsedTimer still;
    still.start();
    ASSERT_TRUE(waitUntil(
        [&] {
            std::optional<QRect> now;
            for (const QRect& r : shownWindowsNamed(*s_server, QStringLiteral("Tovrane")))
                if (r.width() <= 40 && r.height() <= 40) now = r;
            if (now != icon) {
                icon = now;
                still.restart();
                return false;
            }
            return icon.has_value() && still.elapsed() >= 500;
        },
        std::chrono::seconds(30)))
        << "the program's icon never docked";
    // The status menu, then 快捷操作 → 打开剪贴板历史 by the menu's keys.
    // A click that comes before the freshly docked icon takes clicks opens nothing: click again
    // every two seconds while no menu shows.
    // The click is made only once the pointer is over the icon: now and then the pointer is found
    // elsewhere after the move, and a click there opens nothing.
    QString pointer;
    auto clickIcon = [&] {
        s_server->xdotool(
            {QStringLiteral("mousemove"), QString::number(icon->center().x()), QString::number(icon->center().y())});
        pointer = s_server->xdotool({QStringLiteral("getmouselocation")}).trimmed();
        const auto m = QRegularExpression(QStringLiteral("x:(-?\\d+) y:(-?\\d+)")).match(pointer);
        if (m.hasMatch() && icon->contains(QPoint(m.captured(1).toInt(), m.captured(2).toInt())))
            s_server->xdotool({QStringLiteral("click"), QStringLiteral("1")});
    };
    clickIcon();
    QElapsedTimer sinceClick;
    sinceClick.start();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QRect& r : shownWindowsNamed(*s_server, QStringLiteral("Tovrane")))
                if (r.width() > 100 && r.height() > 100) return true;
            if (sinceClick.elapsed() > 2000) {
                clickIcon();
                sinceClick.restart();
            }
            return false;
        },
        std::chrono::seconds(30)))
        << "the status menu did not open; the pointer: " << pointer.toStdString();
    // The performance dashboard at the top is an item of its own, then its settings, the three
    // switches and 快捷操作.
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down"), QStringLiteral("Right")});
    keys({QStringLiteral("Return")});

    // The panel: the program's window of at least 240 points in height below the caret.
    std::optional<QRect> panel;
    const bool shown = waitUntil([&] {
        for (const QRect& r : shownWindowsNamed(*s_server, QStringLiteral("Tovrane")))
            if (r.width() > 200 && r.height() >= 240 && r.top() > int(caret->maxY())) panel = r;
        return panel.has_value();
    });
    grabScreen(QStringLiteral("clipboard-panel-beside-caret"));
    ASSERT_TRUE(shown) << "no clipboard panel below the caret at " << caret->minX() << "," << caret->maxY();
    EXPECT_NEAR(panel->left(), caret->minX(), 2);
    EXPECT_NEAR(panel->top(), caret->maxY() + 12, 2);
}

TEST(AtSpiClientConnection, ABusThatIsNotThereGivesNoClientAndSaysWhy)
{
    QString why;
    EXPECT_FALSE(AtSpiClient::connectTo(QStringLiteral("unix:path=/nonexistent/tovrane-bus"), &why));
    EXPECT_FALSE(why.isEmpty());
}

}  // namespace atspi_tests
