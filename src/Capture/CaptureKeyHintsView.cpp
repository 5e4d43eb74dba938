#include "Capture/CaptureKeyHintsView.h"

#include "Platform/DesktopKeys.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

QFont keyCapFont()
{
    QFont f = Theme::systemFont(11, QFont::Medium);
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), f.family()});
    f.setStyleHint(QFont::Monospace);
    return f;
}
QFont keyLabelFont() { return Theme::systemFont(11.5); }
double keyCapWidth(const QString& key)
{
    return std::max(std::ceil(QFontMetricsF(keyCapFont()).horizontalAdvance(key) + 10), 20.0);
}

// A key cap: the key's text in white, centred, on a rounded translucent plate.
class KeyHintCap : public QLabel {
public:
    KeyHintCap(const QString& key, QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setText(key);
        setFont(keyCapFont());
        setAlignment(Qt::AlignCenter);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 255, 255, 56), 0.5));
            p.setBrush(QColor(255, 255, 255, 41));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

CaptureKeyHintsView::CaptureKeyHintsView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_contentStack = new QWidget(this);
    m_contentStack->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_divider = new QWidget(this);
    m_divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_divider->setAutoFillBackground(true);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, QColor(255, 255, 255, 64));
    m_divider->setPalette(dividerPalette);
    m_footer = new QPushButton(this);
    m_footer->setFlat(true);
    m_footer->setFocusPolicy(Qt::NoFocus);
    m_footer->setFont(Theme::systemFont(11, QFont::Medium));
    m_footer->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(255,255,255,199); border: none; background: transparent; padding: 0; }"));
    connect(m_footer, &QPushButton::clicked, this, [this] { footerTapped(); });
    m_fade = new QGraphicsOpacityEffect(this);
    m_fade->setOpacity(1);
    setGraphicsEffect(m_fade);
    rebuild();
}

void CaptureKeyHintsView::update(const std::vector<Row>& macRows, bool permanentlyHidden)
{
    // The rows name keys as a Mac does; the card shows the desktop's names.
    const DesktopKeys& names = DesktopKeys::current();
    std::vector<Row> rows = macRows;
    for (Row& row : rows) {
        for (QString& key : row.keys) key = names.text(key);
        row.label = names.text(row.label);
    }
    if (rows == m_rows && permanentlyHidden == m_permanentlyHidden) return;
    m_rows = rows;
    m_permanentlyHidden = permanentlyHidden;
    rebuild();
}

void CaptureKeyHintsView::footerTapped()
{
    if (onTogglePermanentHide) onTogglePermanentHide();
}

void CaptureKeyHintsView::rebuild()
{
    ++m_rebuilds;
    // 1. A fresh content stack.
    qDeleteAll(m_contentStack->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // 2–4. Measures and the label column.
    const QFontMetricsF labels(keyLabelFont());
    double widestKeys = 0, widestLabel = 0;
    for (const Row& row : m_rows) {
        double keys = 0;
        for (const QString& k : row.keys) keys += keyCapWidth(k);
        if (!row.keys.isEmpty()) keys += 4 * (row.keys.size() - 1);
        widestKeys = std::max(widestKeys, keys);
        widestLabel = std::max(widestLabel, std::ceil(labels.horizontalAdvance(row.label)));
    }
    const int labelColumn = int(10 + widestKeys);
    // 5. The rows.
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const int y = 25 * i;
        int x = 0;
        for (const QString& key : m_rows[i].keys) {
            const int w = int(keyCapWidth(key));
            auto* cap = new KeyHintCap(key, m_contentStack);
            cap->setGeometry(x, y + 1, w, 18);
            x += w + 4;
        }
        auto* label = new QLabel(m_contentStack);
        label->setTextFormat(Qt::PlainText);
        label->setFont(keyLabelFont());
        label->setText(m_rows[i].label);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 255, 255, 235));
        label->setPalette(pal);
        label->setGeometry(labelColumn, y + 2, int(std::ceil(labels.horizontalAdvance(m_rows[i].label))) + 4, 16);
    }
    for (QWidget* child : m_contentStack->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
    // 6–7. Content, divider.
    const int hc = std::max(25 * int(m_rows.size()) - 5, 0);
    const int wc = int(std::max(labelColumn + widestLabel + 4, 140.0));
    m_contentStack->setGeometry(11, 9, wc, hc);
    m_divider->setGeometry(11, hc + 16, wc, 1);
    // 8. The footer.
    m_footer->setText(m_permanentlyHidden ? L("一直显示（?）") : L("不再显示（? 随时呼出）"));
    m_footer->setGeometry(11, hc + 21, wc, 18);
    // 9. The card.
    resize(wc + 22, hc + 46);
    QWidget::update();
}

void CaptureKeyHintsView::updateOpacity(std::optional<QPointF> pointer, std::optional<QRectF> loupeFrame)
{
    if (isHidden()) return;
    const QRectF card = geometry();
    double alpha = 1;
    const QRectF footer = QRectF(m_footer->geometry()).translated(pos());
    if (pointer && footer.contains(*pointer))
        alpha = 1;
    else if (pointer && card.adjusted(-36, -36, 36, 36).contains(*pointer))
        alpha = 0.16;
    else if (loupeFrame && loupeFrame->intersects(card))
        alpha = 0.16;
    if (alpha == m_opacity) return;
    m_opacity = alpha;
    m_fade->setOpacity(alpha);
}

void CaptureKeyHintsView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 36), 1));
    p.setBrush(QColor(0, 0, 0, 194));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
