#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Base/SerialQueue.h"
#include "Platform/Accessibility.h"
#include "Platform/EventSystem.h"
#include "Platform/Host.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowServer.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <map>

// The simulated applications observed as a real observer would: keys enter on the simulated
// keyboard (HID), and the results are read through accessibility, the window list, the pasteboard
// and what the terminal received.
namespace SimApplicationTestsFixtures {

namespace Keys {
constexpr std::uint16_t shift = 56, command = 55, option = 58, control = 59;
constexpr std::uint16_t deleteKey = 51, forwardDelete = 117, left = 123, right = 124, down = 125, up = 126, returnKey = 36;
constexpr std::uint16_t a = 0, c = 8, v = 9, x = 7, z = 6;
}  // namespace Keys

// The US keyboard's key for each letter and the space, as the test types them.
const std::map<QChar, std::uint16_t>& keyOf()
{
    static const std::map<QChar, std::uint16_t> keys = [] {
        const char* letters = "asdfhgzxcv_bqweryt";
        std::map<QChar, std::uint16_t> m;
        for (int i = 0; letters[i]; ++i)
            if (letters[i] != '_') m[QLatin1Char(letters[i])] = std::uint16_t(i);
        const std::pair<char, std::uint16_t> rest[] = {{'o', 31}, {'u', 32}, {'i', 34}, {'p', 35}, {'l', 37},
                                                       {'j', 38}, {'k', 40}, {'n', 45}, {'m', 46}, {' ', 49}};
        for (auto [c, k] : rest) m[QLatin1Char(c)] = k;
        return m;
    }();
    return keys;
}

class SimWorldScenario : public ::testing::Test {
public:
    SimEventSystem& events() { return sim->events(); }

    // Presses a key with modifier keys held, as a person does.
    void chord(std::initializer_list<std::uint16_t> modifiers, std::uint16_t key, bool autorepeat = false)
    {
        for (auto m : modifiers) events().press(m);
        events().press(key, autorepeat);
        events().release(key);
        for (auto m : modifiers) events().release(m);
    }
    void type(const QString& text)
    {
        for (QChar ch : text) {
            const bool upper = ch.isUpper();
            const std::uint16_t key = keyOf().at(ch.toLower());
            if (upper)
                chord({Keys::shift}, key);
            else
                chord({}, key);
        }
    }
    void mouse(EventType type, Point at)
    {
        events().post(EventTapLocation::hid, *events().createMouseEvent(nullptr, type, at, 0));
        ASSERT_TRUE(events().settle());
    }

    // The front application's focused text, as accessibility gives it.
    std::pair<QString, TextRange> focusedText()
    {
        EXPECT_TRUE(events().settle());
        Accessibility& ax = Host::current().accessibility();
        AXAnyValue focused, value, range;
        EXPECT_EQ(ax.copyAttributeValue(ax.systemWide(), QStringLiteral("AXFocusedUIElement"), focused), AXError::success);
        if (!focused.element()) return {};
        ax.copyAttributeValue(*focused.element(), QStringLiteral("AXValue"), value);
        ax.copyAttributeValue(*focused.element(), QStringLiteral("AXSelectedTextRange"), range);
        TextRange r{-1, -1};
        if (range.value()) range.value()->get(r);
        return {value.string() ? *value.string() : QString(), r};
    }

    template <typename App>
    std::shared_ptr<App> launchInFront()
    {
        auto app = sim->launch<App>();
        sim->desktop().activate(app->pid());
        return app;
    }

    SimHost::Scope sim;
};

}  // namespace SimApplicationTestsFixtures

using namespace SimApplicationTestsFixtures;

