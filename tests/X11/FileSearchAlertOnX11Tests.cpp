// An alert over the search panel of the program from its bundle, on an X server of the test's own:
// the "蓝牙" settings row fails to open (the desktop's settings program cannot start), the program
// says so in an alert over the panel, the user closes it with the keyboard or the mouse and types
// on. The field's text is read through the program's accessibility (AT-SPI) and the panel through
// screenshots: it keeps its size and shows what was typed.

#include "TrayProgramFixture.h"
#include "X11Fixture.h"

#include "AccessibilityBus.h"
#include "Base/Geometry.h"
#include "NoOwnAccessibility.h"
#include "Platform/Accessibility.h"
#include "Platform/Linux/AtSpiClient.h"
#include "Platform/Linux/X11Desktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace x11tests {

namespace {

// The pixels that differ noticeably between two images of the same size (a text caret is a few
// dozen).
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return a.width() * a.height();
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (d > 48) ++count;
        }
    }
    return count;
}

}  // namespace

class FileSearchAlertOnX11 : public TrayProgramFixture {
protected:
    void SetUp() override
    {
        TrayProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startDesktop({"trayer", "xdotool", "import"});
        if (IsSkipped() || HasFatalFailure()) return;
        m_bus.emplace(m_busFolder.path(), s_server->display());
        ASSERT_FALSE(m_bus->accessibilityAddress().isEmpty()) << m_bus->why().toStdString();
        QString why;
        std::shared_ptr<AtSpiClient> client = AtSpiClient::connectTo(m_bus->accessibilityAddress(), &why);
        ASSERT_TRUE(client) << why.toStdString();
        m_ax = makeX11Accessibility(m_desktop, m_own, {}, {}, client);

        // GNOME's settings program, which cannot start: the settings rows are offered and fail.
        const QString bin = m_home.path() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile program(bin + QStringLiteral("/gnome-control-center"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/nonexistent/interpreter\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        startProgram(m_bus->clientEnvironment()
                     + QStringList{QStringLiteral("PATH=") + bin + QLatin1Char(':') + qEnvironmentVariable("PATH"),
                                   QStringLiteral("XDG_CURRENT_DESKTOP=GNOME")});
    }

    void TearDown() override
    {
        m_ax.reset();
        TrayProgramFixture::TearDown();
        m_bus.reset();
    }

    QString text(const AXUIElement& e, const char* attribute)
    {
        AXAnyValue v;
        m_ax->copyAttributeValue(e, QString::fromLatin1(attribute), v);
        return v.string() ? *v.string() : QString();
    }
    std::optional<AXUIElement> find(const AXUIElement& root, const std::function<bool(const AXUIElement&)>& match, int depth = 0)
    {
        if (match(root)) return root;
        if (depth > 40) return std::nullopt;
        AXAnyValue children;
        m_ax->copyAttributeValue(root, QStringLiteral("AXChildren"), children);
        if (!children.array()) return std::nullopt;
        for (const auto& child : *children.array())
            if (child.element())
                if (auto found = find(*child.element(), match, depth + 1)) return found;
        return std::nullopt;
    }

    QString dump(const AXUIElement& e, int depth = 0)
    {
        QString out = QString(depth * 2, QLatin1Char(' ')) + text(e, "AXRole") + QLatin1Char('|') + text(e, "AXTitle")
                      + QLatin1Char('|') + text(e, "AXValue") + QLatin1Char('\n');
        AXAnyValue children;
        m_ax->copyAttributeValue(e, QStringLiteral("AXChildren"), children);
        if (children.array() && depth < 12)
            for (const auto& child : *children.array())
                if (child.element()) out += dump(*child.element(), depth + 1);
        return out;
    }

    // The program's windows as the window manager lists them, but `except`.
    X11Connection::Window ownWindow(X11Connection::Window except = 0)
    {
        for (const auto& c : m_desktop->clients())
            if (c.pid == int(m_app.processId()) && c.window != except) return c.window;
        return 0;
    }

    // Shows the panel with a double press of Ctrl: its window once it has the keyboard.
    X11Connection::Window openPanel()
    {
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("ctrl"),
                           QStringLiteral("ctrl")});
        X11Connection::Window panel = 0;
        waitUntil([&] {
            panel = ownWindow();
            return panel && m_desktop->activeWindow() == panel;
        });
        return panel;
    }

    // The panel's search field: its text through accessibility.
    QString fieldText(X11Connection::Window panel)
    {
        const AXUIElement root(int(m_app.processId()), panel);
        const auto field = find(root, [&](const AXUIElement& e) { return text(e, "AXRole") == QLatin1String("AXTextField"); });
        return field ? text(*field, "AXValue") : QStringLiteral("(no field)");
    }

    // A text of the panel (a label's, a field's) that starts with `start`.
    bool panelSays(X11Connection::Window panel, const QString& start)
    {
        const AXUIElement root(int(m_app.processId()), panel);
        return bool(find(root, [&](const AXUIElement& e) {
            return text(e, "AXValue").startsWith(start) || text(e, "AXTitle").startsWith(start);
        }));
    }

