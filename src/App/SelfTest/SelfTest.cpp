#include "App/SelfTest/SelfTest.h"

#include "App/ProcessArguments.h"
#include "App/SelfTest/SelfTestEventMonitor.h"
#include "App/SelfTest/SelfTestTextView.h"
#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Keyboard/SystemActions.h"
#include "Platform/AXUIElement.h"
#include "Platform/DesktopActions.h"
#include "Platform/EventSystem.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/Pointer.h"
#include "Platform/RunningApplication.h"
#include "Platform/SessionAbilities.h"
#include "Platform/Workspace.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Shared/DesktopWords.h"
#include "Platform/DesktopKeys.h"

#include <QWidget>

#include <algorithm>

#include <cstdio>
#include <utility>
#include <unistd.h>

namespace {

const char* const compositionSwitch = "--self-test-composition";
const char* const terminalSwitch = "--self-test-terminal";
const char* const fileDialogSwitch = "--self-test-file-dialog";
const char* const windowSwitch = "--self-test-window";
const char* const systemSearchSwitch = "--self-test-system-search";
const char* const corvelSwitch = "--self-test-corvel";
const char* const searchSwitch = "--self-test-search";
const char* const keyboardSwitch = "--self-test-keyboard";

}  // namespace

SelfTest::SelfTest(Setup setup)
    : m_config(std::move(setup.config)), m_clipboard(setup.clipboard), m_openSettings(std::move(setup.openSettings)),
      m_updateConfig(std::move(setup.updateConfig)), m_removeHistoryFolder(std::move(setup.removeHistoryFolder)),
      m_windowSnapper(std::move(setup.windowSnapper)), m_fileSearch(std::move(setup.fileSearch)),
      m_arguments(setup.arguments ? *setup.arguments : ProcessArguments::current()), m_environment(setup.environment)
{
    m_config.keyboard.layout = setup.layout;
    m_mapper.config = m_config.keyboard;
    m_source = EventSystem::current().createSource(EventSourceStateID::hidSystemState);
    m_ownBundleID = AppBundle::main().identifier();
    if (!m_ownBundleID) {
        // Outside the bundle the program is known by what the workspace says of its own process.
        for (const auto& app : Workspace::current().runningApplications())
            if (app.pid == int(::getpid())) m_ownBundleID = app.bundleIdentifier;
    }
}

SelfTest::~SelfTest()
{
    m_lifetime.end();
    m_monitor.reset();
    if (auto restore = std::exchange(m_sideButtonRestore, nullptr)) restore();
}

// --- Switches ---

const QStringList& SelfTest::switches()
{
    static const QStringList list{
        QStringLiteral("--self-test"),
        QStringLiteral("--self-test-window"),
        QStringLiteral("--self-test-search"),
        QStringLiteral("--self-test-system-search"),
        QStringLiteral("--self-test-corvel"),
        QStringLiteral("--self-test-file-dialog"),
        QStringLiteral("--self-test-keyboard"),
        QStringLiteral("--self-test-terminal"),
        QStringLiteral("--self-test-composition"),
    };
    return list;
}

bool SelfTest::isRequested(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (switches().contains(argument)) return true;
    return false;
}

bool SelfTest::isRequested() { return isRequested(ProcessArguments::current()); }

bool SelfTest::has(const char* name) const { return m_arguments.contains(QString::fromUtf8(name)); }

// --- The report ---

void SelfTest::say(const QString& macLine)
{
    // The lines are written in the Mac's words, which the simulated Mac keeps; on another desktop
    // they name its keys and places.
    const QString line = DesktopWords::placesAreTheMacs() ? macLine
                                                          : DesktopKeys::current().text(DesktopWords::desktopText(macLine));
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    Log::app().notice(QStringLiteral("自测：%1").arg(line));
}

bool SelfTest::skippedForTheDesktopsSuperKey(const QString& name)
{
    const bool super = std::exchange(m_superKeptByDesktop, false);
    const bool shortcut = std::exchange(m_shortcutKeptByDesktop, false);
    if (super) {
        skipCheck(name, L("这个桌面把单按 Super 键留给了自己，Super 组合键到不了本程序"));
        return true;
    }
    // Another program's grab of the combination (the desktop's own shortcut) takes the user's
    // presses: the check passed only inside the program, or through the desktop's own action.
    if (shortcut) {
        skipCheck(name, L("这个桌面自己用着这个组合键，用户按它到不了本程序"));
        return true;
    }
    return false;
}

