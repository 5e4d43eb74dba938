#include "Settings/SettingsView.h"

#include "Shared/UpdaterLink.h"

#include "Base/SerialQueue.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/SearchableForm.h"
#include "Settings/SettingsSearchField.h"
#include "Settings/SettingsSearchResults.h"
#include "Shared/AppState.h"
#include "Shared/AppVersion.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/IconBadge.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/SettingsSelection.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"
#include "Shared/UpdaterLink.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// The 8 × 8 orange dot of a page that needs attention.
class AttentionDot : public QWidget {
public:
    explicit AttentionDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor orange = Theme::tint(Theme::Tint::orange, palette());
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, orange.lighter(120));
        gradient.setColorAt(1, orange);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(rect());
    }
};

const SettingsTab::Case sidebarPages[] = {SettingsTab::keyboard,    SettingsTab::mouse,  SettingsTab::clipboard,
                                          SettingsTab::fileSearch,  SettingsTab::window, SettingsTab::display,
                                          SettingsTab::performance, SettingsTab::general};

}  // namespace

SidebarRow::SidebarRow(SettingsTab tab, QWidget* parent)
    : QWidget(parent), m_tab(tab), m_title(new QLabel(tab.title(), this)), m_dot(new AttentionDot(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    QWidget* badge = tab == SettingsTab::corvel ? WorksLook::makeEmblem(badgeSize, this)
                                                : new IconBadge(tab.badgeSymbol(), tab.badgeTint(palette()), badgeSize, this);
    layout->addWidget(badge);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addWidget(m_dot);
    m_dot->hide();
}

void SidebarRow::setAttention(const std::optional<QString>& attention)
{
    m_attention = attention;
    m_dot->setVisible(attention.has_value());
    m_dot->setToolTip(attention.value_or(QString()));
}

void SidebarRow::setInk(const QColor& ink) { setLabelColor(m_title, ink); }

SidebarButton::SidebarButton(SettingsTab tab, QWidget* parent)
    : QAbstractButton(parent), m_row(new SidebarRow(tab, this)), m_hover(new HoverReader(this))
{
    setObjectName(QStringLiteral("SidebarButton"));
    setAccessibleName(tab.title());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->addWidget(m_row);
    // The button takes the clicks; the dot keeps its tool tip.
    m_row->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_hover, &HoverReader::amountChanged, this, [this] { update(); });
}

QSize SidebarButton::sizeHint() const { return layout()->sizeHint(); }

void SidebarButton::setLook(bool selected, bool warm, const WorksLook::Palette& palette)
{
    m_selected = selected;
    m_warm = warm;
    m_palette = palette;
    const QColor ink = warm ? palette.ink : Theme::primaryLabel(this->palette());
    m_row->setInk(selected ? QColor(Qt::white) : ink);
    update();
}

void SidebarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    if (m_selected) {
        const QColor accent = m_warm ? m_palette.accent : palette().color(QPalette::Highlight);
        if (m_warm) {
            QLinearGradient gradient(0, 0, 0, height());
            gradient.setColorAt(0, accent.lighter(112));
            gradient.setColorAt(1, accent);
            painter.fillPath(path, gradient);
        } else {
            painter.fillPath(path, accent);
        }
    } else if (m_hover->amount() > 0) {
        QColor tint = m_warm ? m_palette.ink : Theme::primaryLabel(palette());
        tint.setAlphaF(float(0.07 * m_hover->amount()));
        painter.fillPath(path, tint);
    }
}

