#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/WaylandClipboard.h"
#include "Platform/Linux/WaylandKeyboard.h"
#include "Platform/Linux/WaylandRegistry.h"
#include "Platform/Linux/WaylandScreenCapture.h"
#include "Platform/Pasteboard.h"

#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <wayland-server.h>

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>

namespace compositor_without_extensions_tests {

// A compositor that offers a seat and nothing of what the program speaks beside the core protocol,
// as GNOME's does: no data-control, no virtual keyboard, no screen copy. It serves on a thread of
// its own, at a socket in a folder of the test's.
class BareCompositor {
public:
    explicit BareCompositor(const QString& socket) : m_display(wl_display_create())
    {
        wl_global_create(m_display, &wl_seat_interface, 1, nullptr,
                         [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
                             wl_resource_create(client, &wl_seat_interface, int(version), id);
                         });
        m_listening = wl_display_add_socket(m_display, socket.toLocal8Bit().constData()) == 0;
        if (m_listening) m_thread = std::thread([this] { wl_display_run(m_display); });
    }
    ~BareCompositor()
    {
        wl_display_terminate(m_display);
        if (m_thread.joinable()) m_thread.join();
        wl_display_destroy(m_display);
    }
    bool listening() const { return m_listening; }

private:
    wl_display* m_display;
    bool m_listening = false;
    std::thread m_thread;
};

// Each client says what the compositor lacks (so that the session can say what the program cannot
// do there), and the clipboard tells the user once that history needs an X11 session or the
// desktop's own clipboard extension, rather than watching nothing silently.
TEST(CompositorWithoutExtensions, EachClientSaysWhatIsMissingAndTheClipboardSaysWhatHistoryNeeds)
{
    TempFolder folder;
    const QString socket = folder.file(QStringLiteral("wayland-bare"));
    BareCompositor compositor(socket);
    ASSERT_TRUE(compositor.listening());

    EXPECT_EQ(waylandGlobals(socket), QStringList{QStringLiteral("wl_seat")});
    WaylandClipboard::Missing clipboard = WaylandClipboard::Missing::none;
    EXPECT_FALSE(WaylandClipboard::open(socket, &clipboard));
    EXPECT_EQ(clipboard, WaylandClipboard::Missing::noDataControl);
    WaylandKeyboard::Missing keyboard = WaylandKeyboard::Missing::none;
    EXPECT_FALSE(WaylandKeyboard::open(socket, &keyboard));
    EXPECT_EQ(keyboard, WaylandKeyboard::Missing::noVirtualKeyboard);
    WaylandScreencopy::Missing copy = WaylandScreencopy::Missing::none;
    EXPECT_FALSE(WaylandScreencopy::open(socket, &copy));
    EXPECT_EQ(copy, WaylandScreencopy::Missing::noScreencopy);

    WaylandClipboard::Missing nowhere = WaylandClipboard::Missing::none;
    EXPECT_FALSE(WaylandClipboard::open(folder.file(QStringLiteral("no-compositor")), &nowhere));
    EXPECT_EQ(nowhere, WaylandClipboard::Missing::noCompositor);

    LogCapture log;
    ScopedEnvironment wayland("WAYLAND_DISPLAY", socket.toLocal8Bit());
    const std::shared_ptr<Pasteboard> pasteboard = makeLinuxPasteboard();
    startLinuxPasteboard(*pasteboard);
    EXPECT_EQ(linuxClipboardRoute(*pasteboard), LinuxClipboardRoute::waylandWithoutDataControl);
    EXPECT_EQ(log.count(QStringLiteral("剪贴板历史需要 X11 会话或桌面自己的剪贴板扩展")), 1);
}

// Without data-control the clipboard's changes come from Qt's own clipboard, which hears of them
// only while one of the program's windows has the focus: the pasteboard says so (the watcher then
// follows the reports, never polls, and says which copies it hears). What the compositor hands over
// first is what the clipboard held before the program started, not a copy; each copy another client
// makes after that is told once and read, and the program's own write is not told as a copy.
TEST(CompositorWithoutExtensions, QtClipboardReportsDriveThePasteboard)
{
    TempFolder folder;
    const QString socket = folder.file(QStringLiteral("wayland-bare"));
    BareCompositor compositor(socket);
    ASSERT_TRUE(compositor.listening());
    ScopedEnvironment wayland("WAYLAND_DISPLAY", socket.toLocal8Bit());
    const std::shared_ptr<Pasteboard> pasteboard = makeLinuxPasteboard();
    startLinuxPasteboard(*pasteboard);
    ASSERT_EQ(linuxClipboardRoute(*pasteboard), LinuxClipboardRoute::waylandWithoutDataControl);
    EXPECT_TRUE(pasteboard->reportsChanges());
    EXPECT_TRUE(pasteboard->reportsChangesOnlyWhileFocused());

    int heard = 0;
    const Subscription observing = pasteboard->addChangeObserver([&] { ++heard; });
    const std::int64_t before = pasteboard->changeCount();
    QGuiApplication::clipboard()->setText(QStringLiteral("启动前复制的"));
    EXPECT_EQ(heard, 0) << "what the clipboard held at the start was told as a copy";
    EXPECT_EQ(pasteboard->changeCount(), before);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("启动前复制的"));
    QGuiApplication::clipboard()->setText(QStringLiteral("另一个程序的复制"));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(pasteboard->changeCount(), before + 1);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("另一个程序的复制"));

    PasteboardItem item;
    item.setString(QStringLiteral("程序写的"));
    const auto written = pasteboard->write({item});
    ASSERT_TRUE(written);
    EXPECT_EQ(heard, 1) << "the program's own write was told as a copy";
    EXPECT_EQ(pasteboard->changeCount(), *written);
}

}  // namespace compositor_without_extensions_tests
