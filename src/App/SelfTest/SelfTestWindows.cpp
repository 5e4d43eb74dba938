#include "App/SelfTest/SelfTestWindows.h"

#include "App/SelfTest/SelfTest.h"
#include "Platform/EventSystem.h"
#include "Platform/Permissions.h"
#include "Platform/Pointer.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/PrivateTemporary.h"
#include "Shared/Window/FocusInspector.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowElement.h"
#include "Window/NativeTiling.h"
#include "Window/WindowLayout.h"

#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace SelfTestWindows {

bool near(const std::optional<Rect>& frame, const Rect& expected, double tolerance)
{
    if (!frame) return false;
    return std::abs(frame->minX() - expected.minX()) <= tolerance && std::abs(frame->minY() - expected.minY()) <= tolerance
           && std::abs(frame->width() - expected.width()) <= tolerance
           && std::abs(frame->height() - expected.height()) <= tolerance;
}

QString describe(const std::optional<Rect>& rect)
{
    if (!rect) return QStringLiteral("?");
    const auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    return whole(rect->minX()) + QLatin1Char(',') + whole(rect->minY()) + QLatin1Char(' ') + whole(rect->width()) + QChar(0x00D7)
           + whole(rect->height());
}

Rect leftHalf(const Rect& area) { return {area.minX(), area.minY(), std::floor(area.width() * 0.5), area.height()}; }

Rect topLeftQuarter(const Rect& area)
{
    return {area.minX(), area.minY(), std::floor(area.width() * 0.5), std::floor(area.height() * 0.5)};
}

Rect centred(const Rect& area) { return Rect(area.midX() - 450, area.midY() - 300, 900, 600).integral(); }

}  // namespace SelfTestWindows

namespace {

constexpr double windowTolerance = 3;

// What the window group keeps from its start to its end.
struct WindowTestRun {
    QString name;
    std::optional<PrivateTemporary::MadeFolder> folder;
    std::optional<WindowElement> window;
    // Where the window was when the group took it, when it is one of the user's own windows (a
    // file manager with tabs shows the group's folder in a new tab of its front window): the group
    // moves it, and puts it back there at its end.
    std::optional<Rect> usersFrame;
    std::vector<ScreenGeometry::Screen> screens;
    std::size_t start = 0;
    Rect area;
    Rect centred;

