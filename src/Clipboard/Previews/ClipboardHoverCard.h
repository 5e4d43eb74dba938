#pragma once

#include "Clipboard/Previews/ClipboardHoverPayload.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"

#include <QWidget>

#include <functional>
#include <optional>

// The read-only selectable text of the hover card: 12.5-point text without a background; a new
// text resets the selection without reporting it, a selection made with the mouse is reported.
class HoverSelectableText : public ClipboardPreviewText {
    Q_OBJECT
public:
    explicit HoverSelectableText(std::function<void(const std::optional<QString>&)> onSelection = {}, QWidget* parent = nullptr);
};

// The card beside the clipboard panel with a larger view of one item, one layout per kind, on the
// translucent material inside a rounded, bordered shape.
class ClipboardHoverCard : public QWidget {
    Q_OBJECT
public:
    enum class Layout { masked, colour, text, image, fileSnippet, imageFiles, fileList };

    static constexpr int textLimit = 6000;
    static constexpr int fileNameLimit = 16;

    ClipboardHoverCard(ClipboardHoverPayload payload, std::function<void(const std::optional<QString>&)> onSelectionChange,
                       QWidget* parent = nullptr);

    // Shows another payload; a text layout keeps its text view.
    void setPayload(ClipboardHoverPayload payload);
    const ClipboardHoverPayload& payload() const { return m_payload; }
    Layout layout() const { return m_layout; }
    static Layout layoutFor(const ClipboardHoverPayload& payload);

    // The selectable text of a text or snippet layout, else none.
    HoverSelectableText* selectableText() const { return m_text; }
    // The texts of the labels shown, in order (for checks).
    QStringList labelTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();

    ClipboardHoverPayload m_payload;
    std::function<void(const std::optional<QString>&)> m_onSelectionChange;
    Layout m_layout = Layout::text;
    QWidget* m_content = nullptr;
    HoverSelectableText* m_text = nullptr;
};
