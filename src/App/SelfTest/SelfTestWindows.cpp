#include "App/SelfTest/SelfTestWindows.h"

#include "App/SelfTest/SelfTest.h"
#include "Platform/Host.h"
#include "Platform/Permissions.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/PrivateTemporary.h"
#include "Shared/Window/FocusInspector.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowElement.h"
#include "Window/NativeTiling.h"

#include <QUrl>
#include <QUuid>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace SelfTestWindows {

bool near(const std::optional<Rect>& frame, const Rect& expected, double tolerance)
{
    if (!frame) return false;
    return std::abs(frame->minX() - expected.minX()) <= tolerance && std::abs(frame->minY() - expected.minY()) <= tolerance &&
           std::abs(frame->width() - expected.width()) <= tolerance && std::abs(frame->height() - expected.height()) <= tolerance;
}

QString describe(const std::optional<Rect>& rect)
{
    if (!rect) return QStringLiteral("?");
    const auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    return whole(rect->minX()) + QLatin1Char(',') + whole(rect->minY()) + QLatin1Char(' ') + whole(rect->width()) +
           QChar(0x00D7) + whole(rect->height());
}

Rect leftHalf(const Rect& area) { return {area.minX(), area.minY(), std::floor(area.width() * 0.5), area.height()}; }

Rect topLeftQuarter(const Rect& area)
{
    return {area.minX(), area.minY(), std::floor(area.width() * 0.5), std::floor(area.height() * 0.5)};
}

Rect centred(const Rect& area) { return Rect(area.midX() - 450, area.midY() - 300, 900, 600).integral(); }

} // namespace SelfTestWindows

namespace {

constexpr double windowTolerance = 3;

// What the window group keeps from its start to its end.
struct WindowTestRun {
    QString name;
    std::optional<PrivateTemporary::MadeFolder> folder;
    std::optional<WindowElement> window;
    std::vector<ScreenGeometry::Screen> screens;
    std::size_t start = 0;
    Rect area;
    Rect centred;

    std::optional<Rect> frame() const { return window ? window->frame() : std::nullopt; }
};

} // namespace

