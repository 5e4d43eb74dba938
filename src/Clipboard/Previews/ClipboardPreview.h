#pragma once

#include "Base/ObserverList.h"
#include "Clipboard/Previews/ClipboardPreviewState.h"
#include "ClipboardStore/ClipboardItem.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ClipboardPanelModel;
class ClipboardPreviewEditorSection;
class ClipboardPreviewExcerpt;
class ClipboardPreviewTextSection;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StyledButton;

// The detail pane of the clipboard panel for one history item: a header (title, source and group,
// the edit and close buttons), the content for the item's kind (masked placeholder, inline editor,
// colour, text, image or files), the feedback line and the actions row. It acts only through the
// panel model; its only state is its PreviewState, new for each pane. The panel view gives every item
// a pane of its own and hands it the item's newer values (same id) with setItem(). Main thread.
class ClipboardPreview : public QWidget {
    Q_OBJECT
public:
    using PreviewState = ClipboardPreviewState;

    // What the pane needs of the panel model and the controller beyond what they offer yet; the
    // owner fills them in. Defaults: beginEditText opens the editor through the model's published
    // fields; selectPreviewText stores the selection while this item is the open preview;
    // pastePreview hands the item to onPaste (rich extras dropped when plain text is the default);
    // saveEditedText and copyImageText do nothing; filesAvailable answers whether every URL is an
    // existing local file (false for none). `runInBackground` runs the load's checks off the main
    // thread (the thread pool; `lowPriority` for the snippet read).
    struct Operations {
        std::function<void(const ClipboardItem&)> beginEditText;
        std::function<void()> saveEditedText;
        std::function<void(const ClipboardItem&)> pastePreview;
        std::function<void(const std::optional<QString>&, const QUuid&)> selectPreviewText;
        std::function<void(const ClipboardItem&)> copyImageText;
        std::function<bool(const QList<QUrl>&)> filesAvailable;
        std::function<void(std::function<void()> job, bool lowPriority)> runInBackground;
    };

    ClipboardPreview(ClipboardPanelModel& model, const ClipboardItem& item, bool showsFeedback, Operations operations = {},
                     QWidget* parent = nullptr);
    ~ClipboardPreview() override;

    const ClipboardItem& item() const { return m_item; }
    // A newer value of the same item (another id is ignored).
    void setItem(const ClipboardItem& item);
    PreviewState& state() { return *m_state; }
    const PreviewState& state() const { return *m_state; }

    // Derived values.
    bool isEditingThisText() const;
    bool canEditImage() const;
    bool isMasked() const { return m_item.masked.value_or(false); }
    // The id, "-", the editing flag, "-", the masked flag: a change replaces the content section.
    QString contentIdentity() const;

    static bool defaultFilesAvailable(const QList<QUrl>& urls);

    // What is on screen, for tests and the key monitor.
    QLabel* titleLabel() const { return m_title; }
    QString metaText() const;
    StyledButton* editButton() const { return m_edit; }
    StyledButton* closeButton() const { return m_close; }
    QWidget* content() const { return m_content; }
    QLabel* feedbackLabel() const { return m_feedback; }
    // The actions row's button texts, in order.
    QStringList actionTitles() const;
    QPushButton* actionButton(const QString& title) const;

private:
    void refresh();
    void rebuildHeader();
    void rebuildContent();
    void rebuildActions();
    void startLoad();
    void selectText(const std::optional<QString>& text);

    ClipboardPanelModel& m_model;
    ClipboardItem m_item;
    bool m_showsFeedback;
    Operations m_ops;
    PreviewState* m_state;
    QVBoxLayout* m_stack;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_metaRow = nullptr;
    QWidget* m_metaLine = nullptr;
    StyledButton* m_edit = nullptr;
    StyledButton* m_close = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_content = nullptr;
    QString m_builtIdentity;
    QLabel* m_feedback = nullptr;
    QWidget* m_actions = nullptr;
    ClipboardPreviewTextSection* m_textSection = nullptr;
    ClipboardPreviewEditorSection* m_editorSection = nullptr;
    Subscription m_subscription;
    // Each load has its number; an answer for an older one is dropped.
    std::shared_ptr<int> m_loadGeneration;
};
