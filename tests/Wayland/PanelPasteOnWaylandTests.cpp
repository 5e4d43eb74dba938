#include "ProgramOnWayland.h"
#include "WaylandSession.h"

#include "Platform/Linux/WaylandKeyboard.h"

#include "support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace panel_paste_on_wayland_tests {

using namespace std::chrono_literals;

QString contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// As a user pastes from the history on sway: a copy made in the terminal, the panel opened by the
// desktop's key (the command-line action), Return on the newest item; the panel goes and the item
// reaches the terminal that was in front.
TEST(PanelPasteOnWayland, ReturnInThePanelPastesTheItemIntoTheTerminalInFront)
{
    QString why;
    const auto session = WaylandSession::start(&why);
    if (!session) SKIP_OR_FAIL_WITHOUT_WAYLAND(why);
    // A keyboard on the seat before any window, as on a user's session; it also types the Return.
    const auto keyboard = WaylandKeyboard::open(session->waylandDisplay());
    ASSERT_TRUE(keyboard);
    ProgramOnWayland program(*session);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.copyOnceWatching(QStringLiteral("从历史粘贴"))) << program.log().toStdString();

    TempFolder folder;
    const QString received = folder.file(QStringLiteral("received"));
    session->spawn({QStringLiteral("foot"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("stty -icanon -echo; exec cat > '%1'").arg(received)});
    ASSERT_TRUE(waitForSession([&] { return session->focusedApplication() == QLatin1String("foot"); }));

    int status = -1;
    session->run({TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"), QStringLiteral("--clipboard-history")}, {},
                 &status);
    ASSERT_TRUE(waitForSession([&] { return session->focusedTitle() == QStringLiteral("剪贴板历史"); }, 20s))
        << session->focusedTitle().toStdString() << "\n"
        << program.log().toStdString();
    keyboard->key(28, true);  // Return
    keyboard->key(28, false);
    EXPECT_TRUE(waitForSession([&] { return contents(received) == QStringLiteral("从历史粘贴"); }, 20s))
        << "received: " << contents(received).toStdString() << "\n"
        << program.log().toStdString();
}

}  // namespace panel_paste_on_wayland_tests