    // Waits until the panel has settled with `typed` in its field (its place and its picture the
    // same twice in a row, but for the caret) and, where `done` is given, shows the status that
    // starts with it, and takes its picture. A search still at work ("正在搜索…", its spinner
    // turning) looks settled from one picture to the next, so a panel without results waits for its
    // closing status. (The accessibility tree also holds hidden widgets: a status text is current
    // only while no result row hides it.)
    QImage settledPanel(X11Connection::Window panel, const QString& typed, const QString& name, const QString& done = {})
    {
        QImage previous, now;
        const bool settled = waitUntil([&] {
            if (fieldText(panel) != typed || (!done.isEmpty() && !panelSays(panel, done))) return false;
            previous = std::exchange(
                now, grabRoot(QStringLiteral("search-alert-") + name).copy(placed(*s_server, QString::number(panel))));
            return !previous.isNull() && differingPixels(previous, now) < 100;
        });
        EXPECT_TRUE(settled) << name.toStdString() << ": the field holds \"" << fieldText(panel).toStdString() << "\""
                             << (done.isEmpty() || panelSays(panel, done) ? ""
                                                                          : ", and no status starts with " + done.toStdString());
        return now;
    }

    TempFolder m_busFolder;
    std::optional<AccessibilityBus> m_bus;
    NoOwnAccessibility m_own;
    std::unique_ptr<Accessibility> m_ax;
};

TEST_F(FileSearchAlertOnX11, AfterTheAlertOverThePanelClosesTypingReachesTheFieldAndThePanelIsDrawn)
{
    if (HasFatalFailure() || IsSkipped()) return;
    // The panel as it looks with "abc" typed into it, before any alert.
    X11Connection::Window panel = openPanel();
    ASSERT_TRUE(panel) << "the panel did not open";
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("abc")});
    const QImage typedBefore = settledPanel(panel, QStringLiteral("abc"), QStringLiteral("typed"), QStringLiteral("没有找到"));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return ownWindow() == 0; })) << "Escape did not close the panel";

    const struct {
        const char* name;
        bool mouse;  // the alert's button clicked, else Return pressed
    } closings[] = {{"keyboard", false}, {"mouse", true}};
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.name);
        const QString name = QString::fromLatin1(closing.name);
        panel = openPanel();
        ASSERT_TRUE(panel) << "the panel did not open";
        s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("bluetooth")});
        const QImage beforeAlert = settledPanel(panel, QStringLiteral("bluetooth"), name + QStringLiteral("-before"));

        // Return opens the selected "蓝牙" row, which fails: the alert, over the panel.
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        X11Connection::Window alert = 0;
        ASSERT_TRUE(waitUntil([&] {
            alert = ownWindow(panel);
            return alert && m_desktop->activeWindow() == alert;
        })) << "no alert";
        const AXUIElement alertRoot(int(m_app.processId()), alert);
        std::optional<AXUIElement> ok;
        ASSERT_TRUE(waitUntil([&] {
            ok = find(alertRoot, [&](const AXUIElement& e) {
                return text(e, "AXRole") == QLatin1String("AXButton") && text(e, "AXTitle") == QStringLiteral("好");
            });
            return ok && find(alertRoot, [&](const AXUIElement& e) {
                       return text(e, "AXValue") == QStringLiteral("无法打开“蓝牙”")
                              || text(e, "AXTitle") == QStringLiteral("无法打开“蓝牙”");
                   });
        })) << "the alert does not say 无法打开“蓝牙”"
            << dump(alertRoot).toStdString();
        grabRoot(QStringLiteral("search-alert-") + name + QStringLiteral("-alert"));

        if (closing.mouse) {
            AXAnyValue position, size;
            m_ax->copyAttributeValue(*ok, QStringLiteral("AXPosition"), position);
            m_ax->copyAttributeValue(*ok, QStringLiteral("AXSize"), size);
            Point p;
            Size s;
            ASSERT_TRUE(position.value() && position.value()->get(p) && size.value() && size.value()->get(s));
            s_server->xdotool({QStringLiteral("mousemove"), QString::number(int(p.x + s.width / 2)),
                               QString::number(int(p.y + s.height / 2)), QStringLiteral("click"), QStringLiteral("1"),
                               QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        } else {
            s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        }
        ASSERT_TRUE(waitUntil([&] { return ownWindow(panel) == 0 && m_desktop->activeWindow() == panel; }))
            << "the alert did not close, or the panel did not get the keyboard back";

        // Back as it was, then it follows what is typed.
        const QImage afterAlert = settledPanel(panel, QStringLiteral("bluetooth"), name + QStringLiteral("-after"));
        EXPECT_EQ(afterAlert.size(), beforeAlert.size()) << "the panel changed its size";
        EXPECT_LT(differingPixels(afterAlert, beforeAlert), 200) << "the panel looks different after the alert";
        for (int i = 0; i < 9; ++i) s_server->xdotool({QStringLiteral("key"), QStringLiteral("BackSpace")});
        s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("abc")});
        const QImage typedAfter = settledPanel(panel, QStringLiteral("abc"), name + QStringLiteral("-typed"),
                                               QStringLiteral("没有找到"));
        EXPECT_EQ(typedAfter.size(), typedBefore.size()) << "the panel has not followed its content";
        EXPECT_LT(differingPixels(typedAfter, typedBefore), 200) << "the panel does not show what was typed";

        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitUntil([&] { return ownWindow() == 0; })) << "Escape did not close the panel";
    }
    drain();
    EXPECT_EQ(m_log.count(QStringLiteral("无法打开设置页面")), 2);
}

}  // namespace x11tests
