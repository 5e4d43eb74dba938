#include "FileSearch/Panel/FileSearchFooterContentStatus.h"

#include "FileSearch/Content/ContentIndexing.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/KeyHint.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

FileSearchFooterContentStatus::FileSearchFooterContentStatus(ContentIndexing& contentIndex, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_spinner = new ActivitySpinner(ActivitySpinner::Size::mini, this);
    m_spinner->setToolTip(L("正在读取文件内容"));
    m_spinner->setAccessibleName(L("正在读取文件内容"));
    m_reading = new QLabel(L("正在读取文件内容"), this);
    m_reading->setTextFormat(Qt::PlainText);
    m_reading->setFont(Theme::caption());
    QPalette palette = m_reading->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel(palette));
    m_reading->setPalette(palette);
    m_reading->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tabHint = new KeyHint(QStringLiteral("Tab"), L("切换范围"), this);
    m_escHint = new KeyHint(QStringLiteral("Esc"), L("关闭"), this);
    row->addWidget(m_spinner);
    row->addWidget(m_reading);
    row->addWidget(m_tabHint);
    row->addWidget(m_escHint);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_subscription = contentIndex.pendingCount().subscribe([this](int pending) {
        m_pending = pending;
        apply();
    });
}

void FileSearchFooterContentStatus::setState(const State& state)
{
    if (state == m_state) return;
    m_state = state;
    apply();
}

void FileSearchFooterContentStatus::apply()
{
    const bool reading = m_state.searchesContent && m_pending > 0;
    m_spinner->setVisible(reading);
    m_reading->setVisible(reading && m_state.detailed);
    const bool hints = !reading && m_state.detailed;
    m_tabHint->setVisible(hints && m_state.hasMultipleScopes);
    m_escHint->setVisible(hints && !(m_state.inFolder && !m_state.isExpanded));
    m_escHint->setTexts(QStringLiteral("Esc"), m_state.isExpanded ? L("收起") : L("关闭"));
    updateGeometry();
}

bool FileSearchFooterContentStatus::showsSpinner() const { return !m_spinner->isHidden(); }
bool FileSearchFooterContentStatus::showsReadingText() const { return !m_reading->isHidden(); }

QStringList FileSearchFooterContentStatus::hints() const
{
    QStringList out;
    for (const KeyHint* hint : {m_tabHint, m_escHint})
        if (!hint->isHidden()) out.append(hint->key() + QLatin1Char(' ') + hint->action());
    return out;
}
