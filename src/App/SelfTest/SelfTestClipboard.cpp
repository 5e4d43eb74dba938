// The clipboard history panel as a user meets it: Win+V opens it, pinyin initials find a Chinese
// entry, Return pastes it into the test window, Option-V opens it too, the clear-all button is armed
// and disarmed by typing, a composition does not survive closing the panel, and Esc closes it.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestDetail.h"
#include "App/SelfTest/SelfTestTextInput.h"
#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/WindowServer.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QWindow>

namespace {

enum : std::uint16_t { clipKeyV = 9, clipKeyReturn = 36, clipKeyEscape = 53 };

const QString clipFirstText = QStringLiteral("剪贴板历史记录");
const QString clipSecondText = QStringLiteral("银行卡号 6222 0000");
const QString clipWanted = QStringLiteral("银行卡号");

ClipboardCapture clipTextCapture(const QString& text)
{
    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::text;
    capture.text = text;
    capture.fingerprint = ClipboardStore::fingerprint({text.toUtf8()});
    return capture;
}

}  // namespace

QWidget* SelfTest::clipboardEditor() const
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<ClipboardPanel*>(window) || !window->isActiveWindow()) continue;
        const auto input = SelfTestTextInput::focused(window);
        return input ? input->widget() : nullptr;
    }
    return nullptr;
}

bool SelfTest::clipboardPanelVisible() const
{
    return m_clipboard && m_clipboard->panelLoaded() && m_clipboard->panel().isVisible();
}