    std::optional<Rect> frame() const { return window ? window->frame() : std::nullopt; }
};

}  // namespace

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

    // Puts the user's window back where it was, closes the windows titled with the folder's name
    // and removes the folder it made.
    auto cleanUp = [this, run](Next then) {
        if (run->window && run->usersFrame) run->window->setFrame(*run->usersFrame, true);
        closeFinderWindows([name = run->name](const QString& title) { return titleNames(title, name); });
        if (run->folder) PrivateTemporary::removeFolder(*run->folder);
        then();
    };
    if (run->folder) Workspace::current().open(QUrl::fromLocalFile(run->folder->path));

    waitUntil(
        revealSeconds,
        [run] {
            const auto front = Workspace::current().frontmostApplication();
            if (!front || front->bundleIdentifier != finderBundleID()) return false;
            const auto focused = WindowElement::focused();
            return focused && titleNames(FocusInspector::string(focused->element, QStringLiteral("AXTitle")), run->name);
        },
        [this, run, cleanUp, done](bool shown) {
            run->window = shown ? WindowElement::focused() : std::nullopt;
            if (!run->window) {
                fail(L("分屏"), L("没能把 %@ 窗口切到前台", DesktopWords::fileManagerInLines()));
                return cleanUp(done);
            }
            run->screens = ScreenGeometry::screens();
            const std::optional<Rect> frame = run->frame();
            const auto start = frame ? ScreenGeometry::index(*frame, run->screens) : std::nullopt;
            if (!start) {
                fail(L("分屏"), L("读不到 %@ 窗口的位置", DesktopWords::fileManagerInLines()));
                return cleanUp(done);
            }
            run->start = *start;
            run->area = run->screens[*start].area;
            if (std::find(m_finderWindowsBefore.begin(), m_finderWindowsBefore.end(), run->window->element)
                != m_finderWindowsBefore.end())
                run->usersFrame = frame;
            const Rect asked = centred(run->area);
            run->window->setFrame(asked, true);
            // The shortcuts start from the frame the window has taken: a window manager applies it a
            // moment later (on a busy machine, later than any fixed pause), and a window may round it.
            waitUntil(
                2, [run, asked] { return near(run->frame(), asked, windowTolerance); },
                [this, run, asked, cleanUp, done](bool) {
                    run->centred = run->frame().value_or(asked);
                    const Rect area = run->area;
                    const std::size_t count = run->screens.size();
                    // How long a shortcut's result is waited for.
                    constexpr double shortcutSeconds = 2;
                    // Presses a shortcut, then checks the frame against the expected one once it is there: the
                    // key reaches the program through the window system's event stream, which on a busy
                    // machine lags any fixed pause, so the pause only spaces the keys and the check waits.
                    auto frameStep = [this, run](std::uint16_t key, std::vector<Mod> mods, std::uint64_t settle, QString name,
                                                 std::function<bool(const std::optional<Rect>&)> passes) {
                        return Step([this, run, key, mods, settle, name, passes](Next next) {
                            press(key, mods, settle, [this, run, name, passes, next] {
                                waitUntil(
                                    shortcutSeconds, [run, passes] { return passes(run->frame()); },
                                    [this, run, name, next](bool passed) {
                                        check(name, passed, SelfTestWindows::describe(run->frame()));
                                        next();
                                    });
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
                                waitUntil(
                                    shortcutSeconds, [index, expected] { return index() == expected; },
                                    [this, index, name, next](bool moved) {
                                        const auto now = index();
                                        check(name, moved, L("在第 %ld 块屏幕", static_cast<long>(now ? *now + 1 : 0)));
                                        next();
                                    });
                            });
                        });
                    };
                    std::vector<Step> steps;
                    steps.push_back(frameStep(123, {Mod::win}, 500, L("Win+← 分到左半边"), near3(leftHalf(area))));
                    if (config().window.snapAssist) {
                        steps.push_back([this](Next next) {
                            // Snap assist looks for the windows to offer off the main thread, so its panel
                            // comes some time after the snap (on a busy machine, after the window has its
                            // half): judged once the search has answered.
                            const auto answered = [this] {
                                const WindowSnapper* snapper = windowSnapper();
                                return !snapper || !snapper->assistScanning();
                            };
                            waitUntil(shortcutSeconds, answered, [this, next](bool) {
                                WindowSnapper* snapper = windowSnapper();
                                if (!snapper || !snapper->assistPanelVisible()) {
                                    say(L("贴靠助手：屏幕上没有别的窗口，没有弹出"));
                                    return next();
                                }
                                check(L("分屏后在另一半弹出贴靠助手"), true, QString());
                                // The key comes through the event stream, which on a busy machine lags the
                                // pause after it: the panel is waited for to close.
                                press(53, {}, 300, [this, next] {
                                    const auto closed = [this] {
                                        const WindowSnapper* now = windowSnapper();
                                        return !now || !now->assistPanelVisible();
                                    };
                                    waitUntil(shortcutSeconds, closed, [this, next](bool gone) {
                                        check(L("Esc 关掉贴靠助手"), gone, QString());
                                        next();
                                    });
                                });
                            });
                        });
                    }
                    steps.push_back(
                        frameStep(126, {Mod::win}, 400, L("Win+↑ 左半边变成左上四分之一"), near3(topLeftQuarter(area))));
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
                                                  return f && std::abs(f->minY() - area.minY()) <= windowTolerance
                                                         && std::abs(f->height() - area.height()) <= windowTolerance;
                                              }));
                    steps.push_back([this, run](Next next) { dragTests(*run->window, run->screens, next); });
                    steps.push_back([this](Next next) {
                        if (SystemPermissions::current().operatingSystemVersion().majorVersion >= 15
                            && (NativeTiling::enabled(NativeTiling::edgeDragKey())
                                || NativeTiling::enabled(NativeTiling::topEdgeDragKey())))
                            say(L("系统自带的拖动分屏开着，平时拖窗口用的是系统的（设置里可以一键关掉）；上面的拖动测试临时用了 "
                                  "Tovrane 的"));
                        next();
                    });
                    sequence(std::move(steps), [cleanUp, done] { cleanUp(done); });
                });
        });
}

