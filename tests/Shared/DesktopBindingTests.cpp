// What the user enters in the desktop's keyboard settings to run one of the program's commands.
#include "Shared/DesktopBinding.h"

#include "Platform/Sim/SimHost.h"
#include "Shared/Config/WinModifiers.h"

#include <gtest/gtest.h>

using Binding = SessionAbilities::Binding;

TEST(DesktopBinding, SwayNamesKeysByTheirKeysymsAndModifiersByTheirModNames)
{
    const struct {
        WinShortcut keys;
        const char* sway;
    } cases[] = {
        {{9, WinModifiers::win}, "Mod4+v"},
        {{9, WinModifiers::win | WinModifiers::shift}, "Mod4+Shift+v"},
        {{0, WinModifiers::ctrl | WinModifiers::alt}, "Control+Mod1+a"},
        {{123, WinModifiers::win}, "Mod4+Left"},
        {{49, WinModifiers::ctrl}, "Control+space"},
        {{29, WinModifiers::alt}, "Mod1+0"},
        {{122, 0}, "F1"},
        {{111, WinModifiers::shift}, "Shift+F12"},
        {{116, WinModifiers::win}, "Mod4+Prior"},
        {{47, WinModifiers::ctrl}, "Control+period"},
        {{36, WinModifiers::win}, "Mod4+Return"},
        // No key at that place: nothing to bind.
        {{200, WinModifiers::win}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopBinding::swayKeys(c.keys), QString::fromLatin1(c.sway)) << c.sway;
}

TEST(DesktopBinding, TheCommandIsQuotedForTheShellOnlyWhereItNeedsIt)
{
    EXPECT_EQ(DesktopBinding::command("/opt/Tovrane.app/Contents/MacOS/Tovrane", "--clipboard-history"),
              QStringLiteral("/opt/Tovrane.app/Contents/MacOS/Tovrane --clipboard-history"));
    EXPECT_EQ(DesktopBinding::command("/home/u/my apps/Tovrane", "--capture"),
              QStringLiteral("'/home/u/my apps/Tovrane' --capture"));
    // A quote, and sway's command separators, cannot break out of the program's path.
    EXPECT_EQ(DesktopBinding::command("/tmp/it's;x,y", "--file-search"), QStringLiteral("'/tmp/it'\\''s;x,y' --file-search"));
}

TEST(DesktopBinding, EachDesktopGetsItsOwnForm)
{
    SimHost::Scope sim;
    const WinShortcut winV{9, WinModifiers::win};
    const QString command = QStringLiteral("/p/Tovrane --clipboard-history");
    EXPECT_EQ(DesktopBinding::text(Binding::sway, winV, command),
              QStringLiteral("bindsym Mod4+v exec /p/Tovrane --clipboard-history"));
    for (Binding b : {Binding::kde, Binding::gnome, Binding::none}) {
        const QString text = DesktopBinding::text(b, winV, command);
        EXPECT_TRUE(text.contains(command) && text.contains(winV.title())) << text.toStdString();
        EXPECT_FALSE(text.startsWith(QStringLiteral("bindsym")));
    }
    // Without keys (or a key sway has no name for) the command is given to bind to keys of one's choice.
    EXPECT_FALSE(DesktopBinding::text(Binding::sway, std::nullopt, command).startsWith(QStringLiteral("bindsym")));
    EXPECT_TRUE(DesktopBinding::text(Binding::sway, WinShortcut{200, WinModifiers::win}, command).contains(command));
}