SidebarVersion::SidebarVersion(QWidget* parent)
    : QAbstractButton(parent), m_version(new QLabel(this)), m_update(new QLabel(this)), m_hover(new HoverReader(this))
{
    setObjectName(QStringLiteral("SidebarVersion"));
    setToolTip(L("检查更新"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(5);
    for (QLabel* label : {m_version, m_update}) {
        label->setFont(Theme::caption());
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    m_update->hide();
    connect(m_hover, &HoverReader::amountChanged, this, [this] { update(); });
}

QSize SidebarVersion::sizeHint() const { return layout()->sizeHint(); }

void SidebarVersion::setVersion(const QString& display, const std::optional<QString>& available, const QColor& ink)
{
    m_version->setText(L("Tovrane %@", display));
    setLabelColor(m_version, ink);
    m_update->setVisible(available.has_value());
    if (available) {
        m_update->setText(L("· 有新版本 %@", *available));
        setLabelColor(m_update, palette().color(QPalette::Highlight));
    }
}

void SidebarVersion::paintEvent(QPaintEvent*)
{
    if (m_hover->amount() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    QColor tint = Theme::primaryLabel(palette());
    tint.setAlphaF(float(0.07 * m_hover->amount()));
    painter.fillPath(path, tint);
}

SettingsView::SettingsView(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_sidebar(new QWidget(this)),
      m_material(new VisualEffect(VisualEffect::Material::sidebar, m_sidebar)), m_pageArea(new QVBoxLayout)
{
    setObjectName(QStringLiteral("SettingsView"));
    SettingsEnvironment::setSelection(this, m_services.selection);
    SettingsSelection& selection = *m_services.selection;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    row->addLayout(m_pageArea, 1);
    m_pageArea->setContentsMargins(0, 0, 0, 0);

    m_sidebar->setObjectName(QStringLiteral("SettingsSidebar"));
    m_sidebar->setFixedWidth(sidebarWidth);
    m_material->lower();
    auto* column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(2);

    m_search = new SettingsSearchField(
        selection, false, [this] { openFirstResult(); }, m_sidebar);
    column->addWidget(m_search);
    column->addSpacing(8);

    m_pageList = new QWidget(m_sidebar);
    auto* pages = new QVBoxLayout(m_pageList);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(2);
    auto addButton = [&](SettingsTab tab) {
        auto* button = new SidebarButton(tab, m_pageList);
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            if (m_services.selection->tab.value() != tab) m_services.selection->tab.set(tab);
        });
        pages->addWidget(button);
        m_buttons.push_back(button);
    };
    for (SettingsTab::Case tab : sidebarPages) addButton(tab);
    pages->addSpacing(16);
    addButton(SettingsTab::corvel);
    column->addWidget(m_pageList);

    m_results = new SettingsSearchResults(
        selection, [this](const SettingsItem& item) { open(item); }, m_sidebar);
    column->addWidget(m_results);
    column->addStretch(1);

    m_footer = new SidebarVersion(m_sidebar);
    connect(m_footer, &QAbstractButton::clicked, this,
            [this] { m_services.selection->reveal(SettingsItem::ID::version, SettingsTab::general); });
    column->addWidget(m_footer);

    setMinimumSize(minimumContentSize);

    auto later = [this](const auto&) { scheduleRender(); };
    m_subscriptions.push_back(selection.tab.subscribe(later));
    m_subscriptions.push_back(selection.query.subscribe(later));
    m_subscriptions.push_back(selection.windowVisible.subscribe(later));
    if (m_services.configStore) m_subscriptions.push_back(m_services.configStore->subscribe(later));
    if (m_services.state) m_subscriptions.push_back(m_services.state->observeWillChange([this] { scheduleRender(); }));
    if (m_services.tiling) m_subscriptions.push_back(m_services.tiling->conflicting.subscribe(later));
    if (m_services.updater) m_subscriptions.push_back(m_services.updater->observeChanges([this] { scheduleRender(); }));
    render();
}

SettingsView::~SettingsView() = default;

std::vector<const SettingsItem*> SettingsView::searchResults() const
{
    auto results = SettingsItem::search(m_services.selection->query.value());
    // Full Disk Access is a row only where the system guards the files behind such a switch.
    if (!DesktopWords::hasPrivacySettings())
        std::erase_if(results, [](const SettingsItem* item) { return item->id == SettingsItem::ID::fullDiskAccess; });
    if (results.size() > size_t(maxResults)) results.resize(maxResults);
    return results;
}

bool SettingsView::dragToSnap() const
{
    if (!m_services.configStore) return false;
    const WindowConfig& window = m_services.configStore->config().window;
    return window.enabled && window.dragToSnap;
}

std::optional<QString> SettingsView::attention(SettingsTab tab) const
{
    const AppState* state = m_services.state;
    if (!state) return std::nullopt;
    switch (tab.value()) {
    case SettingsTab::clipboard:
        if (m_services.configStore && m_services.configStore->config().clipboard.enabled
            && state->pasteboardAccess.value() != PasteboardAccess::Status::allowed)
            return L("需要授权");
        return std::nullopt;
    case SettingsTab::general:
        if (!state->allGood()) return L("需要授权");
        if (dragToSnap() && m_services.tiling && m_services.tiling->conflicting.value()) return L("和系统设置冲突");
        return std::nullopt;
    default: return std::nullopt;
    }
}

void SettingsView::open(const SettingsItem& item)
{
    SettingsSelection& selection = *m_services.selection;
    selection.opened.set(item.id);
    selection.reveal(item.id, item.tab);
}

void SettingsView::openFirstResult()
{
    const auto results = searchResults();
    if (results.empty()) return;
    open(*results.front());
}

SidebarButton* SettingsView::sidebarButton(SettingsTab tab) const
{
    for (SidebarButton* button : m_buttons)
        if (button->row()->tab() == tab) return button;
    return nullptr;
}

QWidget* SettingsView::emptyPage(SettingsTab tab)
{
    auto* form = new SearchableForm;
    form->setObjectName(QStringLiteral("SettingsPlaceholderPage"));
    form->addHeader(new SettingsPageHeader(tab, QString()));
    return form;
}

void SettingsView::scheduleRender()
{
    if (m_renderScheduled) return;
    m_renderScheduled = true;
    MainQueue::async([self = QPointer<SettingsView>(this)] {
        if (!self) return;
        self->m_renderScheduled = false;
        self->render();
    });
}

void SettingsView::showPage(SettingsTab tab)
{
    if (m_page) {
        m_pageArea->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    QWidget* built = nullptr;
    if (const auto found = m_services.pages.find(tab.value()); found != m_services.pages.end() && found->second)
        built = found->second(*this);
    else if (tab == SettingsTab::corvel)
        built = WorksLook::makePage(m_services.selection->windowVisible.value(), nullptr);
    else
        built = emptyPage(tab);
    built->setParent(this);
    m_pageArea->addWidget(built, 1);
    built->show();
    m_page = built;
    m_pageTab = tab;
}

void SettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_material->setGeometry(0, 0, sidebarWidth, height());
    if (m_backdrop) m_backdrop->setGeometry(rect());
}

void SettingsView::render()
{
    const SettingsSelection& selection = *m_services.selection;
    const SettingsTab tab = selection.tab.value();
    const bool warm = tab == SettingsTab::corvel;
    const WorksLook::Palette palette = WorksLook::palette(this->palette());

    if (m_pageTab != tab)
        showPage(tab);
    else if (auto* form = qobject_cast<SearchableForm*>(m_page.data()))
        form->refresh();

    m_material->setVisible(!warm);
    m_material->setGeometry(m_sidebar->rect());
    if (warm && !m_backdrop) {
        m_backdrop = WorksLook::makeBackdrop(selection.windowVisible.value(), sidebarWidth, this);
        m_backdrop->setGeometry(rect());
        m_backdrop->lower();
    }
    if (warm) WorksLook::setPageWindowVisible(m_page, selection.windowVisible.value());
    if (m_backdrop) {
        m_backdrop->setVisible(warm);
        WorksLook::setBackdropAnimating(m_backdrop, warm && selection.windowVisible.value());
    }
    m_search->setWarm(warm);

    const bool searching = !selection.query.value().trimmed().isEmpty();
    m_pageList->setVisible(!searching);
    m_results->setVisible(searching);
    if (searching) m_results->setResults(searchResults(), warm, palette);

    for (SidebarButton* button : m_buttons) {
        button->setLook(button->row()->tab() == tab, warm, palette);
        button->row()->setAttention(attention(button->row()->tab()));
    }
    const QString display = m_services.versionDisplay ? m_services.versionDisplay() : AppVersion::display();
    const auto available = m_services.availableUpdate ? m_services.availableUpdate() : std::nullopt;
    m_footer->setVersion(display, available, warm ? palette.inkSoft : Theme::secondaryLabel(this->palette()));
}
