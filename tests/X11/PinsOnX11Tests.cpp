#include "TrayProgramFixture.h"

#include "support/TestPaths.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace x11tests {

// Tells when another client takes the pointer from over a window: the window manager's grab at
// the start of a move sends the window under the pointer a LeaveNotify of the Grab mode (the
// program's own press and its release of that press do not).
class PointerGrabWatch {
public:
    PointerGrabWatch(const QString& display, xcb_window_t window)
        : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr)), m_window(window)
    {
        if (xcb_connection_has_error(m_connection)) return;
        const std::uint32_t mask = XCB_EVENT_MASK_LEAVE_WINDOW;
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_EVENT_MASK, &mask);
        // Selected once the server has the request.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~PointerGrabWatch() { xcb_disconnect(m_connection); }
    PointerGrabWatch(const PointerGrabWatch&) = delete;
    PointerGrabWatch& operator=(const PointerGrabWatch&) = delete;

    bool ready() const { return !xcb_connection_has_error(m_connection); }
    // Whether the pointer has been grabbed away from the window since the watch began.
    bool grabbed()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_LEAVE_NOTIFY) {
                const auto* leave = reinterpret_cast<const xcb_leave_notify_event_t*>(event);
                if (leave->event == m_window && leave->mode == XCB_NOTIFY_MODE_GRAB) m_grabbed = true;
            }
            std::free(event);
        }
        return m_grabbed;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    bool m_grabbed = false;
};

// The program from its bundle on a desktop with trayer and an xterm; a picture put on the real
// clipboard with xclip and pinned from the status menu, then moved, zoomed, made click-through and
// closed with the mouse and keys as a user does.
class PinsOnX11 : public TrayProgramFixture {
protected:
    void SetUp() override
    {
        TrayProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startDesktop({"trayer", "xdotool", "xterm", "xclip", "xprop", "import"});
        if (IsSkipped() || HasFatalFailure()) return;
        m_xterm = windowOf(s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("100x40+40+40"),
                                            QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                            QStringLiteral("echo pin test; sleep 600")}));
        ASSERT_TRUE(m_xterm) << "the xterm did not map";
    }

    // The pins' windows (by their title) with their frames on screen.
    std::vector<std::pair<QString, QRect>> pins()
    {
        std::vector<std::pair<QString, QRect>> found;
        const QString ids = s_server->xdotool(
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^屏幕贴图$")});
        static const QRegularExpression corner(
            QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)[\\s\\S]*Absolute upper-left "
                           "Y:\\s+(-?\\d+)[\\s\\S]*Width:\\s+(\\d+)[\\s\\S]*Height:\\s+(\\d+)"));
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const auto m = corner.match(s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), id.trimmed()}));
            if (m.hasMatch())
                found.push_back({id.trimmed(), QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                                     m.captured(4).toInt())});
        }
        return found;
    }

    // Waits until the one pin's frame has stayed the same for a few readings.
    std::optional<QRect> settledPin()
    {
        std::optional<QRect> last;
        int same = 0;
        waitUntil([&] {
            const auto open = pins();
            const std::optional<QRect> now = open.size() == 1 ? std::optional<QRect>(open[0].second) : std::nullopt;
            same = now && now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
        return same >= 3 ? last : std::nullopt;
    }

    // The status menu, then 快捷操作 (four rows up from the bottom, six while pins are open and
    // one of them is click-through: 恢复贴图交互 and 关闭全部贴图 follow it) and its sixth row,
    // 贴出剪贴板图片 (after 打开剪贴板历史, 暂停剪贴板记录, a separator, 开始截图 and 识别屏幕文字).
    void pinClipboardFromTheStatusMenu(int rowsUp = 4)
    {
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(m_icon.center().x()),
                           QString::number(m_icon.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(waitUntil([&] { return menus() == 1; })) << "the click opened no menu";
        QStringList keys{QStringLiteral("key")};
        for (int i = 0; i < rowsUp; ++i) keys << QStringLiteral("Up");
        s_server->xdotool(keys << QStringLiteral("Right"));
        ASSERT_TRUE(waitUntil([&] { return menus() == 2; })) << "the quick actions did not open";
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                           QStringLiteral("Down"), QStringLiteral("Return")});
        ASSERT_TRUE(waitUntil([&] { return menus() == 0; })) << "the menu stayed open";
    }

    int menus() { return int(bigOwnWindows().size()); }

    X11Connection::Window m_xterm = 0;
};

