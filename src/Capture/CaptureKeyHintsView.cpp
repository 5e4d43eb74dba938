#include "Capture/CaptureKeyHintsView.h"

#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

QFont hintCapFont()
{
    QFont f = Theme::systemFont(11, QFont::Medium);
    f.setStyleHint(QFont::Monospace);
    return f;
}
QFont hintLabelFont() { return Theme::systemFont(11.5); }
double hintCapWidth(const QString& key) { return std::max(std::ceil(QFontMetricsF(hintCapFont()).horizontalAdvance(key) + 10), 20.0); }

} // namespace

CaptureKeyHintsView::CaptureKeyHintsView(QWidget* parent) : QWidget(parent)
{
    // The card lets clicks through; only its footer button takes them.
    setAttribute(Qt::WA_TranslucentBackground);
    m_footer = new QPushButton(this);
    m_footer->setFlat(true);
    m_footer->setFocusPolicy(Qt::NoFocus);
    m_footer->setFont(Theme::systemFont(11, QFont::Medium));
    m_footer->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,199); border: none; background: transparent; }"));
    connect(m_footer, &QPushButton::clicked, this, [this] {
        if (onTogglePermanentHide) onTogglePermanentHide();
    });
    rebuild();
}

void CaptureKeyHintsView::update(const std::vector<Row>& rows, bool permanentlyHidden)
{
    if (m_built && rows == m_rows && permanentlyHidden == m_permanentlyHidden) return;
    m_rows = rows;
    m_permanentlyHidden = permanentlyHidden;
    rebuild();
}

void CaptureKeyHintsView::rebuild()
{
    m_built = true;
    const QFontMetricsF labels(hintLabelFont());
    double widestKeys = 0, widestLabel = 0;
    for (const Row& row : m_rows) {
        double keys = 0;
        for (const QString& k : row.keys) keys += hintCapWidth(k);
        if (!row.keys.isEmpty()) keys += 4 * (row.keys.size() - 1);
        widestKeys = std::max(widestKeys, keys);
        widestLabel = std::max(widestLabel, std::ceil(labels.horizontalAdvance(row.label)));
    }
    m_labelColumn = int(m_rows.empty() ? 10 : 10 + widestKeys);
    const int hc = std::max(25 * int(m_rows.size()) - 5, 0);
    m_contentWidth = int(std::max(m_labelColumn + widestLabel + 4, 140.0));
    m_footer->setText(m_permanentlyHidden ? L("一直显示（?）") : L("不再显示（? 随时呼出）"));
    m_footer->setGeometry(11, hc + 21, m_contentWidth, 18);
    resize(m_contentWidth + 22, hc + 46);
    QWidget::update();
}

void CaptureKeyHintsView::updateOpacity(std::optional<QPointF> pointer, std::optional<QRectF> loupeFrame)
{
    if (isHidden()) return;
    double alpha = 1;
    const QRectF card = geometry();
    if (pointer && m_footer->geometry().translated(pos()).contains(pointer->toPoint()))
        alpha = 1;
    else if (pointer && card.adjusted(-36, -36, 36, 36).contains(*pointer))
        alpha = 0.16;
    else if (loupeFrame && loupeFrame->intersects(card))
        alpha = 0.16;
    if (alpha == m_opacity) return;
    m_opacity = alpha;
    setWindowOpacity(alpha);
    QWidget::update();
}

void CaptureKeyHintsView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.setPen(QPen(QColor(255, 255, 255, 36), 1));
    p.setBrush(QColor(0, 0, 0, 194));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const int hc = std::max(25 * int(m_rows.size()) - 5, 0);
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const double y = 9 + 25 * i;
        double x = 11;
        p.setFont(hintCapFont());
        for (const QString& key : m_rows[i].keys) {
            const double w = hintCapWidth(key);
            const QRectF cap(x, y + 1, w, 18);
            p.setPen(QPen(QColor(255, 255, 255, 56), 0.5));
            p.setBrush(QColor(255, 255, 255, 41));
            p.drawRoundedRect(cap, 4, 4);
            p.setPen(Qt::white);
            p.drawText(cap, Qt::AlignCenter, key);
            x += w + 4;
        }
        p.setFont(hintLabelFont());
        p.setPen(QColor(255, 255, 255, 235));
        p.drawText(QRectF(11 + m_labelColumn, y + 2, m_contentWidth - m_labelColumn, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   m_rows[i].label);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 64));
    p.drawRect(QRectF(11, hc + 16, m_contentWidth, 1));
}
