#include "Works/WorkItem.h"

#include "Platform/HostServices.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Works/WorksCards.h"

#include <QEnterEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int kTagSpacing = 5;

// A label that keeps to one line and cuts what does not fit.
class OneLineLabel : public QLabel {
public:
    OneLineLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
        setToolTip(QString());
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

}  // namespace

std::shared_ptr<WorkLinkHover> WorkLinkHover::shared() { return HostServices::current().service<WorkLinkHover>(); }

WorkLinkHover::~WorkLinkHover()
{
    if (m_cursorPushed) QGuiApplication::restoreOverrideCursor();
}

void WorkLinkHover::enter(const QString& id)
{
    m_id = id;
    if (!linkCursorAvailable() && !m_cursorPushed) {
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
        m_cursorPushed = true;
    }
    m_observers.notify();
}

void WorkLinkHover::leave(const std::optional<QString>& id)
{
    if (!id || m_id != id) return;
    m_id.reset();
    if (m_cursorPushed) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
    m_observers.notify();
}

WorkLink::WorkLink(Work work, const WarmPalette& palette, std::shared_ptr<WorkLinkHover> hover, QWidget* parent)
    : QAbstractButton(parent), m_work(std::move(work)), m_palette(&palette), m_hover(std::move(hover))
{
    setObjectName(QStringLiteral("WorkLink"));
    setText(m_work.name);
    setFont(Theme::systemFont(15, QFont::DemiBold));
    setToolTip(m_work.url->toString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    linkCursor(this);
    m_subscription = m_hover->addObserver([this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] { Workspace::current().open(*m_work.url); });
}

bool WorkLink::hovered() const { return m_hover->id() == m_work.id; }

QSize WorkLink::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 4 + 11)), int(std::ceil(metrics.height() + 2)));
}

void WorkLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = hovered();
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(text());
    painter.setFont(font());
    painter.setPen(m_palette->ink);
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(0, baseline), text());
    if (on) {
        QColor line = m_palette->ink;
        line.setAlphaF(float(line.alphaF() * 0.7));
        painter.fillRect(QRectF(0, baseline + metrics.underlinePos(), textWidth, std::max(1.0, metrics.lineWidth())), line);
    }
    const QImage arrow = Symbol::image(QStringLiteral("arrow.up.right"), 10, QFont::Bold,
                                       on ? m_palette->ink : m_palette->inkSoft, devicePixelRatioF());
    if (!arrow.isNull())
        painter.drawImage(QRectF(textWidth + 4 + (on ? 1 : 0), (height() - 10) / 2.0 - (on ? 1 : 0), 10, 10), arrow);
}

void WorkLink::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover->enter(m_work.id);
}

void WorkLink::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->leave(m_work.id);
}

void WorkLink::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    m_hover->leave(m_work.id);
}

WorkTags::WorkTags(std::vector<CapsuleLabel*> status, CapsuleLabel* count, QWidget* parent)
    : QWidget(parent), m_status(std::move(status)), m_count(count)
{
    for (auto* tag : m_status) tag->setParent(this);
    if (m_count) m_count->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WorkTags::rowWidth(bool withCount) const
{
    int width = 0;
    for (auto* tag : m_status) width += tag->sizeHint().width() + kTagSpacing;
    if (withCount && m_count) width += m_count->sizeHint().width() + kTagSpacing;
    return width - kTagSpacing;
}

bool WorkTags::twoLines(int width) const { return m_count && rowWidth(true) > width; }

int WorkTags::heightForWidth(int width) const
{
    const int line = m_status.front()->sizeHint().height();
    return twoLines(width) ? 2 * line + kTagSpacing : line;
}

QSize WorkTags::sizeHint() const { return QSize(rowWidth(true), heightForWidth(rowWidth(true))); }

QSize WorkTags::minimumSizeHint() const
{
    return QSize(std::max(rowWidth(false), m_count ? m_count->sizeHint().width() : 0), m_status.front()->sizeHint().height());
}

void WorkTags::resizeEvent(QResizeEvent*)
{
    int x = 0;
    for (auto* tag : m_status) {
        tag->setGeometry(QRect(QPoint(x, 0), tag->sizeHint()));
        x += tag->sizeHint().width() + kTagSpacing;
    }
    if (!m_count) return;
    if (twoLines())
        m_count->setGeometry(QRect(QPoint(0, m_status.front()->sizeHint().height() + kTagSpacing), m_count->sizeHint()));
    else
        m_count->setGeometry(QRect(QPoint(x, 0), m_count->sizeHint()));
}

WorkItem::WorkItem(Work work, bool isCurrent, std::optional<std::int64_t> userCount, const WarmPalette& palette,
                   std::shared_ptr<WorkLinkHover> hover, QWidget* parent)
    : QWidget(parent), m_work(std::move(work))
{
    setObjectName(QStringLiteral("WorkItem"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_tile = new WorkIconTile(palette, false, m_work.icon, m_work.symbol, this);
    row->addWidget(m_tile, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    if (m_work.url) {
        m_link = new WorkLink(m_work, palette, std::move(hover), this);
        m_title = m_link;
    } else {
        auto* plain = new QLabel(m_work.name, this);
        plain->setObjectName(QStringLiteral("WorkName"));
        plain->setFont(Theme::systemFont(15, QFont::DemiBold));
        QPalette p = plain->palette();
        p.setColor(QPalette::WindowText, palette.ink);
        plain->setPalette(p);
        m_title = plain;
    }
    column->addWidget(m_title, 0, Qt::AlignLeft);
    m_summary = new OneLineLabel(m_work.summary, this);
    m_summary->setObjectName(QStringLiteral("WorkSummary"));
    m_summary->setFont(Theme::callout());
    QPalette soft = m_summary->palette();
    soft.setColor(QPalette::WindowText, palette.inkSoft);
    m_summary->setPalette(soft);
    column->addWidget(m_summary);
    column->addSpacing(3);
    std::vector<CapsuleLabel*> status;
    status.push_back(new Tag(m_work.kind == Work::Kind::paid ? L("付费") : L("开源"), palette));
    if (isCurrent) status.push_back(new Tag(L("正在使用"), palette));
    CapsuleLabel* count = userCount ? new Tag(L("%ld 位用户", qint64(*userCount)), palette) : nullptr;
    m_tagList = status;
    if (count) m_tagList.push_back(count);
    m_tags = new WorkTags(status, count, this);
    column->addWidget(m_tags);
    column->addStretch(1);
    row->addLayout(column, 1);
}

QStringList WorkItem::tagTexts() const
{
    QStringList texts;
    for (auto* tag : m_tagList) texts << tag->text();
    return texts;
}