TEST_F(SimWorldScenario, TheTextEditorEditsAsAMacTextField)
{
    struct Case {
        const char* name;
        std::function<void(SimWorldScenario&)> steps;
        QString value;
        TextRange selection;
    };
    const std::vector<Case> cases{
        {"typing, Shift for capitals",
         [](auto& t) { t.type(QStringLiteral("Hello world")); },
         QStringLiteral("Hello world"),
         {11, 0}},
        {"two words back, then select to the line end",
         [](auto& t) {
             t.type(QStringLiteral("hello brave world"));
             t.chord({Keys::option}, Keys::left);
             t.chord({Keys::option}, Keys::left);
             t.chord({Keys::shift, Keys::command}, Keys::right);
         },
         QStringLiteral("hello brave world"),
         {6, 11}},
        {"option-delete takes the word before the caret",
         [](auto& t) {
             t.type(QStringLiteral("hello brave world"));
             t.chord({Keys::option}, Keys::deleteKey);
         },
         QStringLiteral("hello brave "),
         {12, 0}},
        {"select all, then typing replaces everything",
         [](auto& t) {
             t.type(QStringLiteral("draft one"));
             t.chord({Keys::command}, Keys::a);
             t.type(QStringLiteral("x"));
         },
         QStringLiteral("x"),
         {1, 0}},
        {"an autorepeating delete deletes on every repeat",
         [](auto& t) {
             t.type(QStringLiteral("abcdef"));
             t.events().press(Keys::deleteKey);
             t.events().press(Keys::deleteKey, true);
             t.events().press(Keys::deleteKey, true);
             t.events().release(Keys::deleteKey);
         },
         QStringLiteral("abc"),
         {3, 0}},
        {"return breaks the line, undo takes back the last edit",
         [](auto& t) {
             t.type(QStringLiteral("ab"));
             t.chord({}, Keys::returnKey);
             t.type(QStringLiteral("c"));
             t.chord({Keys::command}, Keys::z);
         },
         QStringLiteral("ab\n"),
         {3, 0}},
        {"up keeps the column, Shift+Command+Down selects to the end",
         [](auto& t) {
             t.type(QStringLiteral("abc"));
             t.chord({}, Keys::returnKey);
             t.type(QStringLiteral("de"));
             t.chord({}, Keys::up);
             t.chord({Keys::shift, Keys::command}, Keys::down);
         },
         QStringLiteral("abc\nde"),
         {2, 4}},
        {"forward delete at the line start, command-delete from the line end",
         [](auto& t) {
             t.type(QStringLiteral("hello world"));
             t.chord({Keys::command}, Keys::left);
             t.chord({}, Keys::forwardDelete);
             t.chord({Keys::command}, Keys::right);
             t.chord({Keys::option}, Keys::left);
             t.chord({Keys::command}, Keys::deleteKey);
         },
         QStringLiteral("world"),
         {0, 0}},
        {"keys without an entry do nothing",
         [](auto& t) {
             t.type(QStringLiteral("ab"));
             t.chord({Keys::control}, Keys::a);
             t.chord({Keys::option}, Keys::x);
         },
         QStringLiteral("ab"),
         {2, 0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto editor = launchInFront<SimTextEditor>();
        row.steps(*this);
        const auto [value, selection] = focusedText();
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(selection, row.selection);
        sim->desktop().terminate(editor->pid());
    }
}

TEST_F(SimWorldScenario, TheBoundsOfARangeFollowTheEditorsLines)
{
    auto editor = launchInFront<SimTextEditor>();
    type(QStringLiteral("ab"));
    chord({}, Keys::returnKey);
    type(QStringLiteral("cd"));
    ASSERT_TRUE(events().settle());
    Accessibility& ax = Host::current().accessibility();
    AXAnyValue bounds;
    ASSERT_EQ(
        ax.copyParameterizedAttributeValue(*editor->field(), QStringLiteral("AXBoundsForRange"), AXValue::range({3, 2}), bounds),
        AXError::success);
    // The text area lies below the title bar at (100, 128); the second line starts 16 points down.
    EXPECT_EQ(bounds, AXAnyValue(AXValue::rect(Rect(104, 146, 16, 16))));
}

TEST_F(SimWorldScenario, CopyInTheEditorPastesIntoTheFieldAndTheTerminalGetsABracketedPaste)
{
    auto editor = launchInFront<SimTextEditor>();
    type(QStringLiteral("from the editor"));
    chord({Keys::option, Keys::shift}, Keys::left);  // select "editor"
    chord({Keys::command}, Keys::c);
    ASSERT_TRUE(events().settle());
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("editor"));
    EXPECT_EQ(focusedText().first, QStringLiteral("from the editor"));  // copying changes nothing

    auto login = launchInFront<SimSingleLineApplication>();
    type(QStringLiteral("my "));
    chord({Keys::command}, Keys::v);
    chord({}, Keys::returnKey);  // a single line takes no line break
    EXPECT_EQ(focusedText(), std::make_pair(QStringLiteral("my editor"), TextRange{9, 0}));

    // The program changes the field through accessibility; the next key starts from there.
    Accessibility& ax = Host::current().accessibility();
    const AXUIElement field = *login->field();
    ax.setAttributeValue(field, QStringLiteral("AXSelectedTextRange"), AXValue::range({0, 2}));
    chord({Keys::command}, Keys::x);
    EXPECT_EQ(focusedText(), std::make_pair(QStringLiteral(" editor"), TextRange{0, 0}));
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("my"));

    auto terminal = launchInFront<SimTerminal>();
    type(QStringLiteral("ls"));
    chord({Keys::command}, Keys::v);
    chord({Keys::control}, Keys::c);
    ASSERT_TRUE(events().settle());
    EXPECT_EQ(terminal->input(), QByteArray("ls\x1b[200~my\x1b[201~\x03"));
}