void SelfTest::check(const QString& name, bool ok, const QString& detail)
{
    if (skippedForTheDesktopsSuperKey(name)) return;
    if (ok) {
        ++m_passed;
        say(QStringLiteral("✅ ") + name);
    } else {
        fail(name, detail);
    }
}

void SelfTest::fail(const QString& name, const QString& detail)
{
    if (skippedForTheDesktopsSuperKey(name)) return;
    ++m_failed;
    say(QStringLiteral("❌ ") + name + QStringLiteral("：") + detail);
}

void SelfTest::skipCheck(const QString& name, const QString& reason)
{
    countSkipped(1, reason);
    say(L("⏭ %@：跳过，%@", name, reason));
}

void SelfTest::countSkipped(int checks, const QString& reason)
{
    m_skipped += checks;
    const auto known = std::find_if(m_skipReasons.begin(), m_skipReasons.end(),
                                    [&reason](const std::pair<QString, int>& entry) { return entry.first == reason; });
    if (known != m_skipReasons.end())
        known->second += checks;
    else
        m_skipReasons.emplace_back(reason, checks);
}

void SelfTest::finish()
{
    if (m_skipped == 0) return say(L("自测结束：通过 %ld 项，失败 %ld 项", m_passed, m_failed));
    for (const auto& [reason, count] : m_skipReasons) say(L("跳过 %ld 项：%@", long(count), reason));
    say(L("自测结束：通过 %ld 项，失败 %ld 项，跳过 %ld 项", m_passed, m_failed, m_skipped));
}

QString SelfTest::toolSummary() const
{
    // The form that tools read, never translated.
    QString line = QStringLiteral("%1 passed, %2 failed").arg(m_passed).arg(m_failed);
    if (m_skipped > 0) line += QStringLiteral(", %1 skipped").arg(m_skipped);
    return line;
}

void SelfTest::end()
{
    finish();
    say(toolSummary());
    if (auto done = std::exchange(m_done, nullptr)) done(m_failed);
}

// --- The run ---

