#include "Settings/SettingsSearchResults.h"

#include "Base/SerialQueue.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/IconBadge.h"
#include "Shared/UI/SettingsSelection.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

void setTextColor(QLabel* label, QColor color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

}  // namespace

SettingsResultRow::SettingsResultRow(const SettingsItem& item, QWidget* parent)
    : QAbstractButton(parent), m_id(item.id), m_title(new QLabel(DesktopWords::desktopText(L(item.title)), this)),
      m_page(new QLabel(item.tab.title(), this)), m_hover(new HoverReader(this))
{
    setObjectName(QStringLiteral("SettingsResultRow"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_title->text());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    auto* badge = new IconBadge(item.tab.badgeSymbol(), item.tab.badgeTint(palette()), 18, this);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    // A long name of the desktop's program ("在 文件管理器 PCManFM 中显示") wraps in the sidebar.
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_page->setFont(Theme::caption());
    column->addWidget(m_page);
    layout->addLayout(column, 1);
    for (QWidget* part : {static_cast<QWidget*>(badge), static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_page)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_hover, &HoverReader::amountChanged, this, [this] { update(); });
    setLook(false, false, WorksLook::palette(palette()));
}

QSize SettingsResultRow::sizeHint() const { return layout()->sizeHint(); }

void SettingsResultRow::setLook(bool selected, bool warm, const WorksLook::Palette& palette)
{
    m_selected = selected;
    m_warm = warm;
    m_palette = palette;
    const QColor ink = selected ? QColor(Qt::white) : (warm ? palette.ink : Theme::primaryLabel(this->palette()));
    setTextColor(m_title, ink);
    QColor soft = ink;
    soft.setAlphaF(0.7f);
    setTextColor(m_page, soft);
    update();
}

void SettingsResultRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    if (m_selected) {
        const QColor accent = m_warm ? m_palette.accent : palette().color(QPalette::Highlight);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, accent.lighter(110));
        gradient.setColorAt(1, accent);
        painter.fillPath(path, gradient);
    } else if (m_hover->amount() > 0) {
        QColor tint = m_warm ? m_palette.ink : Theme::primaryLabel(palette());
        tint.setAlphaF(float(0.07 * m_hover->amount()));
        painter.fillPath(path, tint);
    }
}

SettingsSearchResults::SettingsSearchResults(SettingsSelection& selection, std::function<void(const SettingsItem&)> open,
                                             QWidget* parent)
    : QWidget(parent), m_selection(selection), m_open(std::move(open)), m_layout(new QVBoxLayout(this)),
      m_empty(new QLabel(L("没有找到相关设置"), this)), m_palette(WorksLook::palette(palette()))
{
    setObjectName(QStringLiteral("SettingsSearchResults"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_empty->setFont(Theme::callout());
    m_empty->setContentsMargins(8, 6, 8, 0);
    m_layout->addWidget(m_empty);
    m_layout->addStretch(1);
    m_opened = selection.opened.subscribe([this](const std::optional<SettingsItem::ID>&) {
        MainQueue::async([self = QPointer<SettingsSearchResults>(this)] {
            if (self) self->restyle();
        });
    });
}

SettingsSearchResults::~SettingsSearchResults() = default;

void SettingsSearchResults::setResults(std::vector<const SettingsItem*> results, bool warm, const WorksLook::Palette& palette)
{
    m_warm = warm;
    m_palette = palette;
    const bool same = results == m_results;
    m_results = std::move(results);
    if (!same) {
        for (SettingsResultRow* row : m_rows) row->deleteLater();
        for (SettingsResultRow* row : m_rows) row->hide();
        m_rows.clear();
        for (const SettingsItem* item : m_results) {
            auto* row = new SettingsResultRow(*item, this);
            m_layout->insertWidget(m_layout->count() - 1, row);
            connect(row, &QAbstractButton::clicked, this, [this, item] {
                if (m_open) m_open(*item);
            });
            m_rows.push_back(row);
        }
    }
    m_empty->setVisible(m_results.empty());
    setTextColor(m_empty, warm ? palette.inkSoft : Theme::secondaryLabel(this->palette()));
    restyle();
}

void SettingsSearchResults::restyle()
{
    const auto opened = m_selection.opened.value();
    for (SettingsResultRow* row : m_rows) row->setLook(opened == row->anchor(), m_warm, m_palette);
}
