#include "Capture/AnnotationTextInput.h"

#include <QEvent>
#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace {

constexpr Qt::KeyboardModifiers textInputModifierMask = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier
                                                        | Qt::MetaModifier;

bool isReturnOrEnter(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

}  // namespace

AnnotationTextInput::AnnotationTextInput(QWidget* parent) : QTextEdit(parent) { }

void AnnotationTextInput::prepare(CaptureMark::Kind kind)
{
    const bool number = kind == CaptureMark::Kind::number;
    allowsManualLineBreak = !number;
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setAutoFormatting(QTextEdit::AutoNone);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    if (number) {
        setLineWrapMode(QTextEdit::NoWrap);
        setWordWrapMode(QTextOption::NoWrap);
        setAccessibleName(CaptureMark::Kind(CaptureMark::Kind::number).title());
    } else {
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    applyInsets();
}

void AnnotationTextInput::applyInsets()
{
    // The insets are margins around the viewport rather than margins of the document's root frame,
    // which a new text (setPlainText) resets; the margins take the viewport's background, so the
    // view reads as one box.
    document()->setDocumentMargin(0);
    setViewportMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

bool AnnotationTextInput::isLineBreakKey(const QKeyEvent& event)
{
    return isReturnOrEnter(event) && (event.modifiers() & textInputModifierMask) == Qt::ShiftModifier;
}

bool AnnotationTextInput::isFinishKey(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Escape) return true;
    const Qt::KeyboardModifiers held = event.modifiers() & textInputModifierMask;
    return isReturnOrEnter(event) && (held == Qt::NoModifier || held == Qt::ShiftModifier);
}

bool AnnotationTextInput::event(QEvent* event)
{
    // Return, Enter and Escape belong to the input while it has the focus, not to the shortcuts
    // of the window around it.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isFinishKey(*key) || isLineBreakKey(*key)) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void AnnotationTextInput::keyPressEvent(QKeyEvent* event)
{
    if (m_composing) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (allowsManualLineBreak && isLineBreakKey(*event)) {
        QTextCursor cursor = textCursor();
        cursor.insertBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (isFinishKey(*event)) {
        event->accept();
        // The callback may end this view's life; nothing of it is touched afterwards.
        if (finish) {
            const std::function<void(bool)> done = finish;
            done(event->key() != Qt::Key_Escape);
        }
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void AnnotationTextInput::inputMethodEvent(QInputMethodEvent* event)
{
    QTextEdit::inputMethodEvent(event);
    m_composing = !event->preeditString().isEmpty();
}