TEST_F(SimWorldScenario, ABrowserHasATextFieldOnlyWhileItsPageFocusesOne)
{
    auto browser = launchInFront<SimBrowser>();
    type(QStringLiteral("ignored"));
    EXPECT_EQ(focusedText().first, QString());  // the web area holds no text
    EXPECT_FALSE(browser->field());

    browser->focusField(QStringLiteral("q="));
    type(QStringLiteral("cats"));
    EXPECT_EQ(focusedText(), std::make_pair(QStringLiteral("q=cats"), TextRange{6, 0}));
    browser->blurField();
    type(QStringLiteral("x"));
    EXPECT_FALSE(browser->field());
}

TEST_F(SimWorldScenario, MouseEventsGoToTheWindowUnderThePointer)
{
    auto editor = sim->launch<SimTextEditor>();  // window at (100, 100, 600, 400)
    auto login = launchInFront<SimSingleLineApplication>();  // window at (200, 200, 400, 200), in front
    const Point editorOnly{120, 150};

    // A scroll reaches the window under the pointer, not the front application.
    mouse(EventType::mouseMoved, editorOnly);
    EXPECT_EQ(sim->simPointer().location(), editorOnly);
    events().post(EventTapLocation::hid, *events().createScrollWheelEvent(nullptr, -3, 0));
    ASSERT_TRUE(events().settle());
    auto scrolls = [&](int pid) {
        int n = 0;
        for (const auto& e : events().received(pid)) n += e.type() == EventType::scrollWheel;
        return n;
    };
    EXPECT_EQ(scrolls(editor->pid()), 1);
    EXPECT_EQ(scrolls(login->pid()), 0);
    EXPECT_EQ(sim->desktop().frontApplication()->pid, login->pid());

    // A click on the background window activates its application.
    mouse(EventType::leftMouseDown, editorOnly);
    mouse(EventType::leftMouseUp, editorOnly);
    EXPECT_EQ(sim->desktop().frontApplication()->pid, editor->pid());
    EXPECT_EQ(sim->host().windowServer().onScreenWindows().front().ownerPID, editor->pid());

    // A drag that starts on the title bar moves the window, in the list and in accessibility.
    Accessibility& ax = Host::current().accessibility();
    AXAnyValue fieldBefore;
    ax.copyAttributeValue(*editor->field(), QStringLiteral("AXPosition"), fieldBefore);
    mouse(EventType::leftMouseDown, {300, 110});
    mouse(EventType::leftMouseDragged, {320, 130});
    mouse(EventType::leftMouseDragged, {350, 160});
    mouse(EventType::leftMouseUp, {350, 160});
    EXPECT_EQ(sim->simWindows().window(editor->windowNumber())->bounds, Rect(150, 150, 600, 400));
    AXAnyValue position, fieldAfter;
    ax.copyAttributeValue(editor->window(), QStringLiteral("AXPosition"), position);
    ax.copyAttributeValue(*editor->field(), QStringLiteral("AXPosition"), fieldAfter);
    EXPECT_EQ(position, AXAnyValue(AXValue::point({150, 150})));
    Point before, after;
    ASSERT_TRUE(fieldBefore.value()->get(before) && fieldAfter.value()->get(after));
    EXPECT_EQ(after, Point({before.x + 50, before.y + 50}));

    // A drag inside the window's content moves nothing.
    mouse(EventType::leftMouseDown, {400, 400});
    mouse(EventType::leftMouseDragged, {450, 450});
    mouse(EventType::leftMouseUp, {450, 450});
    EXPECT_EQ(sim->simWindows().window(editor->windowNumber())->bounds, Rect(150, 150, 600, 400));
}

