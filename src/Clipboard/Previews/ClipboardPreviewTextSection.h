#pragma once

#include "Clipboard/Previews/ClipboardPreviewContentBox.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"

// The pane's text section: the excerpt of a text item and, for a text that came with rich-text
// flavours, the hint naming the alternate paste that Shift+Return performs.
class ClipboardPreviewTextSection : public ClipboardPreviewContentBox {
    Q_OBJECT
public:
    ClipboardPreviewTextSection(const QString& text, bool hasRichText, bool pastePlainByDefault,
                                std::function<void(const std::optional<QString>&)> onSelection, QWidget* parent = nullptr);

    void setPastePlainByDefault(bool plain);
    ClipboardPreviewExcerpt* excerpt() const { return m_excerpt; }
    // Absent for a text without rich-text flavours.
    QLabel* richTextHint() const { return m_hint; }

    static QString richTextHintText(bool pastePlainByDefault);

private:
    ClipboardPreviewExcerpt* m_excerpt;
    QLabel* m_hint = nullptr;
};

// The pane's inline editor: the editable text bound to the draft, and the note on what saving keeps.
class ClipboardPreviewEditorSection : public ClipboardPreviewContentBox {
    Q_OBJECT
public:
    ClipboardPreviewEditorSection(const QString& draft, std::function<void(const QString&)> onDraftChanged,
                                  QWidget* parent = nullptr);

    ClipboardEditableText* editor() const { return m_editor; }

private:
    ClipboardEditableText* m_editor;
};
