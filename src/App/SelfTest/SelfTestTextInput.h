#pragma once

#include <QString>

#include <optional>

class QWidget;

// The text system of one of the program's text inputs as an input method drives it: committed text
// and marked (composing) text reach the widget as input-method events, exactly as from a real input
// method, and what the widget holds afterwards is read back from the widget itself. Works on the
// program's search fields, the test window's view, and plain line and text edits. Main thread.
class SelfTestTextInput {
public:
    struct Range {
        int location = 0;
        int length = 0;
        bool operator==(const Range&) const = default;
    };

    // The widget when it is a text input; none otherwise.
    static std::optional<SelfTestTextInput> of(QWidget* widget);
    // The focus widget of the window when it is a text input.
    static std::optional<SelfTestTextInput> focused(QWidget* window);

    QWidget* widget() const { return m_widget; }

    // Inserts committed text in place of `replacement` (a range of the content); with none, in
    // place of the marked text, else of the selection, as typing does.
    void insertText(const QString& text, std::optional<Range> replacement = std::nullopt);
    // Sets the marked text with the caret (or selection) at `selected` within it, in place of
    // `replacement`; with none, of the marked text, else of the selection.
    void setMarkedText(const QString& text, Range selected, std::optional<Range> replacement = std::nullopt);
    bool hasMarkedText() const;
    std::optional<Range> markedRange() const;
    // The whole content with the marked text included.
    QString content() const;

private:
    explicit SelfTestTextInput(QWidget* widget) : m_widget(widget) { }
    // The caret and the selection of the committed text.
    int caret() const;
    void send(const QString& preedit, Range selected, const QString& commit, std::optional<Range> replacement);

    QWidget* m_widget;
};
