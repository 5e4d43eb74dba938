#include "Settings/PerformanceSettings.h"

#include "Performance/MemoryUsage.h"
#include "Performance/PerformanceMonitor.h"
#include "Platform/Workspace.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Config/PerformanceMenuBarStyle.h"
#include "Shared/Config/PerformanceRefreshInterval.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

using namespace SettingsPageKit;

namespace {

// A reading's look: secondary colour, digits of equal width, right-aligned.
void styleReading(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::monospacedDigits(label->font()));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSecondary(label);
}

// A detail line's look: callout size, secondary colour.
void styleDetail(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::callout());
    setSecondary(label);
}

// Shows `shown` in the single-child box, removing (and deleting) the live child it replaces.
void putInBox(QWidget* box, QWidget* shown, QWidget* fixed)
{
    auto* layout = box->layout();
    for (int i = layout->count() - 1; i >= 0; --i) {
        QWidget* child = layout->itemAt(i)->widget();
        if (child && child != shown && child != fixed) {
            layout->removeWidget(child);
            child->hide();
            child->deleteLater();
        }
    }
    if (shown != fixed && layout->indexOf(shown) < 0) layout->addWidget(shown);
    fixed->setVisible(shown == fixed);
    shown->setVisible(true);
}

}  // namespace

LiveMetricReadout::LiveMetricReadout(PerformanceMonitor& monitor, PerformanceMetric metric, QWidget* parent) : QLabel(parent)
{
    styleReading(this);
    m_subscription = monitor.snapshot.subscribe(
        [this, metric](const PerformanceSnapshot& snapshot) { setText(snapshot.text(metric, false)); });
}

LiveGPUDetail::LiveGPUDetail(PerformanceMonitor& monitor, QWidget* parent) : QLabel(parent)
{
    styleDetail(this);
    m_subscription = monitor.snapshot.subscribe([this](const PerformanceSnapshot& snapshot) { setText(text(snapshot)); });
}

QString LiveGPUDetail::text(const PerformanceSnapshot& snapshot)
{
    return snapshot.gpuCount > 1 ? L("显示占用最高的一块 GPU") : L("图形处理器占用");
}

LiveMemoryDetail::LiveMemoryDetail(PerformanceMonitor& monitor, QWidget* parent) : QLabel(parent)
{
    styleDetail(this);
    m_subscription = monitor.snapshot.subscribe([this](const PerformanceSnapshot& snapshot) { setText(text(snapshot)); });
}

QString LiveMemoryDetail::text(const PerformanceSnapshot& snapshot)
{
    if (!snapshot.memory) return DesktopWords::memoryCategories();
    const MemoryUsage& memory = *snapshot.memory;
    if (!memory.categories) return memory.description();
    // The kernel's own categories: in use, the page cache, buffers and swap in use (the share of
    // the whole stands beside it).
    const MemoryUsage::Categories& c = *memory.categories;
    return L("已用 %@，缓存 %@，缓冲区 %@，交换区 %@", MemoryUsage::amount(memory.used), MemoryUsage::amount(c.cached),
             MemoryUsage::amount(c.buffers), c.swapTotal > 0 ? MemoryUsage::amount(c.swapUsed) : L("无"));
}

PerformanceMetricRow::PerformanceMetricRow(PerformanceMetric metric, SettingsBinding<bool> isOn, QWidget* parent)
    : SettingsFormRow(parent), m_metric(metric), m_isOn(std::move(isOn)), m_toggle(new QCheckBox(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_title = plainLabel(metric.title(), this);
    column->addWidget(m_title);
    m_detailBox = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(m_detailBox);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detail = new QLabel(m_detailBox);
    styleDetail(m_detail);
    detailLayout->addWidget(m_detail);
    column->addWidget(m_detailBox);
    row->addLayout(column, 1);

    m_readingBox = new QWidget(this);
    m_readingBox->setMinimumWidth(readingWidth);
    auto* readingLayout = new QHBoxLayout(m_readingBox);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    m_reading = new QLabel(m_readingBox);
    styleReading(m_reading);
    readingLayout->addWidget(m_reading);
    row->addWidget(m_readingBox, 0, Qt::AlignVCenter);

    m_toggle->setAccessibleName(metric.title());
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_isOn.get() != on) m_isOn.set(on);
    });
    refresh();
}

QLabel* PerformanceMetricRow::detailLabel() const { return m_liveDetail ? m_liveDetail.data() : m_detail; }

