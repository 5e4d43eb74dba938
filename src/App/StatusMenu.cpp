#include "App/StatusMenu.h"

#include "App/ActiveMenuTracker.h"
#include "App/AppState.h"
#include "Shared/AppVersion.h"
#include "Base/SerialQueue.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Displays.h"
#include "Platform/Pointer.h"
#include "Platform/StatusBar.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Localization.h"
#include "Shared/UI/BrandMark.h"
#include "Shared/UI/Symbol.h"

#include <QKeySequence>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QWidgetAction>

#include <cmath>

namespace {

// The size of the symbols beside the menu's items, in points.
constexpr double menuSymbolSize = 16;
// How much wider than its read-out the item is made when its button comes out narrower.
constexpr double readoutMargin = 16;

QString metricName(PerformanceMetric metric)
{
    switch (metric.value()) {
    case PerformanceMetric::cpu: return QStringLiteral("CPU");
    case PerformanceMetric::gpu: return QStringLiteral("GPU");
    case PerformanceMetric::memory: return L("内存");
    case PerformanceMetric::temperature: return L("芯片温度");
    }
    return {};
}

// Passes a published value on only when it differs from the one before. (Handlers are copied
// when called: the last value lives outside the copy.)
template <typename T>
std::function<void(const T&)> distinct(std::function<void(const T&)> handler)
{
    return [handler = std::move(handler), last = std::make_shared<std::optional<T>>()](const T& value) {
        if (*last && **last == value) return;
        *last = value;
        handler(value);
    };
}

}  // namespace

namespace {

// The menu's style: a checked entry that has a symbol shows a check mark at its end (the base
// style would only frame the symbol, which hardly tells on from off).
class CheckMarkMenuStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || item->checkType == QStyleOptionMenuItem::NotCheckable || item->icon.isNull())
            return QProxyStyle::drawControl(element, option, painter, widget);
        QStyleOptionMenuItem plain = *item;
        plain.checked = false;
        QProxyStyle::drawControl(element, &plain, painter, widget);
        if (!item->checked) return;
        painter->save();
        const bool selected = item->state & State_Selected;
        painter->setPen(item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QFont font = item->font;
        font.setBold(true);
        painter->setFont(font);
        const QRect mark(item->rect.right() - markWidth(*item) - 4, item->rect.top(), markWidth(*item), item->rect.height());
        painter->drawText(mark, Qt::AlignCenter, QStringLiteral("✓"));
        painter->restore();
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type == CT_MenuItem && item && item->checkType != QStyleOptionMenuItem::NotCheckable && !item->icon.isNull())
            result.rwidth() += markWidth(*item) + 4;
        return result;
    }

private:
    static int markWidth(const QStyleOptionMenuItem& item) { return QFontMetrics(item.font).height(); }
};

}  // namespace

StatusMenu::StatusMenu(ConfigStore& configStore, AppState& state, ClipboardLink& clipboard, ActiveMenuTracker* activeMenus,
                       std::function<void()> openSettings, std::function<void()> openPerformance,
                       std::function<void()> openClipboard, std::function<void(CaptureMode)> capture, Neighbours neighbours)
    : m_item(StatusBar::current().makeItem(StatusItem::squareLength)), m_configStore(configStore), m_state(state),
      m_clipboard(clipboard), m_openSettings(std::move(openSettings)), m_openPerformance(std::move(openPerformance)),
      m_performance(neighbours.performance), m_activeMenus(activeMenus), m_openClipboard(std::move(openClipboard)),
      m_capture(std::move(capture)), m_updater(neighbours.updater), m_pins(neighbours.pins)
{
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("TovraneStatusMenu"));
    m_menuStyle = std::make_unique<CheckMarkMenuStyle>();
    m_menu->setStyle(m_menuStyle.get());
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        menuNeedsUpdate(m_menu.get());
        menuWillOpen(m_menu.get());
    });
    QObject::connect(m_menu.get(), &QMenu::aboutToHide, this, [this] { menuDidClose(m_menu.get()); });
    m_item->setMenu(m_menu.get());

    // Each stream delivers on the main queue, after the published value has been stored.
    auto onMain = [this](std::function<void()> work) { MainQueue::async(m_lifetime.guard(std::move(work))); };

    m_subscriptions.push_back(configStore.subscribe(
        [onMain, distinctPerformance = distinct<PerformanceConfig>([this, onMain](const PerformanceConfig& performance) {
                     onMain([this, performance] {
                         m_performanceConfig = performance;
                         m_performance.apply(performance);
                         updateIcon();
                     });
                 })](const AppConfig& config) { distinctPerformance(config.performance); }));

    m_subscriptions.push_back(m_performance.snapshot.subscribe(
        [this, onMain, first = std::make_shared<bool>(true)](const PerformanceSnapshotRef& snapshot) {
            // The reading current at subscription is not news.
            if (std::exchange(*first, false)) return;
            onMain([this, snapshot] {
                if (m_dashboard) m_dashboard->update(snapshot);
                updateIcon();
            });
        }));

    for (Published<bool>* flag : {&state.accessibilityGranted, &state.inputMonitoringGranted, &state.eventTapRunning})
        m_subscriptions.push_back(
            flag->subscribe(distinct<bool>([onMain, this](const bool&) { onMain([this] { updateIcon(); }); })));

    m_screenObserver = Displays::current().addObserver([this, onMain] {
        onMain([this] {
            m_lastLayoutKey.reset();
            m_lastImageKey.reset();
            updateIcon();
        });
    });

    // The first picture straight away, so that the item is in the tray before the rest of the
    // launch runs; the calls queued above find it drawn.
    m_performanceConfig = configStore.config().performance;
    m_performance.apply(m_performanceConfig);
    updateIcon();
}