TEST(SimWorldLifetime, AnObserverOfTheDesktopAndTheWindowServerNeverOutlivesItsOwner)
{
    SimHost::Scope sim;
    struct Watcher {
        bool alive = true;
        int calls = 0;
        Subscription desktop;
        Subscription windows;
    };
    Gate gate;
    auto watcher = std::make_unique<Watcher>();
    watcher->desktop = sim->desktop().addObserver([&, w = watcher.get()](SimDesktop::Change, const SimDesktop::Application&) {
        gate.pass();
        EXPECT_TRUE(w->alive);
        ++w->calls;
    });
    watcher->windows = sim->simWindows().addMoveObserver([w = watcher.get()](std::uint32_t, Rect, Rect) {
        EXPECT_TRUE(w->alive);
        ++w->calls;
    });

    // A launch on another thread is being delivered while the watcher goes.
    std::thread launcher([&] { sim->desktop().launch(QStringLiteral("com.example.Late"), QStringLiteral("Late")); });
    gate.awaitArrival();
    auto destroyed = std::async(std::launch::async, [&] {
        watcher->desktop.cancel();
        watcher->windows.cancel();
        watcher->alive = false;
        watcher.reset();
    });
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    gate.open();
    destroyed.get();
    launcher.join();

    // Later changes reach no one (under AddressSanitizer a call would be a use after free).
    const auto app = sim->launch<SimTextEditor>();
    sim->simWindows().moveBy(app->windowNumber(), 10, 10);
    sim->desktop().terminate(app->pid());
}

TEST(SimWorldMemory, WithALimitAnApplicationKeepsOnlyItsLastEvents)
{
    SimHost::Options options;
    options.receivedLimit = 3;
    SimHost::Scope sim(std::move(options));
    const auto app = sim->desktop().launch(QStringLiteral("com.example.Quiet"), QStringLiteral("Quiet"));
    sim->desktop().activate(app.pid);
    for (std::uint16_t key = 0; key < 5; ++key)
        sim->events().post(EventTapLocation::hid, *sim->events().createKeyboardEvent(nullptr, key, true));
    ASSERT_TRUE(sim->events().settle());
    std::vector<std::uint16_t> kept;
    for (const auto& e : sim->events().received(app.pid)) kept.push_back(e.keyCode());
    EXPECT_EQ(kept, (std::vector<std::uint16_t>{2, 3, 4}));
}
