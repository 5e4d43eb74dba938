#include "App/SelfTest/SelfTestTextInput.h"

#include "App/SelfTest/SelfTestTextView.h"
#include "Shared/UI/SearchField.h"
#include "Shared/UI/SearchQuery.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>

namespace {

QTextCursor textCursorOf(QWidget* widget)
{
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return plain->textCursor();
    if (auto* rich = qobject_cast<QTextEdit*>(widget)) return rich->textCursor();
    return {};
}

}  // namespace

std::optional<SelfTestTextInput> SelfTestTextInput::of(QWidget* widget)
{
    if (!widget) return std::nullopt;
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
        return SelfTestTextInput(widget);
    return std::nullopt;
}

std::optional<SelfTestTextInput> SelfTestTextInput::focused(QWidget* window)
{
    return window ? of(window->focusWidget()) : std::nullopt;
}

int SelfTestTextInput::caret() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_widget)) return line->cursorPosition();
    return textCursorOf(m_widget).position();
}

bool SelfTestTextInput::hasMarkedText() const { return markedRange().has_value(); }

std::optional<SelfTestTextInput::Range> SelfTestTextInput::markedRange() const
{
    if (auto* field = qobject_cast<SearchFieldView*>(m_widget)) {
        const auto range = field->markedRange();
        if (!range) return std::nullopt;
        return Range{range->first, range->second};
    }
    if (auto* view = dynamic_cast<SelfTestTextView*>(m_widget)) {
        const auto range = view->markedRange();
        if (!range) return std::nullopt;
        return Range{range->first, range->second};
    }
    if (auto* line = qobject_cast<QLineEdit*>(m_widget)) {
        const QString marked = ::markedText(*line);
        if (marked.isEmpty()) return std::nullopt;
        return Range{line->cursorPosition(), int(marked.size())};
    }
    const QTextCursor cursor = textCursorOf(m_widget);
    const QTextLayout* layout = cursor.block().layout();
    if (!layout || layout->preeditAreaText().isEmpty()) return std::nullopt;
    return Range{cursor.block().position() + layout->preeditAreaPosition(), int(layout->preeditAreaText().size())};
}

QString SelfTestTextInput::content() const
{
    if (auto* field = qobject_cast<SearchFieldView*>(m_widget)) return field->contentWithMarkedText();
    if (auto* view = dynamic_cast<SelfTestTextView*>(m_widget)) return view->contentWithMarkedText();
    if (auto* line = qobject_cast<QLineEdit*>(m_widget)) {
        QString text = line->text();
        text.insert(std::clamp(line->cursorPosition(), 0, int(text.size())), ::markedText(*line));
        return text;
    }
    const QTextCursor cursor = textCursorOf(m_widget);
    QString text = cursor.document() ? cursor.document()->toPlainText() : QString();
    if (const auto range = markedRange()) {
        const QTextLayout* layout = cursor.block().layout();
        text.insert(std::clamp(range->location, 0, int(text.size())), layout->preeditAreaText());
    }
    return text;
}

void SelfTestTextInput::send(const QString& preedit, Range selected, const QString& commit, std::optional<Range> replacement)
{
    QList<QInputMethodEvent::Attribute> attributes;
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, selected.location + selected.length, 1);
    if (selected.length > 0)
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Selection, selected.location, selected.length);
    QInputMethodEvent event(preedit, attributes);
    // A range of the committed text is given to the widget relative to its caret; the marked text
    // itself is always replaced by what the event carries.
    const std::optional<Range> marked = markedRange();
    if (replacement && replacement != marked) {
        const int at = caret();
        event.setCommitString(commit, replacement->location - at, replacement->length);
    } else {
        event.setCommitString(commit);
    }
    QCoreApplication::sendEvent(m_widget, &event);
}

void SelfTestTextInput::insertText(const QString& text, std::optional<Range> replacement)
{
    send(QString(), Range{}, text, replacement);
}

void SelfTestTextInput::setMarkedText(const QString& text, Range selected, std::optional<Range> replacement)
{
    send(text, selected, QString(), replacement);
}
