// The mouse and pointer: line scrolling, Control with the wheel, the side buttons with their default
// actions and with settings changed for the test, and the fixed pointer speed on every mouse.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestDetail.h"
#include "Mouse/PointerAccelerationController.h"
#include "Platform/Event.h"
#include "Platform/Pointer.h"
#include "Platform/RawInput.h"
#include "Shared/Localization.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>

#include <cmath>
#include <map>

namespace {

enum : std::uint16_t { mouseKeyEquals = 24, mouseKeyControl = 59, mouseKeyLeftBracket = 33, mouseKeyRightBracket = 30 };
constexpr EventFlags mouseControlFlag = 0x40000, mouseCommandFlag = 0x100000;
const QString sideButtonText = QStringLiteral("hello side button");

// ["key": 3.5, …]: the pairs of a speed table, each key quoted.
QString speedTable(const std::map<QString, double>& speeds)
{
    if (speeds.empty()) return QStringLiteral("[:]");
    QStringList pairs;
    for (const auto& [key, speed] : speeds)
        pairs << SelfTestDetail::quoted(key) + QStringLiteral(": ") + SelfTestDetail::number(speed);
    return QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

void SelfTest::mouseTests(Next done)
{
    say(L("— 鼠标（M3、M4、M5）"));
    const MouseConfig& mouse = config().mouse;
    if (!mouse.enabled) {
        say(L("跳过：鼠标功能已关闭"));
        return done();
    }
    auto at = std::make_shared<Point>();
    std::vector<Step> steps;
    steps.push_back([this](Next next) { ensureFocus([next](bool) { next(); }); });
    steps.push_back([this, at](Next next) {
        *at = windowCenter();
        Pointer::current().warp(*at);
        sleep(200, next);
    });

    if (mouse.defaults.linearScroll && mouse.devices.empty() && !RawInput::current().holdsEveryEvent()) {
        // The desktop's own scrolling: the wheel reaches applications as it was turned.
        const int lines = mouse.defaults.scrollLines;
        steps.push_back([this, lines](Next next) {
            for (const QString& label : {L("慢转一格"), L("快转")})
                skipCheck(L("按行滚动（%@）每次 %ld 行", label, long(lines)), L("这个桌面上本程序只看滚轮，不改写滚动"));
            next();
        });
    } else if (mouse.defaults.linearScroll && mouse.devices.empty()) {
        const int lines = mouse.defaults.scrollLines;
        for (const auto& [delta, label] : {std::pair{-1, L("慢转一格")}, std::pair{-6, L("快转")}}) {
            steps.push_back([this, at, delta = delta](Next next) {
                scrollLog().clear();
                postScroll(*at, delta, 0);
                settle([this] { return !scrollLog().empty(); }, next);
            });
            steps.push_back([this, lines, label = label](Next next) {
                const bool ok = !scrollLog().empty() && std::fabs(scrollLog().back().dy) == double(lines);
                check(L("按行滚动（%@）每次 %ld 行", label, long(lines)), ok,
                      L("收到 %@", scrollLog().empty() ? L("无滚动事件") : SelfTestDetail::number(scrollLog().back().dy)));
                next();
            });
        }
    } else {
        steps.push_back([this](Next next) {
            say(L("跳过按行滚动：设置里关掉了，或者有按鼠标单独的设置"));
            next();
        });
    }

    if (mouse.ctrlWheelZoom) {
        steps.push_back([this](Next next) {
            keyLog().clear();
            scrollLog().clear();
            postFlags(mouseKeyControl, mouseControlFlag);
            sleep(30, next);
        });
        steps.push_back([this, at](Next next) {
            postScroll(*at, 1, mouseControlFlag);
            sleep(30, next);
        });
        steps.push_back([this](Next next) {
            postFlags(mouseKeyControl, 0);
            // A wheel event let through would come with the key: the pause gives it time to show.
            sleep(250, [this, next] { settle([this] { return !keyLog().empty(); }, next); });
        });
        steps.push_back([this](Next next) {
            expectKey(L("Ctrl+滚轮往上 → ⌘=（放大）"), mouseKeyEquals, mouseCommandFlag);
            check(L("Ctrl+滚轮不再滚动"), scrollLog().empty(), QString());
            next();
        });
    }

    if (mouse.backButton.action == SideButtonAction::back && mouse.forwardButton.action == SideButtonAction::forward) {
        for (const auto& [button, key, label] : {std::tuple{std::int64_t(3), mouseKeyLeftBracket, L("后退键 → ⌘[")},
                                                 std::tuple{std::int64_t(4), mouseKeyRightBracket, L("前进键 → ⌘]")}}) {
            steps.push_back([this, at, button = button](Next next) {
                keyLog().clear();
                postOtherMouse(button, *at);
                settle([this] { return !keyLog().empty(); }, next);
            });
            steps.push_back([this, key = key, label = label](Next next) {
                expectKey(L("侧键：%@", label), key, mouseCommandFlag);
                next();
            });
        }
    }
    steps.push_back([this, at](Next next) { sideButtonSettingsTest(*at, next); });
    sequence(std::move(steps), std::move(done));
}

void SelfTest::sideButtonSettingsTest(Point at, Next done)
{
    const SideButtonSetting savedBack = config().mouse.backButton;
    const SideButtonSetting savedForward = config().mouse.forwardButton;
    const bool windows = config().keyboard.layout == KeyboardLayoutKind::windows;
    updateConfig([windows](AppConfig& c) {
        c.mouse.backButton = SideButtonSetting{SideButtonAction::none, std::nullopt};
        c.mouse.forwardButton = SideButtonSetting{SideButtonAction::shortcut, WinShortcut{0, windows ? 4 : 2}};
    });
    // From here on every way out puts the two settings back, also when the run goes away.
    m_sideButtonRestore = [this, savedBack, savedForward] {
        updateConfig([savedBack, savedForward](AppConfig& c) {
            c.mouse.backButton = savedBack;
            c.mouse.forwardButton = savedForward;
        });
    };
    auto selection = [this]() -> std::pair<int, int> {
        if (!textView()) return {0, 0};
        const QTextCursor cursor = textView()->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    };
    const int length = int(sideButtonText.size());
    sequence({[this](Next next) { sleep(200, next); }, [this](Next next) { setText(sideButtonText, 3, next); },
              [this, at, selection, length](Next next) {
                  postOtherMouse(4, at);
                  waitUntil(
                      1.0,
                      [selection, length] {
                          return selection() == std::pair<int, int>{0, length};
                      },
                      [this, selection, next](bool ok) {
                          const auto [location, size] = selection();
                          check(L("侧键设成 ⌘A：和按 ⌘A 一样全选"), ok, L("选区 %@", SelfTestDetail::range(location, size)));
                          next();
                      });
              },
              [this, at](Next next) {
                  keyLog().clear();
                  buttonLog().clear();
                  postOtherMouse(3, at);
                  // A key made of the press would come with it: the pause gives it time to show.
                  sleep(250, [this, next] { settle([this] { return !buttonLog().empty(); }, next); });
              },
              [this](Next next) {
                  QStringList buttons;
                  for (const std::int64_t button : buttonLog()) buttons << QString::number(button);
                  check(L("侧键设成不处理：原样交给程序"), keyLog().empty() && buttonLog() == std::vector<std::int64_t>{3},
                        L("收到按键 %ld 个，侧键 %@", long(keyLog().size()),
                          QLatin1Char('[') + buttons.join(QStringLiteral(", ")) + QLatin1Char(']')));
                  next();
              }},
             [this, done = std::move(done)] {
                 if (auto restore = std::exchange(m_sideButtonRestore, nullptr)) restore();
                 done();
             });
}

void SelfTest::pointerSpeedTest(Next done)
{
    if (!config().mouse.enabled) return done();
    auto controller = std::make_shared<PointerAccelerationController>();
    controller->client = PointerAccelerationController::makeClient();
    const std::map<QString, double> before = controller->currentSpeeds();
    if (before.empty()) {
        say(L("跳过指针速度：没有检测到鼠标"));
        // Its two checks: the speed set and the speed restored.
        countSkipped(2, L("没有检测到鼠标"));
        return done();
    }
    MouseConfig test = config().mouse;
    test.defaults.linearPointer = true;
    test.defaults.pointerSpeed = 3.5;
    test.devices.clear();
    controller->apply(test);
    sleep(100, [this, controller, before, done = std::move(done)]() mutable {
        const std::map<QString, double> applied = controller->currentSpeeds();
        controller->apply(config().mouse);
        sleep(100, [this, controller, before, applied, done = std::move(done)] {
            const std::map<QString, double> after = controller->currentSpeeds();
            bool all = true;
            for (const auto& entry : applied) all = all && entry.second == 3.5;
            check(L("指针速度能调到 3.5 倍（系统最快 3 倍）"), all, L("读到 %@", speedTable(applied)));
            check(L("指针速度恢复原样"), after == before, L("原来 %@，现在 %@", speedTable(before), speedTable(after)));
            done();
        });
    });
}