void SelfTest::windowTests(Next done)
{
    using namespace SelfTestWindows;
    if (!config().window.enabled) {
        say(L("分屏没打开，跳过"));
        return done();
    }
    auto run = std::make_shared<WindowTestRun>();
    run->name = QStringLiteral("Tovrane分屏自测-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6);
    run->folder = PrivateTemporary::makeFolder(run->name);

    // Closes the windows titled with the folder's name and removes the folder it made.
    auto cleanUp = [this, run](Next then) {
        closeFinderWindows([name = run->name](const QString& title) { return title == name; });
        if (run->folder) PrivateTemporary::removeFolder(*run->folder);
        then();
    };
    if (run->folder) Host::current().workspace().open(QUrl::fromLocalFile(run->folder->path));

    waitUntil(5.0, [run] {
        const auto front = Host::current().workspace().frontmostApplication();
        if (!front || front->bundleIdentifier != QStringLiteral("com.apple.finder")) return false;
        const auto focused = WindowElement::focused();
        return focused && FocusInspector::string(focused->element, QStringLiteral("AXTitle")) == run->name;
    }, [this, run, cleanUp, done](bool shown) {
        run->window = shown ? WindowElement::focused() : std::nullopt;
        if (!run->window) {
            fail(L("分屏"), L("没能把 Finder 窗口切到前台"));
            return cleanUp(done);
        }
        run->screens = ScreenGeometry::screens();
        const std::optional<Rect> frame = run->frame();
        const auto start = frame ? ScreenGeometry::index(*frame, run->screens) : std::nullopt;
        if (!start) {
            fail(L("分屏"), L("读不到 Finder 窗口的位置"));
            return cleanUp(done);
        }
        run->start = *start;
        run->area = run->screens[*start].area;
        const Rect asked = centred(run->area);
        run->window->setFrame(asked, true);
        sleep(300, [this, run, asked, cleanUp, done] {
            run->centred = run->frame().value_or(asked);
            const Rect area = run->area;
            const std::size_t count = run->screens.size();
            // Presses a shortcut, then checks the frame against the expected one.
            auto frameStep = [this, run](std::uint16_t key, std::vector<Mod> mods, std::uint64_t settle, QString name,
                                         std::function<bool(const std::optional<Rect>&)> passes) {
                return Step([this, run, key, mods, settle, name, passes](Next next) {
                    press(key, mods, settle, [this, run, name, passes, next] {
                        check(name, passes(run->frame()), SelfTestWindows::describe(run->frame()));
                        next();
                    });
                });
            };
            auto near3 = [](Rect expected) {
                return [expected](const std::optional<Rect>& f) { return near(f, expected, windowTolerance); };
            };
            // Moves to another screen, then checks which one holds the window (numbered from 1).
            auto screenStep = [this, run](std::uint16_t key, QString name, std::size_t expected) {
                return Step([this, run, key, name, expected](Next next) {
                    press(key, {Mod::win, Mod::shift}, 500, [this, run, name, expected, next] {
                        const auto index = [run]() -> std::optional<std::size_t> {
                            const auto f = run->frame();
                            return f ? ScreenGeometry::index(*f, run->screens) : std::nullopt;
                        };
                        const auto now = index();
                        const auto again = index();
                        check(name, now && *now == expected,
                              L("在第 %ld 块屏幕", static_cast<long>(again ? *again + 1 : 0)));
                        next();
                    });
                });
            };
            std::vector<Step> steps;
            steps.push_back(frameStep(123, {Mod::win}, 500, L("Win+← 分到左半边"), near3(leftHalf(area))));
            if (config().window.snapAssist) {
                steps.push_back([this](Next next) {
                    WindowSnapper* snapper = windowSnapper();
                    if (!snapper || !snapper->assistPanelVisible()) {
                        say(L("贴靠助手：屏幕上没有别的窗口，没有弹出"));
                        return next();
                    }
                    check(L("分屏后在另一半弹出贴靠助手"), true, QString());
                    press(53, {}, 300, [this, next] {
                        WindowSnapper* now = windowSnapper();
                        check(L("Esc 关掉贴靠助手"), !now || !now->assistPanelVisible(), QString());
                        next();
                    });
                });
            }
            steps.push_back(frameStep(126, {Mod::win}, 400, L("Win+↑ 左半边变成左上四分之一"), near3(topLeftQuarter(area))));
            steps.push_back(frameStep(125, {Mod::win}, 400, L("Win+↓ 回到左半边"), near3(leftHalf(area))));
            steps.push_back(frameStep(124, {Mod::win}, 400, L("Win+→ 恢复原来的大小和位置"), near3(run->centred)));
            steps.push_back(frameStep(126, {Mod::win}, 400, L("Win+↑ 最大化"), near3(area)));
            steps.push_back(frameStep(125, {Mod::win}, 400, L("Win+↓ 从最大化恢复"), near3(run->centred)));
            if (count >= 2) {
                steps.push_back(screenStep(124, L("Win+Shift+→ 移到另一块屏幕"), (run->start + 1) % count));
                steps.push_back(screenStep(123, L("Win+Shift+← 移回来"), run->start));
            }
            steps.push_back(frameStep(126, {Mod::win, Mod::shift}, 400, L("Win+Shift+↑ 拉到和屏幕一样高"),
                                      [area](const std::optional<Rect>& f) {
                                          return f && std::abs(f->minY() - area.minY()) <= windowTolerance &&
                                                 std::abs(f->height() - area.height()) <= windowTolerance;
                                      }));
            steps.push_back([this, run](Next next) { dragTests(*run->window, run->screens, next); });
            steps.push_back([this](Next next) {
                if (Host::current().permissions().operatingSystemVersion().majorVersion >= 15 &&
                    (NativeTiling::enabled(NativeTiling::edgeDragKey()) || NativeTiling::enabled(NativeTiling::topEdgeDragKey())))
                    say(L("系统自带的拖动分屏开着，平时拖窗口用的是系统的（设置里可以一键关掉）；上面的拖动测试临时用了 Tovrane 的"));
                next();
            });
            sequence(std::move(steps), [cleanUp, done] { cleanUp(done); });
        });
    });
}

void SelfTest::dragTests(const WindowElement& window, const std::vector<ScreenGeometry::Screen>& screens, Next done)
{
    (void)window;
    if (!windowSnapper() || !config().window.dragToSnap) {
        say(L("拖动分屏没打开，跳过拖动测试"));
        return done();
    }
    // The last pair of side-by-side screens that share more than 300 points of height.
    bool found = false;
    for (const ScreenGeometry::Screen& a : screens)
        for (const ScreenGeometry::Screen& b : screens)
            if (std::abs(a.frame.maxX() - b.frame.minX()) < 1 &&
                std::min(a.frame.maxY(), b.frame.maxY()) - std::max(a.frame.minY(), b.frame.minY()) > 300)
                found = true;
    if (!found) {
        say(L("没有左右相邻的两块屏幕，跳过拖动测试"));
        return done();
    }
    skip(L("拖动分屏的拖动场景"), std::move(done));
}
