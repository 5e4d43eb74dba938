#include "WaylandSession.h"

#include "Platform/EventFlags.h"
#include "Platform/EventSystem.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/WaylandKeyboard.h"
#include "Platform/Pasteboard.h"

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace paste_on_wayland_tests {

QString contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

Event key(EventType type, std::uint16_t code, EventFlags flags)
{
    Event event(type);
    event.setIntegerValueField(EventField::keyboardEventKeycode, code);
    event.setFlags(flags);
    return event;
}

// The program's paste on a Wayland session: the item on the clipboard through the compositor, then
// Command-V posted through the virtual keyboard. The terminal in front (foot, told by its
// application id) takes it as its own paste keys, Control+Shift+V, and what runs in it reads the
// item: a Control+V would have reached the program in it as a control character, a key without its
// modifiers as a letter.
TEST(PasteOnWayland, PostedCommandVPastesTheClipboardIntoTheFrontTerminal)
{
    QString why;
    const auto session = WaylandSession::start(&why);
    if (!session) SKIP_OR_FAIL_WITHOUT_WAYLAND(why);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", session->waylandDisplay().toUtf8());

    // The compositor runs with no input device: the seat has a keyboard once the virtual one is
    // there, as it has a real one on a user's session, before the terminal starts.
    WaylandKeyboard::Missing missing = WaylandKeyboard::Missing::none;
    const auto keyboard = WaylandKeyboard::open(session->waylandDisplay(), &missing);
    ASSERT_TRUE(keyboard) << int(missing);
    ASSERT_TRUE(keyboard->knowsToplevels());

    TempFolder folder;
    const QString received = folder.file(QStringLiteral("received"));
    session->spawn({QStringLiteral("foot"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("stty -icanon -echo; exec cat > '%1'").arg(received)});
    ASSERT_TRUE(waitForSession([&] { return session->focusedApplication() == QLatin1String("foot"); }));

    const std::shared_ptr<Pasteboard> pasteboard = makeLinuxPasteboard();
    startLinuxPasteboard(*pasteboard);
    PasteboardItem item;
    item.setString(QStringLiteral("粘贴到 foot 的文字"));
    ASSERT_TRUE(pasteboard->write({item}));

    ASSERT_TRUE(waitForSession([&] { return keyboard->activeApplicationId() == QStringLiteral("foot"); }));
    int others = 0;
    const auto output = makeWaylandPasteOutput(keyboard, [&](const Event&) { ++others; });
    output(key(EventType::keyDown, 9, EventFlag::command));
    output(key(EventType::keyUp, 9, EventFlag::command));
    output(Event(EventType::leftMouseDown));

    EXPECT_TRUE(waitForSession([&] { return contents(received) == QStringLiteral("粘贴到 foot 的文字"); }))
        << contents(received).toStdString();
    EXPECT_EQ(others, 1) << "a mouse event goes to the other output";
}

}  // namespace paste_on_wayland_tests
