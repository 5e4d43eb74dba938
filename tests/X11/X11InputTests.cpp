#include "X11Fixture.h"

#include "Platform/Linux/X11Connection.h"
#include "Platform/Linux/X11Input.h"
#include "Platform/QtKeyMap.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimHostInstalled.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace x11tests {

// Keys of a US keyboard by Mac virtual key code, as a person types them (the test's own table).
struct TypedKey {
    std::uint16_t code;
    bool shift;
};
const std::map<QChar, TypedKey>& usKeys()
{
    static const std::map<QChar, TypedKey> keys = [] {
        std::map<QChar, TypedKey> k;
        const char* letters = "asdfhgzxcvbqweryt";
        for (int i = 0; letters[i]; ++i) k[QLatin1Char(letters[i])] = {std::uint16_t(i >= 10 ? i + 1 : i), false};
        k[QLatin1Char('o')] = {31, false}, k[QLatin1Char('u')] = {32, false}, k[QLatin1Char('i')] = {34, false};
        k[QLatin1Char('p')] = {35, false}, k[QLatin1Char('l')] = {37, false}, k[QLatin1Char('j')] = {38, false};
        k[QLatin1Char('k')] = {40, false}, k[QLatin1Char('n')] = {45, false}, k[QLatin1Char('m')] = {46, false};
        for (auto [c, key] : std::map<QChar, TypedKey>(k)) k[c.toUpper()] = {key.code, true};
        k[QLatin1Char('1')] = {18, false}, k[QLatin1Char('!')] = {18, true}, k[QLatin1Char(' ')] = {49, false};
        k[QLatin1Char(',')] = {43, false}, k[QLatin1Char('\n')] = {36, false};
        return k;
    }();
    return keys;
}

class X11Input : public X11Fixture {
protected:
    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::shared_ptr<X11Connection> poster = X11Connection::open(s_server->display());
        ASSERT_TRUE(poster && poster->hasXTest());
        poster->setFakeInputObserver([this](std::uint8_t type, std::uint8_t detail) {
            std::lock_guard guard(m_sentMutex);
            m_sent.emplace_back(type, detail);
        });
        m_poster = poster;
        m_host.events().setOutput(makeX11EventOutput(poster));
    }
    void TearDown() override
    {
        if (m_poster) m_poster->setFakeInputObserver({});
        X11Fixture::TearDown();
    }
    // What went to the X server through XTEST since the last call: (X event type, key or button).
    std::vector<std::pair<std::uint8_t, std::uint8_t>> sent()
    {
        std::lock_guard guard(m_sentMutex);
        return std::exchange(m_sent, {});
    }

    void postKey(std::uint16_t code, EventFlags flags)
    {
        for (const bool down : {true, false}) {
            auto event = m_host.events().createKeyboardEvent(nullptr, code, down);
            ASSERT_TRUE(event);
            event->setFlags(flags);
            m_host.events().post(EventTapLocation::session, *event);
        }
    }
    void type(const QString& text)
    {
        for (const QChar c : text) {
            const auto key = usKeys().at(c);
            postKey(key.code, key.shift ? EventFlag::shift : 0);
        }
        ASSERT_TRUE(m_host.events().settle());
    }
    void click(Point at)
    {
        for (const auto type : {EventType::leftMouseDown, EventType::leftMouseUp}) {
            auto event = m_host.events().createMouseEvent(nullptr, type, at, 0);
            ASSERT_TRUE(event);
            m_host.events().post(EventTapLocation::hid, *event);
        }
        ASSERT_TRUE(m_host.events().settle());
    }
    void activate(X11Connection::Window window)
    {
        ASSERT_TRUE(waitUntil([&] {
            if (m_desktop->activeWindow() == window) return true;
            m_desktop->activate(window);
            return false;
        }));
    }
    static QString contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    SimHost::Installed m_owner;
    SimHost& m_host = m_owner.sim();
    std::shared_ptr<X11Connection> m_poster;
    std::mutex m_sentMutex;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> m_sent;
};

