#include "App/SelfTest/SelfTestTextView.h"

#include "Platform/Event.h"
#include "Platform/Pasteboard.h"
#include "Platform/QtKeyMap.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

enum : std::uint16_t {
    keyA = 0,
    keyZ = 6,
    keyX = 7,
    keyC = 8,
    keyV = 9,
    keyDelete = 51,
    keyHome = 115,
    keyEnd = 119,
    keyLeft = 123,
    keyRight = 124,
    keyDown = 125,
    keyUp = 126,
};

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

SelfTestTextView::SelfTestTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(16);
    setFont(font);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void SelfTestTextView::setContent(const QString& text, int caret)
{
    setPlainText(text);
    document()->clearUndoRedoStacks();
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(caret, 0, int(document()->characterCount()) - 1));
    setTextCursor(cursor);
}

QString SelfTestTextView::markedText() const
{
    const QTextLayout* layout = textCursor().block().layout();
    return layout ? layout->preeditAreaText() : QString();
}

std::optional<std::pair<int, int>> SelfTestTextView::markedRange() const
{
    const QTextBlock block = textCursor().block();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->preeditAreaText().isEmpty()) return std::nullopt;
    return std::pair<int, int>{block.position() + layout->preeditAreaPosition(), int(layout->preeditAreaText().size())};
}

QString SelfTestTextView::contentWithMarkedText() const
{
    QString content = toPlainText();
    if (const auto range = markedRange()) content.insert(std::clamp(range->first, 0, int(content.size())), markedText());
    return content;
}

bool SelfTestTextView::event(QEvent* event)
{
    // The Mac's bindings come before the application's shortcuts, as a first responder's do.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (const auto mac = QtKeyMap::fromQt(*key)) {
            const EventFlags mods = mac->flags & EventFlag::modifierKeys;
            if (mods & (EventFlag::command | EventFlag::option)) {
                event->accept();
                return true;
            }
        }
    }
    return QPlainTextEdit::event(event);
}

void SelfTestTextView::keyPressEvent(QKeyEvent* event)
{
    if (const auto mac = QtKeyMap::fromQt(*event)) {
        if (macBinding(mac->keyCode, mac->flags & EventFlag::modifierKeys)) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool SelfTestTextView::macBinding(std::uint16_t code, std::uint64_t flags)
{
    const bool shift = flags & EventFlag::shift;
    const EventFlags others = flags & ~EventFlag::shift;
    const QTextCursor::MoveMode mode = shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    auto move = [&](QTextCursor::MoveOperation op) {
        QTextCursor cursor = textCursor();
        cursor.movePosition(op, mode);
        setTextCursor(cursor);
        return true;
    };
    if (others == EventFlag::command) {
        switch (code) {
        case keyA:
            if (shift) return false;
            selectAll();
            return true;
        case keyC:
        case keyX:
            if (shift) return false;
            copySelection(code == keyX);
            return true;
        case keyV:
            if (shift) return false;
            pasteText();
            return true;
        case keyZ:
            if (shift)
                redo();
            else
                undo();
            return true;
        case keyLeft: return move(QTextCursor::StartOfLine);
        case keyRight: return move(QTextCursor::EndOfLine);
        case keyUp: return move(QTextCursor::Start);
        case keyDown: return move(QTextCursor::End);
        default: return false;
        }
    }
    if (others == EventFlag::option) {
        switch (code) {
        case keyLeft:
        case keyRight: moveWord(code == keyRight, shift); return true;
        case keyDelete: {
            if (shift) return false;
            if (!textCursor().hasSelection()) moveWord(false, true);
            QTextCursor cursor = textCursor();
            cursor.removeSelectedText();
            setTextCursor(cursor);
            return true;
        }
        default: return false;
        }
    }
    if (others == 0 && (code == keyHome || code == keyEnd)) {
        // Scrolls to the top or the bottom; the caret stays.
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(code == keyHome ? bar->minimum() : bar->maximum());
        return true;
    }
    return false;
}

void SelfTestTextView::moveWord(bool forward, bool extend)
{
    // As the Mac moves by word: over what is not a word, then to the far end of the word.
    const QString text = document()->toPlainText();
    QTextCursor cursor = textCursor();
    int at = cursor.position();
    if (forward) {
        while (at < text.size() && !isWordCharacter(text.at(at))) ++at;
        while (at < text.size() && isWordCharacter(text.at(at))) ++at;
    } else {
        while (at > 0 && !isWordCharacter(text.at(at - 1))) --at;
        while (at > 0 && isWordCharacter(text.at(at - 1))) --at;
    }
    cursor.setPosition(at, extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}

void SelfTestTextView::copySelection(bool cut)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return;
    // The document's own separators turned back into line feeds.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    PasteboardItem item;
    item.setString(text);
    if (!Pasteboard::current().write({item})) return;
    if (cut) {
        cursor.removeSelectedText();
        setTextCursor(cursor);
    }
}

void SelfTestTextView::pasteText()
{
    const std::optional<QString> text = Pasteboard::current().string();
    if (!text) return;
    QTextCursor cursor = textCursor();
    cursor.insertText(*text);
    setTextCursor(cursor);
}
