#include "Shared/UI/InfoRow.h"

#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

InfoRow::InfoRow(const QString& symbol, const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent), m_symbolName(symbol)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_symbol = new QLabel(this);
    m_symbol->setFixedWidth(18);
    m_symbol->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    row->addWidget(m_symbol, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_detail = new QLabel(detail, this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setFont(Theme::callout());
    m_detail->setWordWrap(true);
    for (QLabel* label : {m_title, m_detail}) {
        QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
        wrapping.setHeightForWidth(true);
        label->setSizePolicy(wrapping);
    }
    column->addWidget(m_title);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
    applyColors();
}

void InfoRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyColors();
    QWidget::changeEvent(event);
}

void InfoRow::applyColors()
{
    const QColor secondary = Theme::secondaryLabel(palette());
    QPalette p = m_detail->palette();
    p.setColor(QPalette::WindowText, secondary);
    m_detail->setPalette(p);
    // The symbol in the title's line: as tall as its first line, sized like its text.
    const QFontMetrics fm(m_title->font());
    m_symbol->setFixedHeight(fm.height());
    m_symbol->setPixmap(Symbol::pixmap(m_symbolName, std::min(18, fm.height()), QFont::Normal, secondary, devicePixelRatioF()));
}