// The Mac's Control is the Super key, which a desktop keeps for itself when it is pressed and
// released alone (GNOME Shell's overview, Plasma's launcher): passed on by itself, or let up for a
// key that does not carry it (as ⌘C replaces a Control-C), it never reaches the server alone; it
// goes down with a key, a click or a wheel turn that it holds.
TEST_F(X11Input, TheSuperKeyGoesOutOnlyWithWhatItHolds)
{
    const auto super = QtKeyMap::x11KeyCode(59), h = QtKeyMap::x11KeyCode(4), c = QtKeyMap::x11KeyCode(8),
               control = QtKeyMap::x11KeyCode(55);
    ASSERT_TRUE(super && h && c && control);
    const auto flags = [&](EventFlags held) {
        auto event = m_host.events().createKeyboardEvent(nullptr, 59, true);
        ASSERT_TRUE(event);
        event->setType(EventType::flagsChanged);
        event->setFlags(held);
        m_host.events().post(EventTapLocation::session, *event);
    };
    const auto mouse = [&](EventType type) {
        auto event = m_host.events().createMouseEvent(nullptr, type, {5, 5}, 0);
        ASSERT_TRUE(event);
        m_host.events().post(EventTapLocation::session, *event);
    };
    enum { keyPress = 2, keyRelease = 3, buttonPress = 4, buttonRelease = 5 };
    using Sent = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
    const auto keys = [](const Sent& all) {
        Sent out;
        for (const auto& e : all)
            if (e.first == keyPress || e.first == keyRelease || e.first == buttonPress || e.first == buttonRelease)
                out.push_back(e);
        return out;
    };

    // Alone, and around a key that does not carry it: never sent.
    flags(EventFlag::control);
    flags(0);
    flags(EventFlag::control);
    postKey(8, EventFlag::command);
    flags(0);
    ASSERT_TRUE(m_host.events().settle());
    EXPECT_EQ(keys(sent()), (Sent{{keyPress, *control}, {keyPress, *c}, {keyRelease, *c}, {keyRelease, *control}}));

    // With a key that carries it, and held over a click.
    flags(EventFlag::control);
    postKey(4, EventFlag::control);
    mouse(EventType::leftMouseDown);
    mouse(EventType::leftMouseUp);
    flags(0);
    ASSERT_TRUE(m_host.events().settle());
    EXPECT_EQ(keys(sent()), (Sent{{keyPress, *super},
                                  {keyPress, *h},
                                  {keyRelease, *h},
                                  {keyRelease, *super},
                                  {keyPress, *super},
                                  {buttonPress, 1},
                                  {buttonRelease, 1},
                                  {keyRelease, *super}}));
}

TEST_F(X11Input, KeysPostedThroughTheEventStreamAreTypedIntoAnXtermRunningCat)
{
    const QString file = m_data.file(QStringLiteral("typed.txt"));
    const int term = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("exec cat > '%1'").arg(file)});
    const auto window = windowOf(term);
    ASSERT_TRUE(window);
    activate(window);

    // Shift goes down for the capitals and "!" only; a key the X keyboard lacks (keypad Clear) is
    // refused with a log line and types nothing.
    LogCapture log;
    type(QStringLiteral("Hello, World"));
    postKey(71, 0);
    type(QStringLiteral(" 1!\n"));
    EXPECT_TRUE(waitUntil([&] { return contents(file) == QStringLiteral("Hello, World 1!\n"); })) << contents(file).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("按键 71 不在 X 服务器的键盘上")), 1);

    // Control-D (Command is the Control key) ends cat, and with it the terminal.
    postKey(2, EventFlag::command);
    EXPECT_TRUE(waitUntil([&] { return s_server->ended(term); }));
}

TEST_F(X11Input, CommandVPastesTheClipboardIntoAQtFieldOfAnotherProcessClickedToTheFront)
{
    const QString program = qtClient();
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    const QString file = m_data.file(QStringLiteral("field.txt"));
    const int field = s_server->spawn({program, file}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    const int term = s_server->spawn({QStringLiteral("xterm")});
    const auto fieldWindow = windowOf(field), termWindow = windowOf(term);
    ASSERT_TRUE(fieldWindow && termWindow);
    activate(termWindow);

    // A click on the field's window (not covered by the terminal) brings it to the front.
    std::optional<Rect> target;
    ASSERT_TRUE(waitUntil([&] {
        const auto term = m_desktop->client(termWindow), field = m_desktop->client(fieldWindow);
        if (!term || !field) return false;
        for (const Point p :
             {Point{field->bounds.midX(), field->bounds.maxY() - 10}, Point{field->bounds.maxX() - 10, field->bounds.midY()}})
            if (!term->bounds.contains(p)) target = Rect(p, Size{1, 1});
        return target.has_value();
    }));
    click(target->origin);
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == fieldWindow; }));

    QProcess copier;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), s_server->display());
    copier.setProcessEnvironment(env);
    copier.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(copier.waitForStarted());
    copier.write(QStringLiteral("粘贴 paste").toUtf8());
    copier.closeWriteChannel();
    ASSERT_TRUE(waitUntil([&] {
        return s_server->run(
                   {QStringLiteral("xclip"), QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")})
               == QStringLiteral("粘贴 paste");
    }));

    postKey(9, EventFlag::command);
    ASSERT_TRUE(m_host.events().settle());
    EXPECT_TRUE(waitUntil([&] { return contents(file) == QStringLiteral("粘贴 paste"); })) << contents(file).toStdString();
    // Command came up again: a plain key types itself after the paste.
    type(QStringLiteral("v"));
    EXPECT_TRUE(waitUntil([&] { return contents(file) == QStringLiteral("粘贴 pastev"); })) << contents(file).toStdString();
    copier.kill();
    copier.waitForFinished();
}

}  // namespace x11tests
