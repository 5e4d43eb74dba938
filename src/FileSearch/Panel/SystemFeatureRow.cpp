#include "FileSearch/Panel/SystemFeatureRow.h"

#include "Shared/Localization.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The feature's symbol on a rounded tile of the accent colour at 12 %.
QPixmap featureTile(const QString& symbol, bool expanded, const QPalette& palette, double ratio)
{
    const int side = expanded ? 22 : 30;
    QPixmap tile(QSize(side, side) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::tint(Theme::Tint::accent, palette);
    fill.setAlphaF(0.12f);
    QPainterPath shape;
    const double radius = expanded ? 5 : 7;
    shape.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    p.fillPath(shape, fill);
    const double size = expanded ? 14 : 18;
    const QImage image = Symbol::image(symbol, size, QFont::Medium, Theme::tint(Theme::Tint::accent, palette), ratio);
    p.drawImage(QRectF((side - size) / 2, (side - size) / 2, size, size), image);
    return tile;
}

}  // namespace

SystemFeatureRow::SystemFeatureRow(QWidget* parent) : QAbstractButton(parent), m_hover(new HoverReader(this))
{
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(FileSearchRowStyle::horizontalPadding, 0, FileSearchRowStyle::horizontalPadding, 0);
    row->setSpacing(10);
    m_tile = new QLabel(this);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::systemFont(14));
    m_category = new QLabel(this);
    m_category->setTextFormat(Qt::PlainText);
    m_category->setFont(Theme::systemFont(11));
    QPalette secondary = m_category->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryLabel(secondary));
    m_category->setPalette(secondary);
    texts->addWidget(m_title);
    texts->addWidget(m_category);
    m_arrow = new QLabel(this);
    m_arrow->setFixedSize(12, 12);
    m_arrow->setPixmap(Symbol::pixmap(QStringLiteral("arrow.up.forward"), 10, QFont::Normal, Theme::secondaryLabel(palette()),
                                      devicePixelRatioF()));
    row->addWidget(m_tile);
    row->addLayout(texts, 1);
    row->addWidget(m_arrow);
    for (QWidget* child : {static_cast<QWidget*>(m_tile), static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_category),
                           static_cast<QWidget*>(m_arrow)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_hover, &HoverReader::hoveringChanged, this, [this] {
        applyArrow();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_open) m_open();
    });
}

FileSearchRowStyle SystemFeatureRow::rowStyle() const { return {m_expanded, m_selected, m_hover->isHovering()}; }

bool SystemFeatureRow::showsArrow() const { return m_hover->isHovering() || m_selected; }

void SystemFeatureRow::applyArrow()
{
    // Kept in the layout, drawn or not: the text does not move when the arrow appears.
    QSizePolicy policy = m_arrow->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_arrow->setSizePolicy(policy);
    m_arrow->setVisible(showsArrow());
}

void SystemFeatureRow::setFeature(const SystemFeature& feature, bool selected, bool expanded, std::function<void()> open)
{
    m_feature = feature;
    m_selected = selected;
    m_expanded = expanded;
    m_open = std::move(open);
    m_tile->setFixedSize(expanded ? 22 : 30, expanded ? 22 : 30);
    m_tile->setPixmap(featureTile(feature.symbol(), expanded, palette(), devicePixelRatioF()));
    m_title->setText(feature.shownTitle());
    m_category->setText(feature.category());
    setAccessibleName(feature.shownTitle());
    setCheckable(selected);
    setChecked(selected);
    setFixedHeight(rowStyle().height());
    applyArrow();
    update();
}

QSize SystemFeatureRow::sizeHint() const { return {320, rowStyle().height()}; }

void SystemFeatureRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    rowStyle().paint(p, QRectF(rect()), palette());
}