TEST_F(PinsOnX11, APinFloatsMovesZoomsLetsClicksThroughAndCloses)
{
    startProgram();
    // A 240 × 160 picture on the real clipboard.
    QImage picture(240, 160, QImage::Format_RGB32);
    picture.fill(QColor(230, 120, 20));
    {
        QPainter painter(&picture);
        painter.fillRect(20, 20, 100, 60, QColor(20, 90, 200));
    }
    const QString file = m_home.file(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(file));
    s_server->spawn({QStringLiteral("xclip"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                     QStringLiteral("image/png"), QStringLiteral("-i"), file});
    ASSERT_TRUE(waitUntil([&] {
        return s_server
            ->run({QStringLiteral("xclip"), QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                   QStringLiteral("-t"), QStringLiteral("TARGETS")})
            .contains(QLatin1String("image/png"));
    })) << "xclip did not take the clipboard";

    pinClipboardFromTheStatusMenu();
    std::optional<QRect> frame = settledPin();
    ASSERT_TRUE(frame) << "no pin opened";
    EXPECT_EQ(frame->size(), QSize(240, 160));
    const QString id = pins()[0].first;
    // Above other windows and on every desktop.
    const QString state = s_server->run(
        {QStringLiteral("xprop"), QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP")});
    EXPECT_TRUE(state.contains(QLatin1String("_NET_WM_STATE_ABOVE"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QLatin1String("4294967295"))) << state.toStdString();

    // Dragged by the picture over the xterm (which starts at 40, 40 and is far larger than 300 × 300).
    const QPoint grab = frame->center();
    const QPoint target(300, 260);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y())});
    PointerGrabWatch watch(s_server->display(), xcb_window_t(id.toULongLong()));
    ASSERT_TRUE(watch.ready());
    s_server->xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // The first motion hands the move to the window manager; the rest of the drag is its own once
    // it holds the pointer.
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(grab.x() - 1), QString::number(grab.y() - 1)});
    ASSERT_TRUE(waitUntil([&] { return watch.grabbed(); })) << "the window manager did not take the move";
    for (int step = 1; step <= 5; ++step) {
        const QPoint at = grab + (target - grab) * step / 5;
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    }
    s_server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    std::optional<QRect> moved;
    ASSERT_TRUE(waitUntil([&] {
        moved = settledPin();
        return moved && moved->topLeft() != frame->topLeft();
    })) << "the drag did not move the pin";
    EXPECT_EQ(moved->size(), QSize(240, 160));
    EXPECT_NEAR(moved->center().x(), target.x(), 3);
    EXPECT_NEAR(moved->center().y(), target.y(), 3);

    // A wheel click away from the user: 10 % larger around the pointer.
    const QPoint over = moved->center();
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y()), QStringLiteral("click"),
                       QStringLiteral("4")});
    std::optional<QRect> zoomed;
    ASSERT_TRUE(waitUntil([&] {
        zoomed = settledPin();
        return zoomed && zoomed->size() != moved->size();
    })) << "the wheel did not zoom the pin";
    EXPECT_EQ(zoomed->size(), QSize(264, 176));
    grabRoot(QStringLiteral("pin-zoomed"));

    // T makes it click-through: a click over it reaches the xterm below.
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("t")});
    // Click-through fades the pin to 72 %.
    ASSERT_TRUE(waitUntil([&] {
        return s_server->run({QStringLiteral("xprop"), QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_OPACITY")})
            .contains(QString::number(quint32(0.72 * 0xffffffffu)).left(4));
    })) << "T did not reach the pin";
    grabRoot(QStringLiteral("pin-click-through"));
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == m_xterm; })) << "the click did not reach the xterm";
    ASSERT_EQ(pins().size(), 1u) << "the click-through pin went away";

    // A second pin, clicked and closed with Escape.
    pinClipboardFromTheStatusMenu(6);
    ASSERT_TRUE(waitUntil([&] { return pins().size() == 2; })) << "no second pin";
    std::pair<QString, QRect> second;
    for (const auto& pin : pins())
        if (pin.first != id) second = pin;
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(second.second.center().x()),
                       QString::number(second.second.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] {
        return s_server->xdotool({QStringLiteral("getactivewindow")}).trimmed().toULongLong() == second.first.toULongLong();
    })) << "the click did not give the pin the keyboard";
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return pins().size() == 1; })) << "Escape did not close the pin";
}

}  // namespace x11tests
