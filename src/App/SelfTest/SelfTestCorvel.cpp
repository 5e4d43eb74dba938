// The avatar on the works page, acted on as a user would: the pointer rests off it and on it, it is
// clicked, clicked again as the second click of a double click, its sound runs out, and the page is
// left while it plays. The sound is muted for the whole test.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestDetail.h"
#include "Base/Scheduler.h"
#include "Platform/AudioOutput.h"
#include "Platform/Displays.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Workspace.h"
#include "Settings/SettingsWindowController.h"
#include "Shared/Localization.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Works/AvatarMotion.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// The first visible window of the program that carries the settings window's identifier.
QWidget* corvelSettingsWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == SettingsWindowController::windowID && window->isVisible()) return window;
    return nullptr;
}

bool corvelClipPlaying(const SoundClip& clip)
{
    const AudioPlayer* player = clip.loadedPlayer();
    return player && player->isPlaying();
}

double corvelPosition(const SoundClip& clip) { return clip.position().value_or(0); }

// What one run of the avatar test works with.
struct CorvelRun {
    std::shared_ptr<AvatarMotion> motion;
    Point centre;  // C: the avatar's middle
    Point away;  // A: 120 points below its bottom edge
    bool reduceMotion = false;
    bool hovered = false;
    double loudest = 1;
    double before = 0;
};

}  // namespace