namespace {

// Where the pointer is now, read as a fresh event's location; (0, 0) when none can be made.
Point currentPointer()
{
    const std::optional<Event> fresh = EventSystem::current().createEvent(nullptr);
    return fresh ? fresh->location() : Point{};
}

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// What the drag part keeps from its start to its end.
struct DragRun {
    std::optional<WindowElement> window;
    // Where the window was when the group took it, when it is one of the user's own windows (a
    // file manager with tabs shows the group's folder in a new tab of its front window): the group
    // moves it, and puts it back there at its end.
    std::optional<Rect> usersFrame;
    std::vector<ScreenGeometry::Screen> screens;
    ScreenGeometry::Screen left;
    ScreenGeometry::Screen right;
    // The last point inside the left screen, the first of the right one, and the border's middle height.
    double edge = 0;
    double rightEdge = 0;
    double mid = 0;
    Rect start;
    Rect rightHalf;  // of the left screen
    Rect leftHalf;  // of the right screen
    std::optional<Rect> before;
    Point roundTripStart;
    bool notPulledBack = true;
    bool noPreview = true;

    std::optional<Rect> frame() const { return window ? window->frame() : std::nullopt; }
};

}  // namespace

void SelfTest::drag(Point toward, double step, int maxSteps, Next then)
{
    if (maxSteps <= 0) return then();
    const Point at = currentPointer();
    const double dist = distance(at, toward);
    if (dist < 0.5) return then();
    const double f = std::min(step / dist, 1.0);
    const double dx = (toward.x - at.x) * f, dy = (toward.y - at.y) * f;
    postMouse(EventType::leftMouseDragged, {at.x + dx, at.y + dy}, dx, dy);
    sleep(10, [this, toward, step, maxSteps, then = std::move(then)]() mutable {
        drag(toward, step, maxSteps - 1, std::move(then));
    });
}

