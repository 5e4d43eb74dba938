// The Windows-style system shortcuts: Alt+F4, Win+Space, Alt+Tab and Win+E, each read back from the
// test window, the input source, the front application and the Finder's windows.
#include "App/SelfTest/SelfTest.h"

#include "Platform/AXUIElement.h"
#include "Platform/EventSystem.h"
#include "Platform/RawInput.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/DesktopWords.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/Window/FocusInspector.h"

#include <algorithm>
#include <set>

namespace {

enum : std::uint16_t { shortcutKeyF4 = 118, shortcutKeyQ = 12, shortcutKeySpace = 49, shortcutKeyTab = 48, shortcutKeyE = 14 };
constexpr EventFlags shortcutCommand = 0x100000;
constexpr EventFlags shortcutModifierMask = 0x1E0000;

std::optional<QString> frontBundleID()
{
    const auto front = Workspace::current().frontmostApplication();
    return front ? front->bundleIdentifier : std::nullopt;
}

QString orQuestionMark(const std::optional<QString>& text) { return text ? *text : QStringLiteral("?"); }

}  // namespace

void SelfTest::altF4Test(Next done)
{
    if (!config().keyboard.systemShortcuts) return done();
    say(L("— 系统快捷键（K3）"));
    ensureFocus([this, done = std::move(done)](bool focused) mutable {
        // Without the focus an Alt+F4 turned into ⌘Q would quit whatever is in front.
        if (!focused) {
            ++m_failed;
            say(L("❌ Alt+F4：测试窗口无法聚焦，未发送测试按键"));
            return done();
        }
        // Each check runs once the test window has received the key.
        auto received = [this] { return !keyLog().empty(); };
        press(shortcutKeyF4, {Mod::alt}, 250, [this, received, done = std::move(done)]() mutable {
            settle(received, [this, received, done = std::move(done)]() mutable {
                expectKey(QStringLiteral("Alt+F4 → ⌘Q"), shortcutKeyQ, shortcutCommand);
                press(shortcutKeyF4, {Mod::win}, 250, [this, received, done = std::move(done)] {
                    settle(received, [this, done] {
                        expectKey(L("另一种模式下的 Alt+F4 → ⌘Q"), shortcutKeyQ, shortcutCommand);
                        done();
                    });
                });
            });
        });
    });
}

void SelfTest::winSpaceTest(Next done)
{
    if (!config().keyboard.systemShortcuts) return done();
    ensureFocus([this, done = std::move(done)](bool focused) mutable {
        if (!focused) return done();
        const std::optional<QString> before = (m_environment ? *m_environment : FrontAppTracker::shared()).inputSourceID.read();
        press(shortcutKeySpace, {Mod::win}, 900, [this, before, done = std::move(done)]() mutable {
            const std::optional<QString> after = (m_environment ? *m_environment : FrontAppTracker::shared())
                                                     .inputSourceID.read();
            if (before == after) {
                say(L("Win+Space：输入法没有变化（只有一个输入法时正常），需要人工确认"));
                return done();
            }
            check(L("Win+Space 切换输入法（%@ → %@）", orQuestionMark(before), orQuestionMark(after)), true, QString());
            // Back to the first input source; what that does is not looked at.
            press(shortcutKeySpace, {Mod::win}, 900, std::move(done));
        });
    });
}

void SelfTest::altTabTest(Next done)
{
    if (!config().keyboard.systemShortcuts) return done();
    ensureFocus([this, done = std::move(done)](bool focused) mutable {
        if (!focused) return done();
        const KeyboardLayoutKind layout = mapper().config.layout;
        const std::uint16_t altKey = keyCode(Mod::alt, layout);
        const EventFlags altFlag = flag(Mod::alt, layout);
        // Where the taps hold only the program's own commands, Alt+Tab is the window manager's: the
        // keys go past the program's tap to it, as the user's keys do there.
        const bool pastTap = !RawInput::current().holdsEveryEvent();
        // With no other program in the switcher (no window of another program on the desktop)
        // nothing can come to the front: the keys still go, for the release check.
        const std::optional<QString> own = ownBundleID();
        const std::vector<RunningApplication> running = Workspace::current().runningApplications();
        const bool another = std::any_of(running.begin(), running.end(), [&own](const RunningApplication& app) {
            return app.bundleIdentifier != own && app.activationPolicy == RunningApplication::ActivationPolicy::regular;
        });
        sequence({[this, altKey, altFlag, pastTap](Next next) {
                      postFlags(altKey, altFlag, pastTap);
                      sleep(60, next);
                  },
                  [this, altFlag, pastTap](Next next) {
                      postKey(shortcutKeyTab, true, altFlag, pastTap);
                      sleep(30, next);
                  },
                  [this, altFlag, pastTap](Next next) {
                      postKey(shortcutKeyTab, false, altFlag, pastTap);
                      sleep(500, next);
                  },
                  [this, altKey, pastTap, own, another](Next next) {
                      postFlags(altKey, 0, pastTap);
                      waitUntil(
                          2.0, [own] { return frontBundleID() != own; },
                          [this, next, another](bool switched) {
                              const auto front = Workspace::current().frontmostApplication();
                              if (!another)
                                  skipCheck(L("Alt+Tab 切换到上一个程序"), L("没有别的程序可以切换过去"));
                              else
                                  check(L("Alt+Tab 切换到上一个程序"), switched,
                                        L("前台程序：%@", orQuestionMark(front ? front->localizedName : std::nullopt)));
                              const EventFlags held = EventSystem::current().flagsState(EventSourceStateID::combinedSessionState);
                              check(L("松开 Alt 后 ⌘ 也松开了"), !(held & shortcutCommand),
                                    L("仍按着：%ld", long(held & shortcutModifierMask)));
                              next();
                          });
                  },
                  [this](Next next) { ensureFocus([next](bool) { next(); }); }},
                 std::move(done));
    });
}

void SelfTest::winETest(Next done)
{
    if (!config().keyboard.systemShortcuts) return done();
    ensureFocus([this, done = std::move(done)](bool focused) mutable {
        if (!focused) return done();
        const std::vector<QString> existing = finderWindowTitles();
        const std::set<QString> before(existing.begin(), existing.end());
        press(shortcutKeyE, {Mod::win}, 300, [this, before, done = std::move(done)]() mutable {
            waitUntil(
                revealSeconds, [] { return frontBundleID() == finderBundleID(); },
                [this, before, done = std::move(done)](bool front) mutable {
                    check(L("Win+E 打开 %@", DesktopWords::fileManagerInLines()), front, QString());
                    sleep(500, [this, before, done = std::move(done)]() mutable {
                        // Only the windows the shortcut opened.
                        closeFinderWindows([&before](const QString& title) { return !before.count(title); });
                        ensureFocus([done = std::move(done)](bool) { done(); });
                    });
                });
        });
    });
}