void SelfTest::corvelAvatarTest(Next done)
{
    using SelfTestDetail::boolean;
    using SelfTestDetail::number;

    say(L("— “Corvel计划”页的头像"));
    auto run = std::make_shared<CorvelRun>();
    run->motion = AvatarMotion::shared();
    run->motion->clip().setVolume(0);

    // Every end: the sound back at full volume and the settings window closed.
    auto restore = [run, done = std::move(done)] {
        run->motion->clip().setVolume(1);
        if (QWidget* window = corvelSettingsWindow()) window->close();
        done();
    };
    auto notOpened = [this, restore] {
        fail(L("头像"), L("没能打开“Corvel计划”页"));
        restore();
    };

    openSettings(SettingsTab::corvel);
    waitUntil(
        3, [run] { return corvelSettingsWindow() && run->motion->frameInWindow(); },
        [=, this](bool opened) {
            QWidget* window = opened ? corvelSettingsWindow() : nullptr;
            const std::optional<QRectF> f = run->motion->frameInWindow();
            if (!window || !f) return notOpened();
            // The avatar's frame is measured from the top left of the window's content, so the window's
            // content rectangle (window-system coordinates) is the frame it is placed in.
            const Rect w = ScreenGeometry::fromQt(window->geometry());
            const std::vector<Displays::Display> displays = Displays::current().displays();
            const double h = displays.empty() ? 0 : displays.front().frame.size.height;
            const double x = w.minX() + f->center().x();
            run->centre = {x, h - (w.maxY() - f->center().y())};
            run->away = {x, h - (w.maxY() - (f->bottom() + 120))};

            if (!run->motion->clip().available()) {
                fail(L("头像"), L("声音文件没打包进去，或者解不开"));
                return restore();
            }
            run->reduceMotion = Workspace::current().accessibilityDisplayShouldReduceMotion();
            // The settings window as the window server has it at the avatar: a compositing window
            // manager maps a window a while after it was shown, and a pointer moved before then
            // rests on the window only once it appears beneath it (with no motion to tell of).
            auto underPointer = [run, window = QPointer<QWidget>(window)] {
                return window && windowServerHas(window->windowHandle(), run->centre);
            };

            auto clip = [run]() -> SoundClip& { return run->motion->clip(); };
            sequence(
                {// The pointer rests below the avatar once the window is there.
                 [=, this](Next next) {
                     settle(underPointer, [=, this] {
                         postMouse(EventType::mouseMoved, run->away, 0, 0);
                         next();
                     });
                 },
                 // Sway, unless the system asks for less motion.
                 [=, this](Next next) {
                     if (run->reduceMotion) {
                         say(L("系统开了“减弱动态效果”，头像不动，只测声音"));
                         return next();
                     }
                     waitUntil(
                         2.5, [run] { return run->motion->swayAmount() > 0.99; },
                         [=, this](bool swaying) {
                             check(L("打开这一页，头像慢慢摇起来"), swaying,
                                   L("摇的幅度：%@", number(run->motion->swayAmount())));
                             next();
                         });
                 },
                 // Hover.
                 [=, this](Next next) {
                     postMouse(EventType::mouseMoved, run->centre, 0, 0);
                     waitUntil(
                         1, [run] { return run->motion->hovering(); },
                         [=, this](bool hovering) {
                             run->hovered = hovering;
                             // Not lifted is only seen after a while; lifted and still is seen once it is there.
                             if (run->reduceMotion) return sleep(400, next);
                             settle(
                                 [run] { return std::abs(run->motion->lift() - 1.15) < 0.001 && run->motion->swayAmount() == 0; },
                                 next);
                         });
                 },
                 [=, this](Next next) {
                     const AvatarMotion& m = *run->motion;
                     if (run->reduceMotion) {
                         check(L("鼠标移到头像上：不放大"), run->hovered && m.lift() == 1,
                               L("鼠标在上面：%@，放大：%@", boolean(run->hovered), number(m.lift())));
                     } else {
                         check(L("鼠标移到头像上：放大 15%，不再摇"),
                               run->hovered && std::abs(m.lift() - 1.15) < 0.001 && m.swayAmount() == 0,
                               L("鼠标在上面：%@，放大：%@，摇的幅度：%@", boolean(run->hovered), number(m.lift()),
                                 number(m.swayAmount())));
                     }
                     next();
                 },
                 // One click plays the sound; without it the rest cannot be seen.
                 // The first play decodes the sound in the background, which a busy machine may take
                 // longer over than the click takes to arrive: once the click has been taken (the sound
                 // decoding or playing), the check waits for the decoding to end.
                 [=, this](Next next) {
                     postClick(run->centre, 1);
                     waitUntil(
                         1, [clip] { return corvelClipPlaying(clip()) || clip().isDecoding(); },
                         [=, this](bool) {
                             waitUntil(
                                 settleSeconds, [clip] { return !clip().isDecoding(); },
                                 [=, this](bool) {
                                     const bool playing = corvelClipPlaying(clip());
                                     check(L("点一下头像：放出声音"), playing, QString());
                                     if (!playing) return restore();
                                     sleep(150, next);
                                 });
                         });
                 },
                 // The avatar swells with the sound: 40 readings 20 ms apart, or as many as 0.8 s
                 // takes when a busy machine slows the timer (the sound must still play afterwards).
                 [=, this](Next next) {
                     run->loudest = 1;
                     auto readings = std::make_shared<int>(0);
                     const Duration started = currentScheduler().uptime();
                     auto read = std::make_shared<std::function<void()>>();
                     std::weak_ptr<std::function<void()>> weakRead = read;
                     *read = [=, this] {
                         run->loudest = std::max(run->loudest, run->motion->beat());
                         const auto self = weakRead.lock();
                         if (!self) return;
                         sleep(20, [=, this] {
                             const Duration spent = currentScheduler().uptime() - started;
                             const bool over = spent >= std::chrono::milliseconds(800);
                             if (++*readings < 40 && !over) return (*self)();
                             if (run->reduceMotion)
                                 check(L("头像不跟着声音动"), run->loudest == 1, L("最大：%@", number(run->loudest)));
                             else
                                 check(L("头像跟着声音胀大"), run->loudest > 1.08, L("最大：%@", number(run->loudest)));
                             next();
                         });
                     };
                     (*read)();
                 },
                 // The second click of a double click lets the sound go on.
                 [=, this](Next next) {
                     run->before = corvelPosition(clip());
                     postClick(run->centre, 2);
                     sleep(150, [=, this] {
                         const double after = corvelPosition(clip());
                         const bool playing = corvelClipPlaying(clip());
                         check(L("再点一下（双击的第二下）：声音接着放，不从头来"),
                               clip().loadedPlayer() && after > run->before && playing,
                               L("在放：%@，之前 %@ 秒，之后 %@ 秒", boolean(playing), number(run->before), number(after)));
                         next();
                     });
                 },
                 // When the sound has run out the avatar is back to its size.
                 [=, this](Next next) {
                     waitUntil(
                         5, [clip] { return !corvelClipPlaying(clip()); },
                         [=, this](bool ended) {
                             settle([run] { return run->motion->beat() == 1; },
                                    [=, this] {
                                        const double beat = run->motion->beat();
                                        check(L("放完回到原大"), ended && beat == 1,
                                              L("放完：%@，大小：%@", boolean(ended), number(beat)));
                                        next();
                                    });
                         });
                 },
                 // Another page while the sound plays stops the sound and the motion.
                 [=, this](Next next) {
                     postClick(run->centre, 1);
                     waitUntil(
                         1, [clip] { return corvelClipPlaying(clip()); },
                         [=, this](bool) {
                             openSettings(SettingsTab::keyboard);
                             waitUntil(
                                 1, [run, clip] { return !corvelClipPlaying(clip()) && !run->motion->lively(); },
                                 [=, this](bool still) {
                                     check(L("放着声音换到别的页：声音停下，头像不再动"), still,
                                           L("在放：%@，在动：%@", boolean(corvelClipPlaying(clip())),
                                             boolean(run->motion->lively())));
                                     next();
                                 });
                         });
                 }},
                [=, this] {
                    postMouse(EventType::mouseMoved, run->away, 0, 0);
                    restore();
                });
        });
}