void SelfTest::dragTests(const WindowElement& window, const std::vector<ScreenGeometry::Screen>& screens, Next done)
{
    using SelfTestWindows::describe;
    // The checks of a drag run (each `check` below, the failures standing in for them): a run that
    // cannot go counts them all as skipped, with the reason.
    constexpr int dragChecks = 21;
    if (!windowSnapper() || !config().window.dragToSnap) {
        say(L("拖动分屏没打开，跳过拖动测试"));
        countSkipped(dragChecks, L("拖动分屏没打开"));
        return done();
    }
    // The last pair of side-by-side screens that share more than 300 points of height.
    auto run = std::make_shared<DragRun>();
    bool found = false;
    for (const ScreenGeometry::Screen& a : screens)
        for (const ScreenGeometry::Screen& b : screens) {
            const double top = std::max(a.frame.minY(), b.frame.minY());
            const double bottom = std::min(a.frame.maxY(), b.frame.maxY());
            if (std::abs(a.frame.maxX() - b.frame.minX()) < 1 && bottom - top > 300) {
                found = true;
                run->left = a;
                run->right = b;
                run->mid = (top + bottom) / 2;
            }
        }
    if (!found) {
        say(L("没有左右相邻的两块屏幕，跳过拖动测试"));
        countSkipped(dragChecks, L("没有左右相邻的两块屏幕"));
        return done();
    }
    run->window = window;
    run->screens = screens;
    run->edge = run->left.frame.maxX() - 1;
    run->rightEdge = run->right.frame.minX();
    run->start = WindowLayout::clamped(Rect(run->edge - 900, run->mid - 10, 700, 450), run->left.area);
    const Rect& la = run->left.area;
    const double leftWidth = std::floor(la.width() / 2);
    run->rightHalf = Rect(la.minX() + leftWidth, la.minY(), la.width() - leftWidth, la.height());
    const Rect& ra = run->right.area;
    run->leftHalf = Rect(ra.minX(), ra.minY(), std::floor(ra.width() / 2), ra.height());

    windowSnapper()->setIgnoresNativeTiling(true);
    // Every way out from here: the snapper back to its default, then the button up where the pointer is.
    auto finish = [this, done] {
        if (WindowSnapper* snapper = windowSnapper()) snapper->setIgnoresNativeTiling(false);
        postMouse(EventType::leftMouseUp, currentPointer(), 0, 0);
        done();
    };
    const double width = run->start.width();
    const double mid = run->mid;
    const Point leftDwell{run->edge - 4, mid};

    // --- What only this test needs ---
    auto grab = [this, run](Answer then) {
        const std::optional<Rect> frame = run->frame();
        if (!frame) return then(false);
        const Point at{frame->midX(), frame->minY() + 6};
        Pointer::current().warp(at);
        sleep(150, [this, at, then] {
            postMouse(EventType::leftMouseDown, at, 0, 0);
            sleep(150, [then] { then(true); });
        });
    };
    auto release = [this](Next then) {
        postMouse(EventType::leftMouseUp, currentPointer(), 0, 0);
        sleep(600, [this, then] {
            WindowSnapper* snapper = windowSnapper();
            if (snapper && snapper->assistPanelVisible()) return press(53, {}, 300, then);
            then();
        });
    };
    // Moves with the button down, noting a move that the pointer did not follow and a preview seen on the way.
    auto moveFreely = std::make_shared<std::function<void(Point, int, Next)>>();
    *moveFreely = [this, run, weak = std::weak_ptr<std::function<void(Point, int, Next)>>(moveFreely)](Point to, int left,
                                                                                                       Next then) {
        const Point at = currentPointer();
        const double dist = distance(at, to);
        if (dist < 0.5 || left <= 0) return then();
        const double f = std::min(24 / dist, 1.0);
        const Point sent{at.x + (to.x - at.x) * f, at.y + (to.y - at.y) * f};
        postMouse(EventType::leftMouseDragged, sent, sent.x - at.x, sent.y - at.y);
        // The posted move reaches the pointer through the event stream, which on a busy machine
        // may take longer than the pause between moves: the place is judged once the pointer has
        // left where it was (a pointer held exactly there is judged after the time-out). After a
        // move found pulled back the rest are not waited for.
        const auto judge = [this, run, weak, to, left, sent, then](bool) {
            if (distance(currentPointer(), sent) > 2) run->notPulledBack = false;
            if (WindowSnapper* snapper = windowSnapper(); snapper && snapper->previewFrame()) run->noPreview = false;
            if (const auto self = weak.lock()) (*self)(to, left - 1, then);
        };
        sleep(18, [this, run, at, judge] {
            if (!run->notPulledBack) return judge(false);
            waitUntil(
                5.0, [at] { return distance(currentPointer(), at) > 0.5; }, judge);
        });
    };
    auto preview = [this]() -> std::optional<Rect> {
        WindowSnapper* snapper = windowSnapper();
        return snapper ? snapper->previewFrame() : std::nullopt;
    };
    auto near = [](const std::optional<Rect>& a, const Rect& b) { return SelfTestWindows::near(a, b, 3); };
    auto pointerText = [] {
        const Point p = currentPointer();
        return L("光标在 %ld,%ld", static_cast<long>(std::trunc(p.x)), static_cast<long>(std::trunc(p.y)));
    };
    // On `screen` of the list and in no layout position of its area.
    auto unsnappedOn = [run](const std::optional<Rect>& frame, const ScreenGeometry::Screen& screen) {
        if (!frame) return false;
        const auto at = ScreenGeometry::index(*frame, run->screens);
        return at && run->screens[*at] == screen && !WindowLayout::position(*frame, screen.area, 16);
    };
    auto notSnapped = [](const std::optional<Rect>& frame, const Rect& area) {
        return frame && !WindowLayout::position(*frame, area, 16);
    };
    // A step that grabs the window first; a grab that fails ends the test without a line.
    auto grabbing = [grab, finish](Step body) {
        return Step([grab, finish, body](Next next) {
            grab([finish, body, next](bool ok) {
                if (!ok) return finish();
                body(next);
            });
        });
    };
    auto backToStart = [this, run](Next next) {
        if (run->window) run->window->setFrame(run->start, true);
        sleep(300, next);
    };

    std::vector<Step> steps;
    steps.push_back(backToStart);
    // 1–2: the window follows the first drag.
    steps.push_back([this, run, grab, release, finish, mid](Next next) {
        run->before = run->frame();
        grab([this, run, release, finish, mid, next](bool ok) {
            if (!ok) {
                fail(L("拖动分屏"), L("读不到 %@ 窗口的位置", DesktopWords::fileManagerInLines()));
                return finish();
            }
            drag({run->edge - 60, mid}, 8, 400, [this, run, release, finish, next] {
                const std::optional<Rect> after = run->frame();
                if (run->before && after && after->minX() > run->before->minX() + 20) return next();
                release([this, run, finish] {
                    fail(L("拖动分屏"), L("模拟的拖动没有拖动窗口：") + SelfTestWindows::describe(run->before)
                                            + QStringLiteral(" → ") + SelfTestWindows::describe(run->frame()));
                    finish();
                });
            });
        });
    });
    // 3: dwell at the left screen's edge, then release there.
    steps.push_back([this, run, release, preview, near, pointerText, leftDwell](Next next) {
        drag(leftDwell, 8, 400, [this, run, release, preview, near, pointerText, leftDwell, next] {
            sleep(320, [this, run, release, preview, near, pointerText, leftDwell, next] {
                check(L("在交界候选区停留，光标保持原位置"), std::abs(currentPointer().x - leftDwell.x) <= 1, pointerText());
                check(L("停住时预览左边屏幕的右半边"), near(preview(), run->rightHalf), L("预览 %@", describe(preview())));
                release([this, run, near, next] {
                    check(L("松开分到左边屏幕的右半边"), near(run->frame(), run->rightHalf), describe(run->frame()));
                    next();
                });
            });
        });
    });
    // 4–5: drag the snapped window away, then on across the border in the same drag.
    steps.push_back(grabbing([this, run, release, preview, pointerText, unsnappedOn, width, mid](Next next) {
        drag({run->edge - 100, mid}, 10, 400, [this, run, release, preview, pointerText, unsnappedOn, width, mid, next] {
            const std::optional<Rect> f = run->frame();
            check(L("拖动分好的窗口，恢复原来的大小"),
                  f && std::abs(f->width() - run->start.width()) <= 3 && std::abs(f->height() - run->start.height()) <= 3,
                  describe(f));
            drag({run->rightEdge + width / 2 + 24, mid}, 12, 400, [this, run, release, preview, pointerText, unsnappedOn, next] {
                check(L("直接拖过交界，光标进入另一块屏幕"), run->right.frame.contains(currentPointer()), pointerText());
                check(L("推过去以后不预览"), !preview(), L("预览 %@", describe(preview())));
                release([this, run, unsnappedOn, next] {
                    check(L("松开时窗口在另一块屏幕上、没有分屏"), unsnappedOn(run->frame(), run->right), describe(run->frame()));
                    next();
                });
            });
        });
    }));
    // 6: dwell at the right screen's edge.
    steps.push_back(grabbing([this, run, release, preview, near, pointerText, mid](Next next) {
        drag({run->rightEdge + 60, mid}, 8, 400, [this, run, release, preview, near, pointerText, mid, next] {
            drag({run->rightEdge + 4, mid}, 8, 400, [this, run, release, preview, near, pointerText, next] {
                sleep(320, [this, run, release, preview, near, pointerText, next] {
                    check(L("在另一侧候选区停留，光标保持原位置"), std::abs(currentPointer().x - (run->rightEdge + 4)) <= 1,
                          pointerText());
                    check(L("停住时预览右边屏幕的左半边"), near(preview(), run->leftHalf), L("预览 %@", describe(preview())));
                    release([this, run, near, next] {
                        check(L("松开分到右边屏幕的左半边"), near(run->frame(), run->leftHalf), describe(run->frame()));
                        next();
                    });
                });
            });
        });
    }));
    steps.push_back(backToStart);
    // 7: quick round trip across the border and back.
    steps.push_back(grabbing([this, run, release, moveFreely, unsnappedOn, width, mid](Next next) {
        run->roundTripStart = currentPointer();
        (*moveFreely)({run->rightEdge + width / 2 + 24, mid}, 150, [this, run, release, moveFreely, unsnappedOn, next] {
            (*moveFreely)(run->roundTripStart, 150, [this, run, release, unsnappedOn, next] {
                check(L("连续往返跨屏，每次鼠标移动都没有被拉回"), run->notPulledBack, QString());
                check(L("连续往返跨屏，途中不闪吸附预览"), run->noPreview, QString());
                release([this, run, unsnappedOn, next] {
                    check(L("往返松手后留在原屏，保持普通窗口"), unsnappedOn(run->frame(), run->left), describe(run->frame()));
                    next();
                });
            });
        });
    }));
    steps.push_back(backToStart);
    // 8: withdrawing from the edge cancels the preview.
    steps.push_back(grabbing([this, run, release, preview, near, notSnapped, leftDwell, mid](Next next) {
        drag(leftDwell, 8, 400, [this, run, release, preview, near, notSnapped, mid, next] {
            sleep(320, [this, run, release, preview, near, notSnapped, mid, next] {
                check(L("撤离测试：停留后先出现预览"), near(preview(), run->rightHalf), describe(preview()));
                drag({run->edge - 80, mid}, 8, 400, [this, run, release, preview, notSnapped, next] {
                    check(L("撤离边缘后取消预览"), !preview(), describe(preview()));
                    release([this, run, notSnapped, next] {
                        check(L("撤离后松手不吸附"), notSnapped(run->frame(), run->left.area), describe(run->frame()));
                        next();
                    });
                });
            });
        });
    }));
    steps.push_back(backToStart);
    // 9: Esc during the drag cancels the preview.
    steps.push_back(grabbing([this, run, release, preview, near, notSnapped, leftDwell](Next next) {
        drag(leftDwell, 8, 400, [this, run, release, preview, near, notSnapped, next] {
            sleep(320, [this, run, release, preview, near, notSnapped, next] {
                check(L("Esc 测试：停留后先出现预览"), near(preview(), run->rightHalf), describe(preview()));
                press(53, {}, 80, [this, run, release, preview, notSnapped, next] {
                    check(L("拖动时 Esc 取消预览"), !preview(), describe(preview()));
                    release([this, run, notSnapped, next] {
                        check(L("Esc 后松手不吸附"), notSnapped(run->frame(), run->left.area), describe(run->frame()));
                        next();
                    });
                });
            });
        });
    }));
    steps.push_back(backToStart);
    // 10: a release on the other screen commits nothing of the preview on this one.
    steps.push_back(grabbing([this, run, preview, near, leftDwell, mid](Next next) {
        drag(leftDwell, 8, 400, [this, run, preview, near, mid, next] {
            sleep(320, [this, run, preview, near, mid, next] {
                check(L("松手重检：原屏预览已出现"), near(preview(), run->rightHalf),
                      L("窗口 %@，预览 %@", describe(run->frame()), describe(preview())));
                postMouse(EventType::leftMouseUp, {run->rightEdge + 40, mid}, 0, 0);
                sleep(600, [this, run, preview, next] {
                    const std::optional<Rect> f = run->frame();
                    bool ok = f.has_value() && !preview();
                    if (ok)
                        for (const ScreenGeometry::Screen& screen : run->screens)
                            if (WindowLayout::position(*f, screen.area, 16)) ok = false;
                    if (WindowSnapper* snapper = windowSnapper(); snapper && snapper->assistPanelVisible()) ok = false;
                    check(L("松手位置跨屏时，不提交旧屏吸附"), ok, describe(f));
                    next();
                });
            });
        });
    }));
    sequence(std::move(steps), finish);
}
