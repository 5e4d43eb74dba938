#include "Shared/UI/SettingsPageHeader.h"

#include "Shared/UI/IconBadge.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsPageHeader::SettingsPageHeader(SettingsTab tab, const QString& subtitle, QWidget* accessory, QWidget* parent)
    : QWidget(parent), m_tab(tab), m_accessory(accessory)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(14);

    m_badge = new IconBadge(tab.badgeSymbol(), tab.badgeTint(palette()), 42, this);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_headline = new QLabel(tab.headline(), this);
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setFont(Theme::semibold(Theme::title3()));
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(Theme::callout());
    m_subtitle->setWordWrap(true);
    // Wraps onto further lines rather than widening the page.
    QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    m_subtitle->setSizePolicy(wrapping);
    // Centred vertically by stretches: an aligned layout would get only its plain size hint,
    // not the height its wrapped subtitle needs.
    column->addStretch();
    column->addWidget(m_headline);
    column->addWidget(m_subtitle);
    column->addStretch();
    row->addLayout(column, 1);

    row->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    if (m_accessory) {
        m_accessory->setParent(this);
        row->addWidget(m_accessory, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    applyColors();
}

void SettingsPageHeader::setSubtitle(const QString& subtitle) { m_subtitle->setText(subtitle); }

void SettingsPageHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void SettingsPageHeader::applyColors()
{
    QPalette p = m_subtitle->palette();
    p.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    m_subtitle->setPalette(p);
}