void SelfTest::run(std::function<void(int failures)> done)
{
    m_done = std::move(done);
    m_finderWindowsBefore = finderWindows();
    auto ending = [this] { end(); };

    if (has(compositionSwitch)) return compositionTest(ending);
    if (has(terminalSwitch)) {
        if (skipIfSimulated(L("终端粘贴"), Group::keys, ending)) return;
        return terminalPasteTest(ending);
    }

    say(L("Tovrane 自测开始。键盘类型：%@",
          m_config.keyboard.layout == KeyboardLayoutKind::mac ? L("Mac 键盘") : L("Windows 键盘")));

    if (!SystemPermissions::current().isProcessTrusted(false)) {
        ++m_failed;
        say(L("❌ 权限：没有辅助功能权限"));
        return end();
    }
    if (has(fileDialogSwitch)) {
        if (skipIfSimulated(L("文件对话框"), Group::finder, ending)) return;
        return fileDialogTest(ending);
    }
    if (has(windowSwitch) && skipIfSimulated(L("窗口吸附"), Group::windows, ending)) return;
    if (has(windowSwitch)) {
        const std::optional<Event> fresh = EventSystem::current().createEvent(nullptr);
        const Point saved = fresh ? fresh->location() : Point{};
        setUpWindow();
        return windowTests([this, saved] {
            putWindowAway();
            finish();
            say(toolSummary());
            // A button that a drag may have left down is released where the pointer is now; the
            // pointer goes back once that posted event has gone through the stream, which would
            // otherwise carry it back to where the button went up.
            postMouse(EventType::leftMouseUp, Pointer::current().location(), 0, 0);
            sleep(100, [this, saved] {
                Pointer::current().warp(saved);
                if (auto done = std::exchange(m_done, nullptr)) done(m_failed);
            });
        });
    }
    if (has(systemSearchSwitch)) {
        if (skipIfSimulated(L("系统设置搜索"), Group::finder, ending)) return;
        return systemSearchTest(ending);
    }
    if (has(corvelSwitch)) {
        // Its hover and click are pointer events posted through the session.
        if (skipIfSimulated(L("“Corvel计划”页的头像"), Group::mouse, ending)) return;
        return corvelAvatarTest(ending);
    }
    if (has(searchSwitch) && skipIfSimulated(L("文件搜索"), Group::finder, ending)) return;
    if (has(searchSwitch)) {
        savePasteboard();
        return fileSearchTest([this] {
            restorePasteboard();
            removeHistoryFolder();
            end();
        });
    }

    const bool keyboardOnly = has(keyboardSwitch);
    savePasteboard();
    setUpWindow();
    auto cleanUp = [this] {
        putWindowAway();
        restorePasteboard();
        removeHistoryFolder();
        end();
    };
    if (keyboardOnly) {
        if (skipIfSimulated(L("文字编辑按键"), Group::keys, cleanUp)) return;
        return ensureFocus([this, cleanUp](bool focused) {
            if (focused) return textTests(cleanUp);
            ++m_failed;
            say(L("❌ 测试窗口：无法聚焦，未发送测试按键"));
            cleanUp();
        });
    }
    ensureFocus([this, cleanUp](bool focused) {
        auto information = [this, cleanUp] {
            // Neither is said where the session forbids the keys they follow (the simulated Mac's).
            if (!simulatedReason(*HostServices::current().service<SessionAbilities>(), Group::keys).isEmpty()) return cleanUp();
            if (DesktopActions* desktop = DesktopActions::current()) {
                // The desktop's own ways (window manager, screen saver, logind).
                const QString why = desktop->unavailableReason(DesktopActions::Action::showDesktop);
                say(why.isEmpty() ? L("Win+D（显示桌面）：交给窗口管理器，需要看屏幕确认")
                                  : L("Win+D（显示桌面）：这个桌面做不到（%@）", why));
                say(L("Win+L（锁屏）：交给会话的屏幕保护程序或 logind，没有自动测试"));
            } else {
                say(L("Win+D（显示桌面）：程序坞接口%@，需要看屏幕确认",
                      DockNotification::function() ? L("可用") : L("不可用，会改用系统快捷键")));
                say(L("Win+L（锁屏）：锁屏接口%@，没有自动测试",
                      LoginFramework::function() ? L("可用") : L("不可用，会改用 ⌃⌘Q")));
            }
            cleanUp();
        };
        if (!focused) {
            ++m_failed;
            say(L("❌ 测试窗口：无法把测试窗口切到前台，没有继续，以免按键打到别的程序里"));
            return information();
        }
        // Each group runs unless the session would have it run on the simulated desktop; then its
        // skip line stands for it.
        auto group = [this](void (SelfTest::*method)(Next), Group kind, const QString& name) {
            return Step([this, method, kind, name](Next next) {
                if (!skipIfSimulated(name, kind, next)) (this->*method)(next);
            });
        };
        const bool limited = HostServices::current().service<SessionAbilities>()->limited;
        std::vector<Step> steps{group(&SelfTest::textTests, Group::keys, L("文字编辑按键")),
                                group(&SelfTest::clipboardPanelTest, Group::keys, L("剪贴板历史（C1、C2）")),
                                group(&SelfTest::fileSearchTest, Group::finder, L("文件搜索")),
                                [this](Next next) { ensureFocus([next](bool) { next(); }); },
                                group(&SelfTest::mouseTests, Group::mouse, L("鼠标")),
                                group(&SelfTest::pointerSpeedTest, Group::mouse, L("指针速度")),
                                group(&SelfTest::altF4Test, Group::keys, L("Alt+F4")),
                                group(&SelfTest::winSpaceTest, Group::keys, L("Win+Space")),
                                group(&SelfTest::altTabTest, Group::keys, L("Alt+Tab")),
                                group(&SelfTest::winETest, Group::keys, L("Win+E")),
                                group(&SelfTest::finderTests, Group::finder, L("Finder 按键")),
                                group(&SelfTest::spotlightTest, Group::finder, L("聚焦搜索")),
                                group(&SelfTest::settingsWindowTest, Group::finder, L("设置窗口")),
                                group(&SelfTest::corvelAvatarTest, Group::mouse, L("“Corvel计划”页的头像")),
                                group(&SelfTest::windowTests, Group::windows, L("窗口吸附"))};
        if (limited) steps.insert(steps.begin(), [this](Next next) { sessionTests(next); });
        sequence(std::move(steps), information);
    });
}

