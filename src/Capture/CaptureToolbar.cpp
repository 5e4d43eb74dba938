#include "Capture/CaptureToolbar.h"

#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int toolbarCardHeight = 36;
constexpr int toolbarCardGap = 6;
constexpr int toolbarButtonPad = 12;

QFont toolbarFont() { return Theme::systemFont(12, QFont::Medium); }

} // namespace

CaptureToolbar::CaptureToolbar(bool document, QWidget* parent) : QWidget(parent), m_document(document)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    layoutCards();
}

void CaptureToolbar::update(const State& state)
{
    if (state == m_state && !m_buttons.empty()) return;
    m_state = state;
    m_status = state.anchorStatus.value_or(state.pathStatus.value_or(state.redactionStatus.value_or(QString())));
    layoutCards();
    QWidget::update();
}

std::vector<CaptureToolbar::Button> CaptureToolbar::buttonsOfCard(int card) const
{
    using C = Action::Command;
    std::vector<Button> out;
    if (card == 0) {
        for (auto k : CaptureMark::Kind::allCases) {
            const CaptureMark::Kind kind(k);
            out.push_back({Action::tool(kind), kind.title(), {}, true, m_state.tool == kind});
        }
        return out;
    }
    if (m_state.styleOnly) return out;
    out.push_back({Action::of(C::undo), L("撤销"), {}, m_state.canUndo, false});
    out.push_back({Action::of(C::redo), L("重做"), {}, m_state.canRedo, false});
    if (!m_document) {
        out.push_back({Action::of(C::redact), L("打码"), {}, true, m_state.redactionStatus.has_value()});
        out.push_back({Action::of(C::ocr), L("识字"), {}, true, false});
        out.push_back({Action::of(C::scroll), L("长截图"), {}, m_state.canScroll, false});
        out.push_back({Action::of(C::pin), L("钉图"), {}, true, false});
        out.push_back({Action::of(C::save), L("保存"), {}, true, false});
    }
    out.push_back({Action::of(C::cancel), L("取消"), {}, true, false});
    out.push_back({Action::of(C::copy), L("完成"), {}, true, false});
    return out;
}

void CaptureToolbar::layoutCards()
{
    const QFontMetrics fm(toolbarFont());
    m_buttons.clear();
    m_cards.clear();
    std::vector<std::vector<Button>> cards{buttonsOfCard(0), buttonsOfCard(1)};
    std::vector<int> widths;
    for (auto& card : cards) {
        int x = 6;
        for (auto& b : card) {
            const int w = fm.horizontalAdvance(b.title) + toolbarButtonPad;
            b.frame = QRect(x, 4, w, toolbarCardHeight - 8);
            x += w + 2;
        }
        if (card.empty() && m_status.isEmpty()) {
            widths.push_back(0);
            continue;
        }
        if (!m_status.isEmpty() && &card == &cards[1]) x += fm.horizontalAdvance(m_status) + 12;
        widths.push_back(x + 4);
    }
    const int within = int(availableWidth.value_or(1e6));
    const bool oneRow = widths[1] == 0 || widths[0] + toolbarCardGap + widths[1] <= within;
    std::vector<QPoint> origins(2);
    if (oneRow) {
        origins[0] = QPoint(0, 0);
        origins[1] = QPoint(widths[0] + toolbarCardGap, 0);
    } else {
        const int top = 0, bottom = toolbarCardHeight + toolbarCardGap;
        origins[0] = QPoint(0, primaryRowOnTop ? top : bottom);
        origins[1] = QPoint(std::max(0, widths[0] - widths[1]), primaryRowOnTop ? bottom : top);
    }
    int right = 0, height = 0;
    for (int i = 0; i < 2; ++i) {
        if (widths[i] == 0) continue;
        const QRect frame(origins[i], QSize(widths[i], toolbarCardHeight));
        m_cards.push_back(frame);
        for (auto& b : cards[i]) {
            b.frame.translate(origins[i]);
            m_buttons.push_back(b);
        }
        right = std::max(right, frame.right() + 1);
        height = std::max(height, frame.bottom() + 1);
    }
    resize(right, height);
}

void CaptureToolbar::fit(double width)
{
    if (availableWidth && *availableWidth == width) return;
    availableWidth = width;
    layoutCards();
}

std::vector<QRect> CaptureToolbar::visibleCardRects() const
{
    std::vector<QRect> out;
    if (isHidden()) return out;
    for (const QRect& card : m_cards) out.push_back(card.translated(pos()));
    return out;
}

std::optional<CaptureToolbar::Action> CaptureToolbar::actionAt(QPoint local) const
{
    for (const Button& b : m_buttons)
        if (b.enabled && b.frame.contains(local)) return b.action;
    return std::nullopt;
}

void CaptureToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(toolbarFont());
    const QColor blue = Theme::tint(Theme::Tint::blue, palette());
    for (const QRect& card : m_cards) {
        p.setPen(QColor(255, 255, 255, 36));
        p.setBrush(QColor(30, 30, 32, 235));
        p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
    for (const Button& b : m_buttons) {
        if (b.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawRoundedRect(QRectF(b.frame), 6, 6);
        }
        p.setPen(b.enabled ? QColor(Qt::white) : QColor(255, 255, 255, 90));
        p.drawText(b.frame, Qt::AlignCenter, b.title);
    }
    if (!m_status.isEmpty() && m_cards.size() > 0) {
        const QRect card = m_cards.back();
        const int x = m_buttons.empty() ? card.left() + 8 : m_buttons.back().frame.right() + 8;
        p.setPen(Theme::tint(Theme::Tint::orange, palette()));
        p.drawText(QRect(x, card.top(), card.right() - x - 4, card.height()), Qt::AlignVCenter | Qt::AlignLeft, m_status);
    }
}

void CaptureToolbar::mousePressEvent(QMouseEvent* event)
{
    const auto action = actionAt(event->position().toPoint());
    if (action && perform) perform(*action);
    event->accept();
}
