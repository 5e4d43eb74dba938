#include "Window/SnapAssistView.h"

#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"
#include "Window/SnapAssistModel.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int assistIconSize = 52;
constexpr double assistCardRadius = 12;

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The text laid out in `width` on at most `lines` lines, the last one cut with an ellipsis.
QString elidedLines(const QString& text, const QFont& font, double width, int lines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList parts;
    int start = 0;
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        start = line.textStart();
        if (n == lines - 1) {
            const QString rest = text.mid(start).simplified();
            parts << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
        } else {
            parts << text.mid(start, line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return parts.join(QLatin1Char('\n'));
}

}  // namespace

SnapAssistCard::SnapAssistCard(const QIcon& icon, const QString& title, const QString& appName, QWidget* parent)
    : QWidget(parent), m_fullTitle(title), m_fullAppName(appName)
{
    setFixedSize(SnapAssistView::cardWidth, SnapAssistView::cardHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 14, 10, 14);
    column->setSpacing(8);

    auto* iconLabel = new QLabel(this);
    iconLabel->setFixedSize(assistIconSize, assistIconSize);
    // Scaled to the size, also up: an icon may offer only small pictures (QIcon never enlarges).
    const qreal ratio = devicePixelRatioF();
    QPixmap picture = icon.pixmap(QSize(assistIconSize, assistIconSize), ratio);
    const QSize device = QSize(assistIconSize, assistIconSize) * ratio;
    if (!picture.isNull() && picture.size() != device) {
        picture = picture.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    }
    iconLabel->setPixmap(picture);
    iconLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(iconLabel, 0, Qt::AlignHCenter);

    const double textWidth = SnapAssistView::cardWidth - 20;
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::systemFont(13, QFont::Medium));
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title->setText(elidedLines(title, m_title->font(), textWidth, 2));
    m_title->setFixedWidth(int(textWidth));
    column->addWidget(m_title);

    m_appName = new QLabel(this);
    m_appName->setTextFormat(Qt::PlainText);
    m_appName->setFont(Theme::systemFont(11));
    m_appName->setAlignment(Qt::AlignHCenter);
    m_appName->setText(QFontMetricsF(m_appName->font()).elidedText(appName, Qt::ElideRight, textWidth));
    m_appName->setFixedWidth(int(textWidth));
    column->addWidget(m_appName);
    column->addStretch(1);
    applyColours();
}

void SnapAssistCard::setSelected(bool selected)
{
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

QString SnapAssistCard::shownTitle() const { return m_title->text(); }
QString SnapAssistCard::shownAppName() const { return m_appName->text(); }

void SnapAssistCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, assistCardRadius, assistCardRadius);
    const QColor accent = Theme::tint(Theme::Tint::accent, palette());
    painter.fillPath(shape, m_selected ? withAlpha(accent, 0.25) : withAlpha(Theme::primaryLabel(palette()), 0.05));
    if (m_selected) painter.strokePath(shape, QPen(withAlpha(accent, 0.8), 2));
}

void SnapAssistCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    onHover();
}

void SnapAssistCard::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!m_selected) onHover();
}

void SnapAssistCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        const auto click = onClick;  // choosing rebuilds the grid and deletes this card
        click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SnapAssistCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

void SnapAssistCard::applyColours()
{
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, Theme::primaryLabel(palette()));
    m_title->setPalette(title);
    QPalette name = m_appName->palette();
    name.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    m_appName->setPalette(name);
}

SnapAssistView::SnapAssistView(SnapAssistModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(padding, padding, padding, padding);
    rows->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(L("选一个窗口放在这里"), this);
    title->setFont(Theme::systemFont(15, QFont::DemiBold));
    auto* hint = new QLabel(L("Esc 跳过"), this);
    hint->setFont(Theme::systemFont(12));
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    hint->setPalette(hintPalette);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(hint);
    rows->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The material shows through the scroll area.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setPalette(clear);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setPalette(clear);
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    m_grid = new QWidget(content);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(spacing);
    m_gridLayout->setVerticalSpacing(spacing);
    centring->addStretch(1);
    centring->addWidget(m_grid, 0, Qt::AlignTop);
    centring->addStretch(1);
    scroll->setWidget(content);
    rows->addWidget(scroll, 1);

    // Subscribing builds the grid for the list as it is now.
    m_candidatesSubscription = m_model.candidates.subscribe([this](const auto& list) { rebuild(list); });
    m_selectionSubscription = m_model.selection.subscribe([this](int index) { select(index); });
}

SnapAssistView::~SnapAssistView() = default;

void SnapAssistView::rebuild(const std::vector<SnapAssistModel::Candidate>& list)
{
    // A card may be the one whose click led here: it goes once the event is over.
    for (SnapAssistCard* card : m_cards) {
        card->hide();
        m_gridLayout->removeWidget(card);
        card->deleteLater();
    }
    m_cards.clear();
    const int columns = std::min(std::max(int(list.size()), 1), std::max(m_model.columns, 1));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& candidate = list[i];
        auto* card = new SnapAssistCard(candidate.icon, candidate.title, candidate.appName, m_grid);
        const int index = int(i);
        card->onHover = [this, index] {
            if (index < int(m_model.candidates.value().size())) m_model.selection = index;
        };
        card->onClick = [this, index] {
            const auto& now = m_model.candidates.value();
            if (index >= int(now.size())) return;
            const SnapAssistModel::Candidate chosen = now[std::size_t(index)];
            m_model.onChoose(chosen);
        };
        m_gridLayout->addWidget(card, index / columns, index % columns);
        m_cards.push_back(card);
    }
    select(m_model.selection.value());
}

void SnapAssistView::select(int index)
{
    for (std::size_t i = 0; i < m_cards.size(); ++i) m_cards[i]->setSelected(int(i) == index);
}

void SnapAssistView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(shape, VisualEffect::fill(VisualEffect::Material::popover, palette(), VisualEffect::compositing()));
    painter.strokePath(shape, QPen(withAlpha(Theme::primaryLabel(palette()), 0.12), 0.5));
}