QLabel* PerformanceMetricRow::readingLabel() const
{
    return m_liveReading ? static_cast<QLabel*>(m_liveReading.data()) : m_reading;
}

void PerformanceMetricRow::refresh()
{
    const bool on = m_isOn.get();
    if (m_toggle->isChecked() != on) {
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(on);
    }
}

void PerformanceMetricRow::setReading(PerformanceMonitor* live, const QString& fixed)
{
    if (live) {
        if (!m_liveReading) m_liveReading = new LiveMetricReadout(*live, m_metric, m_readingBox);
        putInBox(m_readingBox, m_liveReading, m_reading);
        return;
    }
    m_reading->setText(fixed);
    putInBox(m_readingBox, m_reading, m_reading);
    m_liveReading = nullptr;
}

void PerformanceMetricRow::setDetail(QLabel* live, const QString& fixed)
{
    if (live) {
        if (m_liveDetail != live) {
            live->setParent(m_detailBox);
            m_liveDetail = live;
        }
        putInBox(m_detailBox, live, m_detail);
        return;
    }
    m_detail->setText(fixed);
    putInBox(m_detailBox, m_detail, m_detail);
    m_liveDetail = nullptr;
}

PerformanceSettings::PerformanceSettings(ConfigStore& configStore, PerformanceMonitor& monitor,
                                         const Published<bool>& windowVisible, QWidget* parent)
    : SearchableForm(parent), m_store(configStore), m_monitor(monitor), m_windowVisible(windowVisible),
      m_config(configSection(configStore, &AppConfig::performance))
{
    setObjectName(QStringLiteral("PerformanceSettings"));
    m_enabled = headerSwitch(L("启用性能监控"), this);
    m_header = new SettingsPageHeader(SettingsTab::performance, DesktopWords::desktopText(L("在菜单栏查看占用和温度")),
                                      m_enabled);
    settingsAnchor(m_header, SettingsItem::ID::performanceEnabled);
    addHeader(m_header);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_config.field(&PerformanceConfig::enabled).set(on); });

    m_menuBar = addSection();
    {
        QStringList styles;
        for (PerformanceMenuBarStyle::Case style : PerformanceMenuBarStyle::allCases)
            styles << PerformanceMenuBarStyle(style).title();
        const auto styleField = m_config.field(&PerformanceConfig::menuBarStyle);
        m_style = m_menuBar->add(new SettingsPickerRow(
            DesktopWords::desktopText(L("菜单栏样式")), styles,
            {[styleField] { return int(styleField.get().value()); },
             [styleField](const int& index) { styleField.set(PerformanceMenuBarStyle(PerformanceMenuBarStyle::Case(index))); }}));
        settingsAnchor(m_style, SettingsItem::ID::performanceMenuBarStyle);
        m_combine = m_menuBar->add(
            new SettingsSwitchRow(L("合并 CPU 和 GPU"), QString(), m_config.field(&PerformanceConfig::combineProcessors)));
        settingsAnchor(m_combine, SettingsItem::ID::combinePerformanceProcessors);
        QStringList intervals;
        for (PerformanceRefreshInterval::Case interval : PerformanceRefreshInterval::allCases)
            intervals << PerformanceRefreshInterval(interval).title();
        const auto intervalField = m_config.field(&PerformanceConfig::refreshInterval);
        m_interval = m_menuBar->add(
            new SettingsPickerRow(L("刷新间隔"), intervals,
                                  {[intervalField] { return int(intervalField.get().value()); },
                                   [intervalField](const int& index) {
                                       intervalField.set(PerformanceRefreshInterval(PerformanceRefreshInterval::Case(index)));
                                   }}));
        settingsAnchor(m_interval, SettingsItem::ID::performanceRefreshInterval);
    }

    m_metrics = addSection(DesktopWords::desktopText(L("菜单栏显示")), DesktopWords::performanceSamplingNote());
    settingsAnchor(metric(PerformanceMetric::cpu, m_config.field(&PerformanceConfig::cpu), L("处理器总占用")),
                   SettingsItem::ID::cpuUsage);
    settingsAnchor(metric(PerformanceMetric::gpu, m_config.field(&PerformanceConfig::gpu), QString()),
                   SettingsItem::ID::gpuUsage);
    settingsAnchor(metric(PerformanceMetric::memory, m_config.field(&PerformanceConfig::memory), QString()),
                   SettingsItem::ID::memoryUsage);
    settingsAnchor(
        metric(PerformanceMetric::temperature, m_config.field(&PerformanceConfig::temperature), L("CPU / GPU 的最高传感器读数")),
        SettingsItem::ID::chipTemperature);

    // The system monitor where the desktop has one; without it the button is not offered.
    const std::optional<QString> systemMonitor = DesktopWords::systemMonitor();
    m_tools = addSection(QString(), systemMonitor ? DesktopWords::spaced(
                                        L("想看哪个程序占用最多，可以打开%@。内存占用不包含可回收的文件缓存。", *systemMonitor))
                                                  : L("内存占用不包含可回收的文件缓存。"));
    {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 4, 0, 4);
        m_activityMonitor = new QPushButton(systemMonitor ? DesktopWords::spaced(L("打开%@", *systemMonitor)) : QString(), line);
        nativeButtonHover(m_activityMonitor);
        layout->addWidget(m_activityMonitor);
        layout->addStretch(1);
        m_tools->add(line);
        // Without one the section is its footer alone.
        if (!systemMonitor) m_tools->rowsBox()->hide();
        connect(m_activityMonitor, &QPushButton::clicked, this,
                [] { Workspace::current().open(QUrl::fromLocalFile(activityMonitorPath)); });
    }
    refresh();
}

