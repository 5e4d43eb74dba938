#include "WaylandSession.h"

#include "Platform/Linux/WaylandRegistry.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace wayland_registry_tests {

// What sway offers is read from its registry: the protocols the program's clipboard history,
// paste and capture speak. A socket where nothing answers gives none, after the time-out, rather
// than a hang; a name with no socket gives none at once.
TEST(WaylandRegistry, ListsTheCompositorsGlobalsOrNoneWhereNoneAnswers)
{
    QString why;
    const auto session = WaylandSession::start(&why);
    if (!session) SKIP_OR_FAIL_WITHOUT_WAYLAND(why);
    const auto globals = waylandGlobals(session->waylandDisplay());
    ASSERT_TRUE(globals);
    for (const char* name : {"wl_seat", "zwlr_data_control_manager_v1", "zwp_virtual_keyboard_manager_v1",
                             "zwlr_screencopy_manager_v1", "zwlr_foreign_toplevel_manager_v1"})
        EXPECT_TRUE(globals->contains(QLatin1String(name))) << name;

    TempFolder folder;
    const QString silent = folder.file(QStringLiteral("silent-0"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, silent.toLocal8Bit().constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    EXPECT_FALSE(waylandGlobals(silent, std::chrono::milliseconds(300)));
    ::close(listening);
    EXPECT_FALSE(waylandGlobals(folder.file(QStringLiteral("nothing-here"))));
}

}  // namespace wayland_registry_tests
