#pragma once

#include "Base/Published.h"
#include "Performance/PerformanceSnapshot.h"
#include "Settings/SearchableForm.h"
#include "Shared/Config/PerformanceConfig.h"
#include "Shared/Config/PerformanceMetric.h"
#include "Shared/UI/SettingsBinding.h"

#include <QLabel>
#include <QPointer>

#include <array>
#include <optional>

class ConfigStore;
class PerformanceMonitor;
class QCheckBox;
class QPushButton;
class SettingsPageHeader;

// A reading that follows every snapshot the monitor publishes, while it exists.
class LiveMetricReadout : public QLabel {
    Q_OBJECT
public:
    LiveMetricReadout(PerformanceMonitor& monitor, PerformanceMetric metric, QWidget* parent = nullptr);

private:
    Subscription m_subscription;
};

// The graphics row's detail, following the monitor: whether the busiest of several processors is
// shown.
class LiveGPUDetail : public QLabel {
    Q_OBJECT
public:
    explicit LiveGPUDetail(PerformanceMonitor& monitor, QWidget* parent = nullptr);
    static QString text(const PerformanceSnapshot& snapshot);

private:
    Subscription m_subscription;
};

// The memory row's detail, following the monitor: the amount in use of the installed memory.
class LiveMemoryDetail : public QLabel {
    Q_OBJECT
public:
    explicit LiveMemoryDetail(PerformanceMonitor& monitor, QWidget* parent = nullptr);
    static QString text(const PerformanceSnapshot& snapshot);

private:
    Subscription m_subscription;
};

// One metric of the read-out: its switch, labelled with the title over a detail line and the
// current reading at the trailing end (at least 56 points, digits of equal width).
class PerformanceMetricRow : public SettingsFormRow {
    Q_OBJECT
public:
    static constexpr int readingWidth = 56;

    PerformanceMetricRow(PerformanceMetric metric, SettingsBinding<bool> isOn, QWidget* parent = nullptr);
    void refresh() override;

    PerformanceMetric metric() const { return m_metric; }
    QCheckBox* toggle() const { return m_toggle; }
    QLabel* titleLabel() const { return m_title; }
    // The detail and the reading on show (a live label while one follows the monitor).
    QLabel* detailLabel() const;
    QLabel* readingLabel() const;
    bool readingIsLive() const { return m_liveReading != nullptr; }
    bool detailIsLive() const { return m_liveDetail != nullptr; }

    // Puts a reading that follows the monitor in place (none: the fixed text), and the same for
    // the detail line.
    void setReading(PerformanceMonitor* live, const QString& fixed);
    void setDetail(QLabel* live, const QString& fixed);

private:
    PerformanceMetric m_metric;
    SettingsBinding<bool> m_isOn;
    QCheckBox* m_toggle;
    QLabel* m_title;
    QWidget* m_detailBox;
    QLabel* m_detail;
    QPointer<QLabel> m_liveDetail;
    QWidget* m_readingBox;
    QLabel* m_reading;
    QPointer<LiveMetricReadout> m_liveReading;
};

// The performance page: the read-out's switch in the header, its style, combining and refresh
// interval, the metrics it shows with their current readings, and the activity monitor. Readings
// follow the monitor only while the settings window can be seen.
class PerformanceSettings : public SearchableForm {
    Q_OBJECT
public:
    static inline const QString activityMonitorPath = QStringLiteral("/System/Applications/Utilities/Activity Monitor.app");

    PerformanceSettings(ConfigStore& configStore, PerformanceMonitor& monitor, const Published<bool>& windowVisible,
                        QWidget* parent = nullptr);
    void refresh() override;

    // The menu-bar section's footer for a configuration; none when there is nothing to say.
    static std::optional<QString> styleHint(const PerformanceConfig& config);

    SettingsPageHeader* header() const { return m_header; }
    QCheckBox* enabledSwitch() const { return m_enabled; }
    SettingsFormSection* menuBarSection() const { return m_menuBar; }
    SettingsFormSection* metricsSection() const { return m_metrics; }
    SettingsFormSection* toolsSection() const { return m_tools; }
    SettingsPickerRow* styleRow() const { return m_style; }
    SettingsSwitchRow* combineRow() const { return m_combine; }
    SettingsPickerRow* intervalRow() const { return m_interval; }
    PerformanceMetricRow* metricRow(PerformanceMetric metric) const { return m_rows[size_t(metric.value())]; }
    QPushButton* activityMonitorButton() const { return m_activityMonitor; }

private:
    PerformanceMetricRow* metric(PerformanceMetric metric, SettingsBinding<bool> isOn, const QString& detail);

    ConfigStore& m_store;
    PerformanceMonitor& m_monitor;
    const Published<bool>& m_windowVisible;
    SettingsBinding<PerformanceConfig> m_config;
    SettingsPageHeader* m_header;
    QCheckBox* m_enabled;
    SettingsFormSection* m_menuBar;
    SettingsFormSection* m_metrics;
    SettingsFormSection* m_tools;
    SettingsPickerRow* m_style;
    SettingsSwitchRow* m_combine;
    SettingsPickerRow* m_interval;
    std::array<PerformanceMetricRow*, 4> m_rows{};
    QPushButton* m_activityMonitor;
};