StatusMenu::~StatusMenu()
{
    m_lifetime.end();
    m_screenObserver.cancel();
    m_subscriptions.clear();
    if (m_toolTipTag) m_item->removeToolTip(*m_toolTipTag);
    m_item->setMenu(nullptr);
}

QStringList StatusMenu::metricLines() const
{
    QStringList lines;
    const PerformanceSnapshotRef& snapshot = m_performance.snapshot.value();
    for (PerformanceMetric metric : m_performanceConfig.metrics())
        lines << metricName(metric) + QStringLiteral("：") + (snapshot ? snapshot->text(metric, false) : QString());
    return lines;
}

void StatusMenu::updateIcon()
{
    if (!m_item->hasButton()) return;

    // 1. What to show.
    const bool active = m_performanceConfig.enabled && !m_performanceConfig.metrics().empty();
    const bool allGood = m_state.allGood();
    const bool needsAttention = !allGood;
    LayoutKey layoutKey;
    std::optional<PerformanceVisualKey> visual;
    if (active) {
        layoutKey = {true, m_performanceConfig.visualSignature()};
        visual = m_performance.visualKey(m_performance.snapshot.value(), m_performance.history(), m_performanceConfig,
                                         needsAttention, PerformanceLink::backingScale());
    } else {
        layoutKey = {false, PerformanceConfig::VisualSignature{}};
    }
    const ImageKey imageKey{active, needsAttention, visual};

    // 2. The redraw decision.
    const bool fullRedraw = !m_lastLayoutKey || *m_lastLayoutKey != layoutKey;
    const bool imageRedraw = !fullRedraw && (!m_lastImageKey || *m_lastImageKey != imageKey);

    // 3. Drawing.
    if (fullRedraw || imageRedraw) {
        m_lastImageKey = imageKey;
        if (active) {
            const StatusImage image = m_performance.makeImage(m_performance.snapshot.value(), m_performance.history(),
                                                              m_performanceConfig, needsAttention);
            if (imageRedraw) {
                m_item->setImage(image);
            } else {
                m_lastLayoutKey = layoutKey;
                m_item->setLength(StatusItem::variableLength);
                m_item->setImage(image);
                const double width = m_item->buttonWidth();
                m_item->setLength(width >= image.width() ? std::ceil(width) : std::ceil(image.width() + readoutMargin));
            }
        } else {
            const StatusImage& image = allGood ? BrandMark::normalMenuBarImage() : BrandMark::attentionMenuBarImage();
            if (imageRedraw) {
                m_item->setImage(image);
            } else {
                m_lastLayoutKey = layoutKey;
                m_item->setLength(StatusItem::squareLength);
                m_item->setImage(image);
            }
        }
        if (fullRedraw) {
            if (m_toolTipTag) m_item->removeToolTip(*m_toolTipTag);
            m_toolTipTag = m_item->addToolTipRect([this] { return toolTipText(); });
        }
    }
    // Hosts with a fixed tool-tip text take the current one.
    m_item->refreshToolTip();

    // 4. Accessibility label and value.
    if (!m_lastAllGood || *m_lastAllGood != allGood) {
        m_lastAllGood = allGood;
        m_item->setAccessibilityLabel(allGood ? L("Tovrane") : L("Tovrane：需要授权"));
    }
    if (!fullRedraw && !StatusBar::current().isVoiceOverRunning()) return;
    const AccessibilityKey key{allGood, active ? metricLines() : QStringList()};
    if (m_lastAccessibilityKey && *m_lastAccessibilityKey == key) return;
    m_lastAccessibilityKey = key;
    m_item->setAccessibilityValue(key.values.join(QStringLiteral(", ")));
}

