#pragma once

#include <QPlainTextEdit>

#include <optional>
#include <utility>

// The test window's text view: plain text at 16 px in the system font, undo on, that edits as the
// Mac's text view does for the keys the program delivers (read in the Mac's key model): ⌘A, ⌘C, ⌘X
// and ⌘V through the general pasteboard, ⌘Z and ⌘⇧Z, ⌘←/⌘→ to the line's start and end, ⌘↑/⌘↓ to
// the document's, ⌥←/⌥→ by word, ⌥⌫ deleting a word, Shift extending each move, and Home and End
// scrolling without moving the caret. Other keys, and input-method text, edit as usual.
class SelfTestTextView final : public QPlainTextEdit {
public:
    explicit SelfTestTextView(QWidget* parent = nullptr);

    // Replaces the whole content, forgets the undo history and puts the caret at `caret`.
    void setContent(const QString& text, int caret);

    // The composition in the view, as an input method left it: the marked (preedit) text of the
    // caret's paragraph, its range in the document (none without marked text) and the whole text
    // with the marked text in its place.
    QString markedText() const;
    std::optional<std::pair<int, int>> markedRange() const;
    QString contentWithMarkedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Handles a key of the Mac's text bindings; false for any other key.
    bool macBinding(std::uint16_t code, std::uint64_t flags);
    void moveWord(bool forward, bool extend);
    void copySelection(bool cut);
    void pasteText();
};
