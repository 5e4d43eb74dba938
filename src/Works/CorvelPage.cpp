#include "Works/CorvelPage.h"

#include "Shared/AppBundle.h"
#include "Shared/Corvel.h"
#include "Shared/Localization.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/Theme.h"
#include "Works/AuthorAvatar.h"
#include "Works/AuthorMarkClock.h"
#include "Works/AvatarMotion.h"
#include "Works/CorvelUserCounts.h"
#include "Works/WorkItem.h"
#include "Works/WorksCards.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPageSide = 28;
constexpr int kMinColumn = 200;
constexpr int kColumnSpacing = 24;

QLabel* pageLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QFont serifFont(double size, QFont::Weight weight)
{
    QFont font = Theme::systemFont(size, weight);
    font.setFamilies({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif"), QStringLiteral("serif")});
    return font;
}

void pageShadow(QWidget* widget, const QColor& color, double radius, QPointF offset = {})
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setColor(color);
    shadow->setBlurRadius(radius * 2);
    shadow->setOffset(offset);
    widget->setGraphicsEffect(shadow);
}

}  // namespace

CorvelPage::Identity CorvelPage::runningIdentity()
{
    const AppBundle& bundle = AppBundle::main();
    return {bundle.identifier(), bundle.infoString(QStringLiteral("CFBundleName"))};
}

bool CorvelPage::isCurrent(const Work& work, const Identity& identity)
{
    if (identity.bundleIdentifier && *identity.bundleIdentifier == work.id) return true;
    return identity.bundleName && *identity.bundleName == work.name;
}

std::vector<Work> CorvelPage::ordered(std::vector<Work> works)
{
    std::stable_sort(works.begin(), works.end(),
                     [](const Work& a, const Work& b) { return a.kind == Work::Kind::openSource && b.kind == Work::Kind::paid; });
    return works;
}

CorvelPage::CorvelPage(bool windowVisible, QWidget* parent)
    : CorvelPage(windowVisible, CorvelUserCounts::shared(), Corvel::works(), runningIdentity(), parent)
{
}

CorvelPage::CorvelPage(bool windowVisible, std::shared_ptr<CorvelUserCounts> counts, std::vector<Work> catalogue,
                       Identity identity, QWidget* parent)
    : QScrollArea(parent), m_windowVisible(windowVisible), m_counts(std::move(counts)), m_catalogue(std::move(catalogue)),
      m_identity(std::move(identity)), m_hover(WorkLinkHover::shared())
{
    setObjectName(QStringLiteral("CorvelPage"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_countsSubscription = m_counts->addObserver([this] { rebuild(); });
    rebuild();
}

CorvelPage::~CorvelPage() { cancelRefresh(); }

const WarmPalette& CorvelPage::warmPalette() const { return WarmPalette::forPalette(palette()); }

void CorvelPage::setWindowVisible(bool visible)
{
    if (visible == m_windowVisible) return;
    m_windowVisible = visible;
    if (m_avatar) m_avatar->setWindowVisible(visible);
    if (visible && isVisible())
        refreshCounts();
    else
        cancelRefresh();
}

void CorvelPage::refreshCounts()
{
    cancelRefresh();
    m_refresh = m_counts->refreshIfNeeded();
}

void CorvelPage::cancelRefresh()
{
    if (auto refresh = std::static_pointer_cast<CorvelUserCounts::Refresh>(m_refresh)) refresh->cancel();
    m_refresh.reset();
}

void CorvelPage::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (m_windowVisible) {
        refreshCounts();
        // The author block comes into view.
        AuthorMarkClock::shared()->play();
    }
}

void CorvelPage::hideEvent(QHideEvent* event)
{
    QScrollArea::hideEvent(event);
    cancelRefresh();
}

void CorvelPage::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_builtPalette != &warmPalette()) rebuild();
}

void CorvelPage::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (m_content) m_content->setMinimumHeight(viewport()->height());
    layOutGrid();
}

std::vector<WorkItem*> CorvelPage::items() const { return m_items; }

QStringList CorvelPage::chipTexts() const
{
    QStringList texts;
    for (auto* chip : m_chips) texts << chip->text();
    return texts;
}

