#pragma once

#include "Capture/CaptureMark.h"

#include <QTextEdit>

#include <functional>

class QEvent;
class QInputMethodEvent;
class QKeyEvent;
class QWidget;

// The text view laid over the canvas while a text or number mark is typed. Its typing undo is its
// document's own undo stack, apart from the annotation history: Command-Z inside it undoes typing
// only. Return and keypad Enter finish with true, Escape with false, and neither reaches the text;
// in a text mark Shift with Return or Enter inserts a line break. While an input method composes,
// every key is the text view's, so the Return that confirms a candidate never finishes. Main
// thread only.
class AnnotationTextInput : public QTextEdit {
    Q_OBJECT
public:
    // The distance of the typed text from the view's left and right edges, and from its top and
    // bottom: the same insets at which a text mark draws its text inside its box.
    static constexpr int horizontalInset = 5;
    static constexpr int verticalInset = 3;

    explicit AnnotationTextInput(QWidget* parent = nullptr);

    // Called with true to commit the typed text and false to cancel. Without it Return and Escape
    // do nothing at all.
    std::function<void(bool)> finish;
    // Whether Shift with Return (or keypad Enter) inserts a line break: on for text marks.
    bool allowsManualLineBreak = false;

    // The set-up for typing a mark of `kind`: plain text with undo, the insets above and no
    // padding, lines as wide as the view, which never resizes itself or scrolls. A number mark
    // gets one unwrapped, clipped line and the accessible name of its kind, and no line breaks;
    // any other kind takes line breaks.
    void prepare(CaptureMark::Kind kind);

    // Whether an input method has uncommitted (pre-edit) text in the view.
    bool isComposing() const { return m_composing; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Return or keypad Enter with exactly Shift among Shift, Option, Control and Command.
    static bool isLineBreakKey(const QKeyEvent& event);
    // Return or keypad Enter alone or with Shift (the insert-newline command), or Escape (cancel).
    static bool isFinishKey(const QKeyEvent& event);
    void applyInsets();

    bool m_composing = false;
};