PerformanceMetricRow* PerformanceSettings::metric(PerformanceMetric metric, SettingsBinding<bool> isOn, const QString& detail)
{
    auto* row = m_metrics->add(new PerformanceMetricRow(metric, std::move(isOn)));
    row->setDetail(nullptr, detail);
    m_rows[size_t(metric.value())] = row;
    return row;
}

std::optional<QString> PerformanceSettings::styleHint(const PerformanceConfig& config)
{
    const bool combined = config.menuBarStyle != PerformanceMenuBarStyle::text && config.cpu && config.gpu
                          && config.combineProcessors;
    switch (config.menuBarStyle.value()) {
    case PerformanceMenuBarStyle::text: return L("图表样式可将 CPU 和 GPU 放在同一组。");
    case PerformanceMenuBarStyle::icons:
        return DesktopWords::desktopText(combined ? L("芯片内左侧为 CPU，右侧为 GPU。悬停菜单栏可查看读数。")
                                                  : L("悬停菜单栏可查看读数。"));
    case PerformanceMenuBarStyle::trend:
        if (combined) return L("实线为 CPU，虚线为 GPU。");
        return std::nullopt;
    }
    return std::nullopt;
}

void PerformanceSettings::refresh()
{
    const PerformanceConfig config = m_store.config().performance;
    if (m_enabled->isChecked() != config.enabled) {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(config.enabled);
    }
    m_menuBar->setEnabled(config.enabled);
    m_metrics->setEnabled(config.enabled);
    m_combine->setEnabled(config.menuBarStyle != PerformanceMenuBarStyle::text && config.cpu && config.gpu);
    m_menuBar->setFooter(styleHint(config).value_or(QString()));

    const bool visible = m_windowVisible.value();
    const PerformanceSnapshot& now = m_monitor.snapshot.value();
    const std::array<bool, 4> flags{config.cpu, config.gpu, config.memory, config.temperature};
    for (PerformanceMetric::Case metric : PerformanceMetric::allCases) {
        PerformanceMetricRow* row = m_rows[size_t(metric)];
        const bool shown = config.enabled && flags[size_t(metric)];
        if (shown && visible)
            row->setReading(&m_monitor, QString());
        else
            row->setReading(nullptr, shown ? now.text(metric, false) : QStringLiteral("—"));
    }

    PerformanceMetricRow* gpu = m_rows[PerformanceMetric::gpu];
    if (config.enabled && config.gpu && visible)
        gpu->setDetail(gpu->detailIsLive() ? gpu->detailLabel() : new LiveGPUDetail(m_monitor), QString());
    else
        gpu->setDetail(nullptr, LiveGPUDetail::text(now));

    PerformanceMetricRow* memory = m_rows[PerformanceMetric::memory];
    if (config.enabled && config.memory && visible)
        memory->setDetail(memory->detailIsLive() ? memory->detailLabel() : new LiveMemoryDetail(m_monitor), QString());
    else if (config.enabled && config.memory)
        memory->setDetail(nullptr, LiveMemoryDetail::text(now));
    else
        memory->setDetail(nullptr, DesktopWords::memoryCategories());
    SearchableForm::refresh();
}