void CorvelPage::rebuild()
{
    const WarmPalette& palette = warmPalette();
    m_builtPalette = &palette;
    const int scroll = verticalScrollBar()->value();
    if (m_content) m_content->deleteLater();
    m_items.clear();
    m_chips.clear();
    m_cells.clear();
    m_comingSoon = nullptr;

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("CorvelPageContent"));
    m_content->setAutoFillBackground(false);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(kPageSide, 10, kPageSide, 16);
    column->setSpacing(0);

    // Hero.
    auto* hero = new QVBoxLayout;
    hero->setSpacing(5);
    QFont tracked = Theme::systemFont(10, QFont::Bold);
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    hero->addWidget(pageLabel(QStringLiteral("CORVEL"), tracked, palette.inkSoft, m_content));
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(14);
    auto* title = pageLabel(Corvel::title(), serifFont(40, QFont::Bold), palette.ink, m_content);
    title->setObjectName(QStringLiteral("CorvelTitle"));
    pageShadow(title, palette.glow, 12);
    titleRow->addWidget(title);
    const int total = int(m_catalogue.size());
    const int open = int(
        std::count_if(m_catalogue.begin(), m_catalogue.end(), [](const Work& w) { return w.kind == Work::Kind::openSource; }));
    m_chips.push_back(new StatChip(L("%ld 个作品", qint64(total)), palette, m_content));
    if (open > 0) m_chips.push_back(new StatChip(L("%ld 个开源", qint64(open)), palette, m_content));
    if (open < total) m_chips.push_back(new StatChip(L("%ld 个付费", qint64(total - open)), palette, m_content));
    for (auto* chip : m_chips) titleRow->addWidget(chip, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    hero->addLayout(titleRow);
    hero->addWidget(pageLabel(L("每一个作品，都是认真生活留下的痕迹"), Theme::systemFont(13.5), palette.inkSoft, m_content));
    column->addLayout(hero);
    column->addSpacing(18);

    // Author block.
    auto* author = new QHBoxLayout;
    author->setSpacing(18);
    m_avatar = new AuthorAvatar(64, m_windowVisible, AuthorMarkClock::shared(), AvatarMotion::shared(),
                                AuthorAvatar::bundlePortrait(), m_content);
    pageShadow(m_avatar, QColor::fromRgbF(0.55f, 0.25f, 0.08f, 0.3f), 10, QPointF(0, 5));
    author->addWidget(m_avatar);
    auto* who = new QVBoxLayout;
    who->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(pageLabel(QStringLiteral("Kestomar"), serifFont(17, QFont::Bold), palette.ink, m_content));
    nameRow->addWidget(new Tag(L("作者"), palette, m_content));
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    who->addWidget(pageLabel(Corvel::authorMotto(), Theme::systemFont(24, QFont::Black), palette.inkSoft, m_content));
    author->addLayout(who);
    author->addStretch(1);
    column->addLayout(author);
    column->addSpacing(22);

    // The grid.
    m_gridHost = new QWidget(m_content);
    m_gridHost->setObjectName(QStringLiteral("CorvelWorksGrid"));
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kColumnSpacing);
    m_grid->setVerticalSpacing(18);
    std::vector<Work> others;
    for (const Work& work : ordered(m_catalogue)) {
        const bool current = isCurrent(work, m_identity);
        if (!current) others.push_back(work);
        std::optional<std::int64_t> count;
        if (const auto found = m_counts->values().find(work.projectSlug); found != m_counts->values().end())
            count = found->second;
        auto* item = new WorkItem(work, current, count, palette, m_hover, m_gridHost);
        m_items.push_back(item);
        m_cells.push_back(item);
    }
    if (others.empty()) {
        m_comingSoon = new ComingSoonItem(palette, m_gridHost);
        m_cells.push_back(m_comingSoon);
    }
    m_columns = 0;
    column->addWidget(settingsAnchor(m_gridHost, SettingsItem::ID::works));
    column->addStretch(1);
    column->addSpacing(20);

    m_feedback = new FeedbackNote(palette, m_content);
    column->addWidget(settingsAnchor(m_feedback, SettingsItem::ID::feedback));
    column->addSpacing(16);
    auto* footer = pageLabel(
        L("“Corvel”是老家村口那片麦田的名字，这里的每一个作品都从那里长出来"), Theme::caption(),
        QColor::fromRgbF(palette.ink.redF(), palette.ink.greenF(), palette.ink.blueF(), palette.ink.alphaF() * 0.8f), m_content);
    footer->setObjectName(QStringLiteral("CorvelFooter"));
    footer->setAlignment(Qt::AlignHCenter);
    footer->setWordWrap(true);
    pageShadow(footer, palette.halo, 4);
    column->addWidget(footer);

    setWidget(m_content);
    m_content->setMinimumHeight(viewport()->height());
    layOutGrid();
    verticalScrollBar()->setValue(scroll);
}

void CorvelPage::layOutGrid()
{
    if (!m_grid) return;
    const int available = std::max(0, viewport()->width() - 2 * kPageSide);
    const int columns = std::max(1, (available + kColumnSpacing) / (kMinColumn + kColumnSpacing));
    if (columns == m_columns) return;
    m_columns = columns;
    for (auto* cell : m_cells) m_grid->removeWidget(cell);
    for (int c = 0; c < m_grid->columnCount(); ++c) m_grid->setColumnStretch(c, 0);
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        m_grid->addWidget(m_cells[i], int(i) / columns, int(i) % columns, Qt::AlignTop);
    for (int c = 0; c < columns; ++c) {
        m_grid->setColumnStretch(c, 1);
        m_grid->setColumnMinimumWidth(c, kMinColumn);
    }
}
