// The text editing keys: Windows shortcuts typed into the test window's text view, each checked for
// the key the view received after the program's key engine rewrote it and for what that key did.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestDetail.h"
#include "Platform/Pasteboard.h"
#include "Shared/Localization.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

const QString editingText = QStringLiteral("hello world foo\nsecond line here");
const QString editingTextWithoutWord = QStringLiteral("hello  foo\nsecond line here");

enum : std::uint16_t {
    editKeyA = 0,
    editKeyC = 8,
    editKeyV = 9,
    editKeyX = 7,
    editKeyZ = 6,
    editKeyY = 16,
    editKeyH = 4,
    editKeyDelete = 51,
    editKeyHome = 115,
    editKeyEnd = 119,
    editKeyLeft = 123,
    editKeyRight = 124,
    editKeyDown = 125,
};
constexpr EventFlags editCommand = 0x100000, editOption = 0x80000, editControl = 0x40000, editCommandShift = 0x120000;
constexpr std::uint64_t editSettle = 250;

}  // namespace

void SelfTest::textTests(Next done)
{
    using SelfTestDetail::quoted;
    say(L("— 键盘：文字编辑（K1、K2）"));

    auto content = [this] { return textView() ? textView()->toPlainText() : QString(); };
    auto selection = [this]() -> std::pair<int, int> {
        if (!textView()) return {0, 0};
        const QTextCursor cursor = textView()->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    };
    auto caret = [selection] { return selection().first; };
    auto pasteboardString = [] { return Pasteboard::current().string(); };
    auto caretDetail = [caret] { return L("光标在 %ld", long(caret())); };
    auto contentDetail = [content] { return L("内容：%@", quoted(content())); };
    auto set = [this](const QString& text, int at) { return Step([this, text, at](Next next) { setText(text, at, next); }); };
    // A key's check runs once the test window has received the key.
    auto key = [this](std::uint16_t code, std::vector<Mod> mods) {
        return Step([this, code, mods](Next next) {
            press(code, mods, editSettle, [this, next] { settle([this] { return !keyLog().empty(); }, next); });
        });
    };
    auto then = [](std::function<void()> work) {
        return Step([work = std::move(work)](Next next) {
            work();
            next();
        });
    };
    const Mod ctrl = Mod::ctrl;

    std::vector<Step> steps{
        // 1
        set(editingText, 3),
        key(editKeyA, {ctrl}),
        then([=, this] {
            expectKey(QStringLiteral("Ctrl+A → ⌘A"), editKeyA, editCommand);
            check(L("Ctrl+A 全选"), selection() == std::pair<int, int>{0, 32}, QString());
        }),
        // 2
        then([] { Pasteboard::current().write({}); }),
        key(editKeyC, {ctrl}),
        then([=, this] {
            expectKey(QStringLiteral("Ctrl+C → ⌘C"), editKeyC, editCommand);
            const std::optional<QString> copied = pasteboardString();
            check(L("Ctrl+C 复制"), copied == editingText, L("剪贴板：%@", copied ? *copied : L("空")));
        }),
        // 3
        set(QString(), 0),
        key(editKeyV, {ctrl}),
        then([=, this] {
            expectKey(QStringLiteral("Ctrl+V → ⌘V"), editKeyV, editCommand);
            check(L("Ctrl+V 粘贴"), content() == editingText, contentDetail());
        }),
        // 4
        key(editKeyA, {ctrl}),
        // 5
        key(editKeyX, {ctrl}),
        then([=, this] {
            expectKey(QStringLiteral("Ctrl+X → ⌘X"), editKeyX, editCommand);
            check(L("Ctrl+X 剪切"), content().isEmpty() && pasteboardString() == editingText, QString());
        }),
        // 6
        key(editKeyV, {ctrl}),
        then([=, this] { check(L("剪切后 Ctrl+V 恢复文字"), content() == editingText, QString()); }),
        // 7
        set(editingText, 7),
        key(editKeyEnd, {}),
        then([=, this] {
            expectKey(QStringLiteral("End → ⌘→"), editKeyRight, editCommand);
            check(L("End 到行尾"), caret() == 15, caretDetail());
        }),
        // 8
        key(editKeyHome, {}),
        then([=, this] {
            expectKey(QStringLiteral("Home → ⌘←"), editKeyLeft, editCommand);
            check(L("Home 到行首"), caret() == 0, caretDetail());
        }),
        // 9
        set(editingText, 7),
        key(editKeyEnd, {Mod::shift}),
        then([=, this] {
            const auto [location, length] = selection();
            check(L("Shift+End 选到行尾"), location == 7 && length == 8, L("选区 %@", SelfTestDetail::range(location, length)));
        }),
        // 10
        set(editingText, 7),
        key(editKeyEnd, {ctrl}),
        then([=, this] {
            expectKey(QStringLiteral("Ctrl+End → ⌘↓"), editKeyDown, editCommand);
            check(L("Ctrl+End 到文末"), caret() == 32, caretDetail());
        }),
        // 11
        key(editKeyHome, {ctrl}),
        then([=, this] { check(L("Ctrl+Home 到文首"), caret() == 0, caretDetail()); }),
        // 12
        set(editingText, 0),
        key(editKeyRight, {ctrl}),
        then([=, this] {
            expectKey(QStringLiteral("Ctrl+→ → ⌥→"), editKeyRight, editOption);
            check(L("Ctrl+→ 按词移动"), caret() == 5, caretDetail());
        }),
        // 13
        set(editingText, 11),
        key(editKeyDelete, {ctrl}),
        then([=, this] {
            expectKey(QStringLiteral("Ctrl+Backspace → ⌥⌫"), editKeyDelete, editOption);
            check(L("Ctrl+Backspace 删除一个词"), content() == editingTextWithoutWord, contentDetail());
        }),
        // 14
        key(editKeyZ, {ctrl}),
        then([=, this] {
            expectKey(QStringLiteral("Ctrl+Z → ⌘Z"), editKeyZ, editCommand);
            check(L("Ctrl+Z 撤销"), content() == editingText, contentDetail());
        }),
        // 15
        key(editKeyY, {ctrl}),
        then([=, this] {
            expectKey(QStringLiteral("Ctrl+Y → ⌘⇧Z"), editKeyZ, editCommandShift);
            check(L("Ctrl+Y 重做"), content() == editingTextWithoutWord, contentDetail());
        }),
        // 16
        set(QStringLiteral("abc"), 3),
        key(editKeyH, {ctrl}),
        then([this] { expectKey(L("Ctrl+H 保持原样"), editKeyH, editControl); }),
    };
    sequence(std::move(steps), std::move(done));
}