QString StatusMenu::toolTipText() const
{
    QStringList lines{m_state.allGood() ? L("Tovrane") : L("Tovrane：需要授权")};
    if (m_performanceConfig.enabled && !m_performanceConfig.metrics().empty()) lines << metricLines();
    return lines.join(QLatin1Char('\n'));
}

QAction* StatusMenu::addItem(QMenu& menu, const QString& title, const QString& symbol, void (StatusMenu::*action)())
{
    QAction* item = menu.addAction(title);
    if (!symbol.isEmpty()) {
        item->setIcon(Symbol::icon(symbol, menuSymbolSize));
        item->setProperty("symbol", symbol);
    }
    if (action) QObject::connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
    return item;
}

void StatusMenu::menuNeedsUpdate(QMenu* menu)
{
    if (!menu) return;
    menu->clear();
    delete m_quickActions;
    const AppConfig config = m_configStore.config();

    // The dashboard, then its settings.
    if (config.performance.enabled) {
        PerformanceDashboardView* host = m_performance.makeDashboard(m_performance.snapshot.value());
        host->setSizePolicy(QSizePolicy::Expanding, host->sizePolicy().verticalPolicy());
        const QSize fitting = host->sizeHint();
        if (fitting.isValid()) host->resize(fitting);
        auto* dashboardItem = new QWidgetAction(menu);
        dashboardItem->setDefaultWidget(host);
        menu->addAction(dashboardItem);
        m_dashboard = host;
    }
    addItem(*menu, L("性能监控设置…"), QStringLiteral("gauge.with.dots.needle.50percent"), &StatusMenu::showPerformance);
    menu->addSeparator();

    // A release to offer.
    if (const auto release = m_updater.available(); release && !m_updater.isSkipped(*release)) {
        addItem(*menu, L("更新到 Tovrane %@…", release->version), QStringLiteral("arrow.down.circle.fill"),
                &StatusMenu::showUpdate);
        menu->addSeparator();
    }

    // A missing permission.
    if (!m_state.allGood()) {
        addItem(*menu, L("需要授权才能工作…"), QStringLiteral("exclamationmark.triangle.fill"), &StatusMenu::showSettings);
        menu->addSeparator();
    } else if (config.clipboard.enabled && m_state.pasteboardAccess.value() != PasteboardAccess::Status::allowed) {
        addItem(*menu, L("剪贴板历史需要授权…"), QStringLiteral("exclamationmark.triangle.fill"), &StatusMenu::showSettings);
        menu->addSeparator();
    }

    // The section header: not selectable.
    QAction* header = menu->addAction(L("Tovrane %@", AppVersion::display()));
    header->setEnabled(false);
    header->setProperty("sectionHeader", true);
    QFont headerFont = header->font();
    headerFont.setBold(true);
    header->setFont(headerFont);

    const auto toggle = [&](const QString& title, const QString& symbol, bool on, void (StatusMenu::*action)()) {
        QAction* item = addItem(*menu, title, symbol, action);
        item->setCheckable(true);
        item->setChecked(on);
    };
    toggle(L("快捷键像 Windows"), QStringLiteral("keyboard"), config.keyboard.enabled, &StatusMenu::toggleKeyboard);
    toggle(L("鼠标像 Windows"), QStringLiteral("computermouse"), config.mouse.enabled, &StatusMenu::toggleMouse);
    toggle(L("记录剪贴板历史"), QStringLiteral("doc.on.clipboard"), config.clipboard.enabled, &StatusMenu::toggleClipboard);
    menu->addSeparator();

    // Quick actions.
    auto* quick = new QMenu(L("快捷操作"), menu);
    quick->setIcon(Symbol::icon(QStringLiteral("square.grid.2x2"), menuSymbolSize));
    quick->menuAction()->setProperty("symbol", QStringLiteral("square.grid.2x2"));
    m_quickActions = quick;
    addItem(*quick, L("打开剪贴板历史"), QStringLiteral("clock.arrow.circlepath"), &StatusMenu::showClipboard)
        ->setEnabled(config.clipboard.enabled);
    if (config.clipboard.enabled) {
        const bool paused = m_clipboard.isRecordingPaused();
        addItem(*quick, paused ? L("恢复剪贴板记录") : L("暂停剪贴板记录"),
                paused ? QStringLiteral("play.circle") : QStringLiteral("pause.circle"), &StatusMenu::toggleClipboardPause);
    }
    if (config.clipboard.enabled && config.clipboard.sync.enabled) {
        ClipboardLink::Sync& sync = m_clipboard.sync();
        const bool paused = sync.isPaused.value();
        const auto peers = sync.connectedPeers.value().size();
        const QString title = paused      ? L("恢复剪贴板共享")
                              : peers > 0 ? L("暂停剪贴板共享（已连接 %ld 台）", peers)
                                          : L("暂停剪贴板共享");
        addItem(*quick, title, paused ? QStringLiteral("play.circle") : QStringLiteral("arrow.triangle.2.circlepath.circle"),
                &StatusMenu::toggleClipboardSyncPause);
    }
    quick->addSeparator();
    addItem(*quick, L("开始截图"), QStringLiteral("viewfinder"), &StatusMenu::startCapture);
    addItem(*quick, L("识别屏幕文字"), QStringLiteral("text.viewfinder"), &StatusMenu::readText);
    addItem(*quick, L("贴出剪贴板图片"), QStringLiteral("macwindow.on.rectangle"), &StatusMenu::pinClipboard);
    menu->addMenu(quick);

    // Pinned images.
    const std::vector<PinWindowLink*> pins = m_pins.windows();
    if (std::any_of(pins.begin(), pins.end(), [](const PinWindowLink* pin) { return pin->clickThrough(); }))
        addItem(*menu, L("恢复贴图交互"), QStringLiteral("hand.raised"), &StatusMenu::restorePinInteraction);
    if (!pins.empty()) addItem(*menu, L("关闭全部贴图"), QStringLiteral("xmark.rectangle"), &StatusMenu::closePins);

    addItem(*menu, L("设置…"), QStringLiteral("gearshape"), &StatusMenu::showSettings)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addItem(*menu, L("检查更新…"), QStringLiteral("arrow.triangle.2.circlepath"), &StatusMenu::checkForUpdates);
    menu->addSeparator();
    addItem(*menu, L("退出 Tovrane"), QStringLiteral("power"), &StatusMenu::quit)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void StatusMenu::menuWillOpen(QMenu* menu)
{
    if (m_activeMenus) m_activeMenus->addDelegateMenu(menu);
    if (!m_performance.menuVisible) {
        m_performance.menuVisible = true;
        m_performance.refreshSampling(false);
    }
}

void StatusMenu::menuDidClose(QMenu* menu)
{
    m_dashboard.clear();
    if (m_performance.menuVisible) {
        m_performance.menuVisible = false;
        m_performance.refreshSampling(false);
    }
    if (m_activeMenus) {
        m_activeMenus->removeDelegateMenu(menu);
        m_activeMenus->resumeWaitersIfIdle();
    }
}

void StatusMenu::showPerformance()
{
    if (m_openPerformance) m_openPerformance();
}

void StatusMenu::showSettings()
{
    if (m_openSettings) m_openSettings();
}

void StatusMenu::showUpdate() { m_updater.showUpdateWindow(true, Pointer::current().location()); }

void StatusMenu::checkForUpdates()
{
    if (m_updater.activity() == UpdaterLink::Activity::none) m_updater.check(true);
    showUpdate();
}

void StatusMenu::toggleKeyboard()
{
    m_configStore.editConfig([](AppConfig& config) { config.keyboard.enabled = !config.keyboard.enabled; });
}

void StatusMenu::toggleMouse()
{
    m_configStore.editConfig([](AppConfig& config) { config.mouse.enabled = !config.mouse.enabled; });
}

void StatusMenu::toggleClipboard()
{
    m_configStore.editConfig([](AppConfig& config) { config.clipboard.enabled = !config.clipboard.enabled; });
}

void StatusMenu::showClipboard()
{
    if (m_openClipboard) m_openClipboard();
}

void StatusMenu::toggleClipboardPause() { m_clipboard.toggleRecordingPause(); }
void StatusMenu::toggleClipboardSyncPause() { m_clipboard.toggleSyncPause(); }

void StatusMenu::startCapture()
{
    if (m_capture) m_capture(CaptureMode::image);
}

void StatusMenu::readText()
{
    if (m_capture) m_capture(CaptureMode::text);
}

void StatusMenu::pinClipboard() { m_pins.showClipboard(); }

void StatusMenu::restorePinInteraction()
{
    for (PinWindowLink* pin : m_pins.windows()) {
        if (!pin->clickThrough()) continue;
        pin->setClickThrough(false);
        pin->setIgnoresMouseEvents(false);
        if (pin->alphaValue() < 0.99) pin->setAlphaValue(1.0);
        pin->showMessage(L("已恢复贴图交互"), 1.2);
    }
}

void StatusMenu::closePins()
{
    for (PinWindowLink* pin : m_pins.windows()) pin->close();
}

void StatusMenu::quit() { ApplicationControl::current().terminate(); }
