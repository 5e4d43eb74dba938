#pragma once

#include "Clipboard/Previews/ClipboardPreviewContentBox.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The read-only, selectable, plain-text view of the preview. The clipboard key monitor recognises
// it as the focus widget by this class. A click reaches it in a window that does not hold the
// keyboard (the panel), so a selection can start with the first click.
class ClipboardPreviewTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ClipboardPreviewTextView(QWidget* parent = nullptr);

    // The first click in an inactive window already goes to the text.
    static constexpr bool acceptsFirstMouse() { return true; }
    // The selected part of the text (the first selection only), or absent when nothing is selected.
    std::optional<QString> selectedText() const;
};

// A ClipboardPreviewTextView with its text kept up to date: a new text replaces the old one, puts
// the selection back to the start and reports nothing; the same text leaves selection and scroll
// position alone. Every other selection change, a collapse included, goes to `onSelection`.
class ClipboardPreviewText : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardPreviewText(std::function<void(const std::optional<QString>&)> onSelection = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // The latest callback wins.
    void setOnSelection(std::function<void(const std::optional<QString>&)> onSelection);
    ClipboardPreviewTextView* textView() const { return m_view; }

private:
    ClipboardPreviewTextView* m_view;
    std::function<void(const std::optional<QString>&)> m_onSelection;
    bool m_isUpdating = false;
};

// The beginning of a text as the preview shows it: at most the first 12,000 characters, and below a
// text that was cut the note that pasting still uses all of it.
class ClipboardPreviewExcerpt : public QWidget {
    Q_OBJECT
public:
    static constexpr int characterLimit = 12'000;

    ClipboardPreviewExcerpt(const QString& text, std::function<void(const std::optional<QString>&)> onSelection,
                            QWidget* parent = nullptr);

    // The first `characterLimit` characters, and whether the text goes on after them.
    static std::pair<QString, bool> prefix(const QString& text);

    ClipboardPreviewText* text() const { return m_text; }
    // The note under a cut text; absent when the text is shown whole.
    QLabel* cutNote() const { return m_note; }

private:
    ClipboardPreviewText* m_text;
    QLabel* m_note = nullptr;
};

// The inline editor's text view: plain text only (rich text pasted in arrives as its plain text),
// with undo and no typographic substitutions.
class ClipboardEditableTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ClipboardEditableTextView(QWidget* parent = nullptr);

    // Public so that a paste can be replayed as the system's paste command delivers it.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

// The editor bound both ways to a text (the panel model's draft): typing writes the whole text out
// through `onTextChanged`; setText() from outside replaces the editor's text only when it differs,
// so typing never moves the caret. Once on screen it takes the keyboard focus with the caret at the
// end of the text.
class ClipboardEditableText : public QWidget {
    Q_OBJECT
public:
    ClipboardEditableText(const QString& text, std::function<void(const QString&)> onTextChanged, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    ClipboardEditableTextView* textView() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ClipboardEditableTextView* m_view;
    std::function<void(const QString&)> m_onTextChanged;
    bool m_isSyncing = false;
    bool m_focusQueued = false;
};

// A plain-text label in the secondary colour, and the small caption under the preview's texts.
QLabel* clipboardPreviewSecondaryLabel(const QString& text, const QFont& font, QWidget* parent);
QLabel* clipboardPreviewCaption(const QString& text, QWidget* parent);
