#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Clipboard/Previews/ClipboardHoverPayload.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class ClipboardHoverCard;

// The hover card's window: frameless, never taking the keyboard, reporting the pointer entering
// and leaving it (its content stays clickable: the selection is made with the mouse).
class HoverPreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit HoverPreviewPanel(QWidget* owner);

    std::function<void(bool)> onMouseInsideChanged;

    // The card shown; setCard replaces the content.
    ClipboardHoverCard* card() const { return m_card; }
    void setCard(ClipboardHoverCard* card);
    bool canBecomeKey() const { return false; }
    bool canBecomeMain() const { return false; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ClipboardHoverCard* m_card = nullptr;
};

// Decides when the hover card beside the clipboard panel (the owner) shows, where, and when it
// closes: a card 0.36 s after the last hover, the window kept for replacements, a close check
// 0.16 s after the pointer left. Delays run on the host's scheduler; main thread only.
class ClipboardHoverPreview {
public:
    using Content = std::function<std::optional<ClipboardHoverPayload>()>;

    static constexpr double showDelay = 0.36;
    static constexpr double dismissDelay = 0.16;

    ClipboardHoverPreview() = default;
    ~ClipboardHoverPreview();
    ClipboardHoverPreview(const ClipboardHoverPreview&) = delete;
    ClipboardHoverPreview& operator=(const ClipboardHoverPreview&) = delete;

    // Shows (or replaces) the card after the delay with what `content` answers then; no answer
    // leaves the screen as it is.
    void schedule(QWidget* owner, Content content);
    // Closes the card after the short delay unless the pointer is on it then.
    void scheduleDismissIfOutside(QWidget* owner);
    // Stops both delays, forgets the pointer and the selection, and closes the card.
    void cancel();

    bool isPointerInside() const { return m_pointerInside; }
    const std::optional<QString>& selectedText() const { return m_selectedText; }
    HoverPreviewPanel* panel() const { return m_panel; }

    // The card's frame for a preferred size beside the owner's frame in the visible area, centred
    // on the pointer's height; none when no side has 180 points of room.
    static std::optional<Rect> frame(Size preferred, const Rect& owner, const Rect& visible, Point pointer);

private:
    void show(QWidget* owner, const Content& content);
    void closeCheck(QWidget* owner);
    void insideChanged(QWidget* owner, bool inside);

    std::uint64_t m_pendingGeneration = 0;
    std::uint64_t m_closeGeneration = 0;
    QPointer<HoverPreviewPanel> m_panel;
    bool m_pointerInside = false;
    std::optional<QString> m_selectedText;
    Lifetime m_lifetime;
};
