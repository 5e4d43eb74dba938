#include "Clipboard/Previews/ClipboardHoverPreview.h"

#include "Base/SerialQueue.h"
#include "Clipboard/Previews/ClipboardChildWindow.h"
#include "Clipboard/Previews/ClipboardHoverCard.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pointer.h"
#include "Shared/Window/QtWindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

HoverPreviewPanel::HoverPreviewPanel(QWidget*) : QWidget(nullptr)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void HoverPreviewPanel::setCard(ClipboardHoverCard* card)
{
    delete m_card;
    m_card = card;
    layout()->addWidget(card);
}

void HoverPreviewPanel::enterEvent(QEnterEvent*)
{
    if (onMouseInsideChanged) onMouseInsideChanged(true);
}

void HoverPreviewPanel::leaveEvent(QEvent*)
{
    if (onMouseInsideChanged) onMouseInsideChanged(false);
}

ClipboardHoverPreview::~ClipboardHoverPreview()
{
    m_lifetime.end();
    if (m_panel) delete m_panel.data();
}

std::optional<Rect> ClipboardHoverPreview::frame(Size preferred, const Rect& owner, const Rect& visible, Point pointer)
{
    const Rect area = visible.insetBy(8, 8);
    const double right = area.maxX() - owner.maxX() - 8;
    const double left = owner.minX() - area.minX() - 8;
    const double width = std::min(std::max(right, left), std::min(380.0, std::max(220.0, preferred.width)));
    if (width < 180 || area.height() <= 0) return std::nullopt;
    const double height = std::min(std::min(area.height(), 320.0), std::max(preferred.height, 96.0));
    const double x = right >= width ? owner.maxX() + 8 : owner.minX() - 8 - width;
    const double y = pointer.y - height / 2;
    const double w = std::min(area.width(), width);
    const double h = std::min(area.height(), height);
    return Rect(std::min(area.maxX() - w, std::max(x, area.minX())), std::min(area.maxY() - h, std::max(y, area.minY())), w, h);
}

void ClipboardHoverPreview::schedule(QWidget* owner, Content content)
{
    const std::uint64_t generation = ++m_pendingGeneration;
    ++m_closeGeneration;
    QPointer<QWidget> weakOwner(owner);
    MainQueue::after(seconds(showDelay), m_lifetime.guard([this, generation, weakOwner, content = std::move(content)] {
        if (generation != m_pendingGeneration || !weakOwner) return;
        show(weakOwner, content);
    }),
                     currentScheduler());
}

void ClipboardHoverPreview::scheduleDismissIfOutside(QWidget* owner)
{
    ++m_pendingGeneration;
    const std::uint64_t generation = ++m_closeGeneration;
    QPointer<QWidget> weakOwner(owner);
    MainQueue::after(seconds(dismissDelay), m_lifetime.guard([this, generation, weakOwner] {
        if (generation != m_closeGeneration) return;
        closeCheck(weakOwner);
    }),
                     currentScheduler());
}

void ClipboardHoverPreview::cancel()
{
    ++m_pendingGeneration;
    ++m_closeGeneration;
    m_pointerInside = false;
    m_selectedText.reset();
    if (m_panel) {
        HoverPreviewPanel* window = m_panel;
        m_panel.clear();
        window->hide();
        window->deleteLater();
    }
}

void ClipboardHoverPreview::show(QWidget* owner, const Content& content)
{
    if (!owner->isVisible()) return;
    const QScreen* screen = owner->screen();
    if (!screen) return;
    const Rect visible = Rect::from(QRectF(screen->availableGeometry()));
    std::optional<ClipboardHoverPayload> payload = content ? content() : std::nullopt;
    if (!payload) return;
    const Point pointer = Pointer::current().location();
    const Rect ownerFrame = Rect::from(QRectF(QtWindowFrame::qtFrame(*owner)));
    if (!ownerFrame.contains(pointer) && !m_pointerInside) return;
    const std::optional<Rect> placed = frame(payload->preferredSize(), ownerFrame, visible, pointer);
    if (!placed) return;
    m_selectedText.reset();
    // The card lives in a window this preview owns, so it never outlives the preview.
    auto onSelection = [this](const std::optional<QString>& text) { m_selectedText = text; };
    const QRect geometry = placed->toQRectF().toRect();
    if (m_panel) {
        if (m_panel->card() && m_panel->card()->layout() == ClipboardHoverCard::layoutFor(*payload))
            m_panel->card()->setPayload(std::move(*payload));
        else
            m_panel->setCard(new ClipboardHoverCard(std::move(*payload), onSelection, m_panel));
        m_panel->setGeometry(geometry);
        m_panel->show();
        m_panel->raise();
        return;
    }
    // The card's window: attached to the owner at its level, never taking the keyboard.
    auto* window = new HoverPreviewPanel(owner);
    ClipboardChildWindow::attach(window, owner, 0);
    QPointer<QWidget> weakOwner(owner);
    window->onMouseInsideChanged = [this, weakOwner](bool inside) { insideChanged(weakOwner, inside); };
    window->setCard(new ClipboardHoverCard(std::move(*payload), onSelection, window));
    window->setGeometry(geometry);
    window->show();
    window->raise();
    m_panel = window;
}

void ClipboardHoverPreview::insideChanged(QWidget* owner, bool inside)
{
    m_pointerInside = inside;
    if (inside)
        ++m_closeGeneration;
    else
        scheduleDismissIfOutside(owner);
}

void ClipboardHoverPreview::closeCheck(QWidget* owner)
{
    const Point pointer = Pointer::current().location();
    const auto cardHolds = [&] { return m_panel && Rect::from(QRectF(QtWindowFrame::qtFrame(*m_panel))).contains(pointer); };
    if (m_pointerInside && cardHolds()) return;
    if (owner && owner->isVisible() && Rect::from(QRectF(QtWindowFrame::qtFrame(*owner))).contains(pointer) && cardHolds())
        return;
    cancel();
}