void SelfTest::clipboardPanelTest(Next done)
{
    using SelfTestDetail::boolean;
    using SelfTestDetail::quoted;
    say(L("— 剪贴板历史（C1、C2）"));
    if (!m_config.clipboard.enabled) {
        say(L("跳过：剪贴板历史已关闭"));
        return done();
    }
    if (!m_clipboard) return skip(L("剪贴板面板测试"), std::move(done));
    ClipboardController& clipboard = *m_clipboard;

    for (const QString& text : {clipFirstText, clipSecondText})
        clipboard.store().add(clipTextCapture(text), 50, 0, false, currentScheduler().wallNow());

    struct State {
        std::size_t countBefore = 0;
        bool armed = false;
    };
    auto state = std::make_shared<State>();
    auto editor = [this] { return SelfTestTextInput::of(clipboardEditor()); };
    auto windowText = [this] { return textView() ? textView()->toPlainText() : QString(); };
    const Mod optionV = m_mapper.config.layout == KeyboardLayoutKind::mac ? Mod::win : Mod::alt;
    // The group ends early when a step answers false.
    auto stopped = std::make_shared<bool>(false);
    auto step = [stopped](std::function<void(Next)> work) {
        return Step([stopped, work = std::move(work)](Next next) {
            if (*stopped) return next();
            work(std::move(next));
        });
    };
    auto then = [step](std::function<void()> work) {
        return step([work = std::move(work)](Next next) {
            work();
            next();
        });
    };

    std::vector<Step> steps{
        step([this](Next next) { setText(QString(), 0, std::move(next)); }),
        step([this](Next next) {
            press(clipKeyV, {Mod::win}, 600, [this, next] { settle([this] { return clipboardPanelVisible(); }, next); });
        }),
        then([this, stopped] {
            const bool open = clipboardPanelVisible();
            check(L("Win+V 打开面板"), open, QString());
            if (!open) *stopped = true;
        }),
        step([this, stopped, editor, &clipboard](Next next) {
            auto input = editor();
            if (!input) {
                ++m_failed;
                say(L("❌ 剪贴板搜索框取得焦点：找不到文本编辑器"));
                *stopped = true;
                return next();
            }
            input->insertText(QStringLiteral("yhk"));
            sleep(300, [this, &clipboard, next = std::move(next)] {
                settle(
                    [&clipboard] {
                        const ClipboardResults& results = clipboard.model().results();
                        return !results.empty() && results.front().text && results.front().text->startsWith(clipWanted);
                    },
                    next);
            });
        }),
        then([this, &clipboard] {
            const ClipboardResults& results = clipboard.model().results();
            const std::optional<QString> first = results.empty() ? std::nullopt : results.front().text;
            const bool found = first && first->startsWith(clipWanted);
            const std::optional<QString> source = (m_environment ? *m_environment : FrontAppTracker::shared())
                                                      .inputSourceID.read();
            check(L("拼音首字母 yhk 搜到“银行卡号”"), found,
                  L("第一条：%@；当前输入法：%@", first ? *first : L("无"), source ? *source : L("未知")));
        }),
        step([this](Next next) { press(clipKeyReturn, {}, 300, std::move(next)); }),
        step([this, windowText, quotedText = quoted](Next next) {
            waitUntil(
                2, [windowText] { return windowText().contains(clipWanted); },
                [this, windowText, quotedText, next = std::move(next)](bool pasted) {
                    check(L("Enter 粘贴到原来的窗口"), pasted && !clipboardPanelVisible(),
                          L("测试窗口内容：%@", quotedText(windowText())));
                    next();
                });
        }),
        step([this](Next next) { ensureFocus([next = std::move(next)](bool) { next(); }); }),
        step([this, optionV](Next next) {
            press(clipKeyV, {optionV}, 600, [this, next] { settle([this] { return clipboardPanelVisible(); }, next); });
        }),
        then([this] { check(L("⌥V 也能打开剪贴板历史"), clipboardPanelVisible(), QString()); }),
        step([this, state, &clipboard](Next next) {
            state->countBefore = clipboard.store().items().size();
            // The click goes once the window server has the panel under the button: a window
            // manager places a window a moment after it was shown.
            auto under = [this, &clipboard] {
                return clipboardPanelVisible() && windowServerHas(clipboard.panel().windowHandle(), clipboard.clearButtonPoint());
            };
            settle(under, [this, state, &clipboard, next = std::move(next)]() mutable {
                const Point at = clipboard.clearButtonPoint();
                postMouse(EventType::leftMouseDown, at, 0, 0);
                postMouse(EventType::leftMouseUp, at, 0, 0);
                waitUntil(
                    1, [&clipboard] { return clipboard.model().confirmingClear(); },
                    [state, next = std::move(next)](bool armed) {
                        state->armed = armed;
                        next();
                    });
            });
        }),
        then([this, state, editor, &clipboard, quotedText = quoted] {
            if (auto input = editor()) input->insertText(QStringLiteral("y"));
            const QString query = clipboard.model().query();
            const bool confirming = clipboard.model().confirmingClear();
            const std::size_t count = clipboard.store().items().size();
            const bool open = clipboardPanelVisible();
            check(L("点一下“全部清除”等着确认，搜索框照样能打字，一打字就取消"),
                  state->armed && query == QStringLiteral("y") && !confirming && count == state->countBefore && open,
                  L("等确认：%@，搜索框里：%@，还在等确认：%@，条数 %ld → %ld，面板开着：%@", boolean(state->armed),
                    quotedText(query), boolean(confirming), long(state->countBefore), long(count), boolean(open)));
        }),
        step([this, editor, &clipboard](Next next) {
            auto input = editor();
            if (!input) return next();
            input->setMarkedText(QStringLiteral("wen"), {3, 0});
            clipboard.close();
            clipboard.show(std::nullopt, ClipboardController::pointerLocation());
            // The field is read once the panel shown again is key: a window manager gives a window
            // that comes back the focus a moment later. The panel must be showing too: the program
            // still names a panel that was hidden as the focus window until the window system says
            // otherwise.
            settle([editor] { return editor().has_value(); },
                   [this, editor, &clipboard, next = std::move(next)]() mutable {
                       waitUntil(
                           2,
                           [this, editor, &clipboard] {
                               const auto field = editor();
                               return field && clipboardPanelVisible() && field->content().isEmpty() && !field->hasMarkedText()
                                      && clipboard.model().query().isEmpty();
                           },
                           [this, next = std::move(next)](bool fresh) {
                               check(L("组字时关闭，重新打开后可以从头输入"), fresh, QString());
                               next();
                           });
                   });
        }),
        step([this, &clipboard](Next next) {
            // The window server may hand the panel shown again the keyboard after the program
            // already counts it as the focus window.
            settle([this, &clipboard] { return clipboardPanelVisible() && holdsKeyboard(clipboard.panel()); },
                   [this, next] {
                       press(clipKeyEscape, {}, 300, [this, next] { settle([this] { return !clipboardPanelVisible(); }, next); });
                   });
        }),
        then([this, &clipboard] {
            check(L("然后 Esc 照样关掉面板"), !clipboardPanelVisible(), QString());
            clipboard.hide();
        }),
    };
    sequence(std::move(steps), std::move(done));
}
