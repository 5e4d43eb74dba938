#include "Settings/SymbolDetailRow.h"

#include "Settings/SettingsPageKit.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SymbolDetailRow::SymbolDetailRow(const QString& title, const QString& detail, QWidget* parent)
    : SettingsFormRow(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 4, 0, 4);
    m_row->setSpacing(12);
    m_symbol = new QLabel(this);
    m_symbol->setFixedWidth(22);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = SettingsPageKit::plainLabel(title, this);
    column->addWidget(m_title);
    m_detail = SettingsPageKit::plainLabel(detail, this, true, Theme::callout());
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    // The column takes the room; the flexible space's least 12 points sit between two spacings.
    m_row->addLayout(column, 1);
    m_row->addSpacing(12);
}

void SymbolDetailRow::setSymbol(const QString& name, const QColor& color)
{
    m_symbol->setPixmap(Symbol::pixmap(name, 15, QFont::Normal, color, devicePixelRatioF()));
}

void SymbolDetailRow::setDetail(const QString& detail)
{
    if (m_detail->text() != detail) m_detail->setText(detail);
}

void SymbolDetailRow::addTrailing(QWidget* widget)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

QWidget* SymbolDetailRow::greenMark(const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QColor green = Theme::tint(Theme::Tint::green, box->palette());
    auto* check = new QLabel(box);
    check->setPixmap(Symbol::pixmap(QStringLiteral("checkmark.circle.fill"), Theme::callout().pixelSize(), QFont::Normal, green,
                                    box->devicePixelRatioF()));
    auto* label = SettingsPageKit::plainLabel(text, box, false, Theme::callout());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, green);
    label->setPalette(p);
    row->addWidget(check, 0, Qt::AlignVCenter);
    row->addWidget(label, 0, Qt::AlignVCenter);
    return box;
}