// --- Groups this build leaves out ---

void SelfTest::skip(const QString& name, Next done)
{
    say(L("跳过：这个版本还不包含%@", name));
    done();
}

void SelfTest::updateConfig(const std::function<void(AppConfig&)>& change)
{
    if (m_updateConfig) m_updateConfig(change);
}

void SelfTest::openSettings(std::optional<SettingsTab> tab)
{
    if (m_openSettings) m_openSettings(tab);
}

// --- Waiting ---

void SelfTest::sleep(std::uint64_t ms, Next then)
{
    MainQueue::after(std::chrono::milliseconds(ms), m_lifetime.guard(std::move(then)), currentScheduler());
}

void SelfTest::waitUntil(double timeout, std::function<bool()> condition, Answer then)
{
    Scheduler& clock = currentScheduler();
    const Duration deadline = clock.uptime() + seconds(std::max(timeout, 0.0));
    struct Poll {
        std::function<bool()> condition;
        Answer then;
        Duration deadline;
        std::function<void()> step;
        std::optional<Duration> asked;
    };
    auto poll = std::make_shared<Poll>(Poll{std::move(condition), std::move(then), deadline, {}, std::nullopt});
    std::weak_ptr<Poll> weak = poll;
    static constexpr int pollMilliseconds = 50;
    poll->step = [this, weak, &clock] {
        const auto p = weak.lock();
        if (!p) return;
        // On a busy computer this program, like the programs it waits for, gets the processor late:
        // the time a poll came back later than asked is not counted against the wait.
        const Duration now = clock.uptime();
        if (p->asked) {
            const Duration late = now - *p->asked - std::chrono::milliseconds(pollMilliseconds);
            if (late > Duration::zero()) p->deadline += late;
        }
        if (now < p->deadline) {
            if (p->condition()) {
                Answer then = std::move(p->then);
                return then(true);
            }
            // The next evaluation keeps the poll alive.
            p->asked = clock.uptime();
            return sleep(pollMilliseconds, [p] { p->step(); });
        }
        const bool result = p->condition();
        Answer then = std::move(p->then);
        then(result);
    };
    poll->step();
}

void SelfTest::settle(std::function<bool()> condition, Next then)
{
    waitUntil(settleSeconds, std::move(condition), [then = std::move(then)](bool) { then(); });
}

void SelfTest::sequence(std::vector<Step> steps, Next done)
{
    struct Run {
        std::vector<Step> steps;
        std::size_t index = 0;
        Next done;
    };
    auto state = std::make_shared<Run>(Run{std::move(steps), 0, std::move(done)});
    auto advance = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakAdvance = advance;
    *advance = [state, weakAdvance] {
        const auto self = weakAdvance.lock();
        if (!self) return;
        if (state->index >= state->steps.size()) {
            Next done = std::move(state->done);
            if (done) done();
            return;
        }
        Step step = state->steps[state->index++];
        // The continuation holds the sequence until its step calls it.
        step([self] { (*self)(); });
    };
    (*advance)();
}

// --- The pasteboard around a run ---

void SelfTest::savePasteboard()
{
    std::vector<PasteboardItem> saved;
    for (const PasteboardItem& item : Pasteboard::current().items()) {
        PasteboardItem copy;
        for (const QString& type : item.types())
            if (const std::optional<QByteArray> data = item.data(type)) copy.setData(*data, type);
        saved.push_back(std::move(copy));
    }
    m_savedPasteboard = std::move(saved);
}

void SelfTest::restorePasteboard()
{
    if (!m_savedPasteboard) return;
    const std::vector<PasteboardItem> items = std::move(*m_savedPasteboard);
    m_savedPasteboard.reset();
    if (!Pasteboard::current().write(items)) {
        ++m_failed;
        say(L("❌ 剪贴板：没能恢复自测前的内容"));
    }
}

void SelfTest::removeHistoryFolder()
{
    if (m_removeHistoryFolder) m_removeHistoryFolder();
}
