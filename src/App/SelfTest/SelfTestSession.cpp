// The self-test on a session that limits the program (Wayland): the groups that would run on the
// simulated desktop there are skipped with the session's reason, and what the session really does
// is checked instead.
#include "App/SelfTest/SelfTest.h"

#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Platform/HostServices.h"
#include "Platform/Pointer.h"
#include "Platform/SessionAbilities.h"
#include "Shared/Localization.h"
#include "Shared/SessionAbilityText.h"

#include <QApplication>
#include <QWidget>

QString SelfTest::simulatedReason(const SessionAbilities& abilities, Group group)
{
    if (!abilities.limited) return {};
    using Ability = SessionAbilities::Ability;
    const auto onSimulated = [](const QString& why) { return L("%@，这组只能在模拟桌面上跑", why); };
    switch (group) {
    case Group::keys: return onSimulated(SessionAbilityText::whyNot(abilities, Ability::keyHabits));
    case Group::mouse: return onSimulated(SessionAbilityText::whyNot(abilities, Ability::remapping));
    case Group::finder: return L("这组要用模拟的 Finder，%@ 上没有", SessionAbilityText::sessionName(abilities));
    case Group::windows: return SessionAbilityText::whyNot(abilities, Ability::windowSnapping);
    case Group::ownWindows: return {};
    }
    return {};
}

bool SelfTest::skipIfSimulated(const QString& name, Group group, Next done)
{
    const QString reason = simulatedReason(*HostServices::current().service<SessionAbilities>(), group);
    if (reason.isEmpty()) return false;
    say(L("⏭ %@：跳过，%@", name, reason));
    countSkipped(1, reason);
    done();
    return true;
}

void SelfTest::sessionTests(Next done)
{
    const SessionAbilities& abilities = *HostServices::current().service<SessionAbilities>();
    say(L("— %@ 会话", SessionAbilityText::sessionName(abilities)));
    if (!m_clipboard || !m_config.clipboard.enabled) {
        say(L("跳过：剪贴板历史已关闭"));
        return done();
    }
    // What a key bound in the desktop's settings does: the command opens the panel, which takes
    // the keyboard (the session gives it the focus, or the check fails).
    m_clipboard->show(std::nullopt, Pointer::current().location());
    waitUntil(
        settleSeconds, [this] { return clipboardPanelVisible() && m_clipboard->panel().isActiveWindow(); },
        [this, done = std::move(done)](bool ok) {
            const bool visible = clipboardPanelVisible();
            const QWidget* active = QApplication::activeWindow();
            check(
                L("剪贴板历史的命令打开面板，面板拿到键盘"), ok,
                ok ? QString()
                   : L("面板%@，当前窗口：%@", visible ? L("已显示") : L("没有显示"), active ? active->windowTitle() : L("无")));
            if (clipboardPanelVisible()) m_clipboard->close();
            done();
        });
}
