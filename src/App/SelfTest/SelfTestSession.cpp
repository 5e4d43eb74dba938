// The self-test on a session that limits the program (Wayland): the groups that would run on the
// simulated desktop there are skipped with the session's reason, and what the session really does
// is checked instead.
#include "App/SelfTest/SelfTest.h"

#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Platform/HostServices.h"
#include "Platform/Pasteboard.h"
#include "Platform/Pointer.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SessionAbilities.h"
#include "Shared/Localization.h"
#include "Shared/SessionAbilityText.h"

#include "Base/SerialQueue.h"

#include <QApplication>
#include <QDateTime>
#include <QWidget>

#include <cmath>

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
    skipCheck(name, reason);
    done();
    return true;
}

void SelfTest::sessionTests(Next done)
{
    const SessionAbilities& abilities = *HostServices::current().service<SessionAbilities>();
    say(L("— %@ 会话", SessionAbilityText::sessionName(abilities)));
    sequence({[this](Next next) { sessionPanelCheck(next); }, [this](Next next) { sessionCaptureCheck(next); },
              [this](Next next) { sessionClipboardCheck(next); }},
             std::move(done));
}

bool SelfTest::skipIfSessionForbids(const QString& name, SessionAbilities::Ability ability, const Next& done)
{
    const SessionAbilities& abilities = *HostServices::current().service<SessionAbilities>();
    if (abilities.allows(ability)) return false;
    skipCheck(name, SessionAbilityText::whyNot(abilities, ability));
    done();
    return true;
}

// What a key bound in the desktop's settings does: the command opens the panel, which takes the
// keyboard (the session gives it the focus, or the check fails).
void SelfTest::sessionPanelCheck(Next done)
{
    if (!m_clipboard || !m_config.clipboard.enabled) {
        say(L("跳过：剪贴板历史已关闭"));
        return done();
    }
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

// A still of the first display through what the session captures with: the picture comes back at
// the size asked for.
void SelfTest::sessionCaptureCheck(Next done)
{
    const QString name = L("截下整个屏幕");
    if (skipIfSessionForbids(name, SessionAbilities::Ability::capture, done)) return;
    struct Answer {
        std::optional<QString> failure;
        QSize size, asked;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    ScreenCapture& capture = ScreenCapture::current();
    capture.shareableContent([answer, &capture](ScreenCapture::Result<ScreenCapture::Content> content) {
        MainQueue::async([answer, &capture, content = std::move(content)] {
            const auto* found = std::get_if<ScreenCapture::Content>(&content);
            if (!found || found->displays.empty()) {
                answer->failure = found ? L("没有可截的显示器") : std::get<ScreenCaptureError>(content).message;
                answer->done = true;
                return;
            }
            const ScreenCapture::Display& display = found->displays.front();
            ScreenCapture::StillRequest request;
            request.displayID = display.displayID;
            request.pixelSize = QSize(int(std::round(display.frame.size.width * display.scale)),
                                      int(std::round(display.frame.size.height * display.scale)));
            answer->asked = request.pixelSize;
            capture.still(request, [answer](ScreenCapture::Result<QImage> still) {
                MainQueue::async([answer, still = std::move(still)] {
                    if (const auto* image = std::get_if<QImage>(&still))
                        answer->size = image->size();
                    else
                        answer->failure = std::get<ScreenCaptureError>(still).message;
                    answer->done = true;
                });
            });
        });
    });
    waitUntil(
        settleSeconds, [answer] { return answer->done; },
        [this, answer, name, done = std::move(done)](bool) {
            const bool ok = answer->done && !answer->failure && !answer->size.isEmpty() && answer->size == answer->asked;
            QString detail;
            if (!answer->done)
                detail = L("%@ 秒内没有截到", QString::number(settleSeconds));
            else if (answer->failure)
                detail = *answer->failure;
            else if (!ok)
                detail = L("截到 %@×%@，要的是 %@×%@", QString::number(answer->size.width()),
                           QString::number(answer->size.height()), QString::number(answer->asked.width()),
                           QString::number(answer->asked.height()));
            check(name, ok, detail);
            done();
        });
}

// The clipboard through the compositor: a text the program puts there is what the clipboard then
// holds (the run puts the user's clipboard back at its end).
void SelfTest::sessionClipboardCheck(Next done)
{
    const QString name = L("剪贴板经过合成器写入再读回");
    if (skipIfSessionForbids(name, SessionAbilities::Ability::clipboardHistory, done)) return;
    const QString marker = L("Tovrane 自测 %@", QString::number(QDateTime::currentMSecsSinceEpoch()));
    PasteboardItem item;
    item.setString(marker);
    if (!Pasteboard::current().write({item})) {
        check(name, false, L("没能写入剪贴板"));
        return done();
    }
    waitUntil(
        settleSeconds, [marker] { return Pasteboard::current().string() == marker; },
        [this, name, done = std::move(done)](bool ok) {
            check(name, ok, ok ? QString() : L("读回的是：%@", Pasteboard::current().string().value_or(L("无"))));
            done();
        });
}
