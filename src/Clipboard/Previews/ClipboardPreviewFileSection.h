#pragma once

#include "Clipboard/Previews/ClipboardPreviewContentBox.h"
#include "ClipboardStore/ClipboardItem.h"

#include <functional>
#include <optional>

class ClipboardPreviewExcerpt;
class ClipboardPreviewState;
class ClipboardPreviewTextView;
class ClipboardQuickLookView;
class QLabel;
class QVBoxLayout;
class StyledButton;

// The pane's files section. One available local file: its name, the enlarge chip for an image file,
// the reveal chip, and below them the beginning of its text or a Quick Look preview. Otherwise (several
// files, missing files, files a peer has yet to send): the names as one selectable list, struck through
// while files are missing, under a notice when there is one. Follows the pane's state as it changes.
class ClipboardPreviewFileSection : public ClipboardPreviewContentBox {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openLightbox;
        std::function<void()> openExternal;
        std::function<void(const std::optional<QString>&)> selectText;
    };

    ClipboardPreviewFileSection(const ClipboardItem& item, ClipboardPreviewState& state, Actions actions,
                                QWidget* parent = nullptr);

    bool isListLayout() const { return m_list != nullptr; }
    // Single-file layout.
    QLabel* nameLabel() const { return m_name; }
    StyledButton* enlargeChip() const { return m_enlarge; }
    StyledButton* revealChip() const { return m_reveal; }
    ClipboardPreviewExcerpt* snippet() const { return m_snippet; }
    ClipboardQuickLookView* quickLook() const { return m_quickLook; }
    // List layout.
    QLabel* notice() const { return m_notice; }
    ClipboardPreviewTextView* names() const { return m_list; }
    bool namesStruckThrough() const;

private:
    void rebuild();
    void buildSingle(const QUrl& url);
    void buildList();

    ClipboardItem m_item;
    ClipboardPreviewState& m_state;
    Actions m_actions;
    QWidget* m_content = nullptr;
    QLabel* m_name = nullptr;
    StyledButton* m_enlarge = nullptr;
    StyledButton* m_reveal = nullptr;
    ClipboardPreviewExcerpt* m_snippet = nullptr;
    ClipboardQuickLookView* m_quickLook = nullptr;
    QLabel* m_notice = nullptr;
    ClipboardPreviewTextView* m_list = nullptr;
    // What the layout was built from: list or single, files missing, the snippet.
    struct BuiltFor {
        bool list = false;
        bool missing = false;
        std::optional<QString> snippet;
        bool operator==(const BuiltFor&) const = default;
    };
    std::optional<BuiltFor> m_builtFor;
};
