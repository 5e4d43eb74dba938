#pragma once

#include "Performance/PerformanceSnapshot.h"
#include "Shared/Config/PerformanceMetric.h"
#include "Shared/UI/Theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

// One ring gauge of the dashboard: a 48-point ring whose track runs clockwise from lower left to
// lower right (0.77 of the circle, open at the bottom), the value's arc over it in the full
// colour, the compact text in the centre and the title below. To assistive technology it is one
// element named by the title whose value is the long text.
class PerformanceDashboardGauge final : public QWidget {
public:
    PerformanceDashboardGauge(PerformanceMetric metric, Theme::Tint tint, QWidget* parent = nullptr);

    // The percentage (absent: no arc), the centre text and the long text for accessibility.
    void setReading(std::optional<double> value, const QString& compactText, const QString& accessibleValue);

    PerformanceMetric metric() const { return m_metric; }
    QString title() const { return m_metric.title(); }
    QString compactText() const { return m_compactText; }
    QString accessibleValue() const { return m_accessibleValue; }
    // How much of the whole circle the value's arc covers: min(v, 100) × 0.77 ÷ 100; 0 without an arc.
    double valueTrim() const;
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PerformanceMetric m_metric;
    Theme::Tint m_tint;
    std::optional<double> m_value;
    QString m_compactText;
    QString m_accessibleValue;
};

// One text row of the dashboard: a symbol in the secondary colour, the label, at least 10 points of
// space and the value at the trailing end. To assistive technology one element: the label and the
// value.
class PerformanceDashboardRow final : public QWidget {
public:
    PerformanceDashboardRow(const QString& symbol, const QString& label, const QString& value, QWidget* parent = nullptr);

    void setReading(const QString& symbol, const QString& label, const QString& value);
    QString symbol() const { return m_symbol; }
    QString label() const { return m_label; }
    QString value() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_label;
    QString m_value;
};

// The panel at the top of the status menu: three ring gauges (processor, graphics, memory), a
// divider, and rows for memory in use, chip temperature and each fan. It shows one snapshot;
// a value that could not be had reads "正在读取…" until the menu's first full sample and
// "暂不可用" after it. Main thread.
class PerformanceDashboard final : public QWidget {
public:
    explicit PerformanceDashboard(PerformanceSnapshot snapshot, QWidget* parent = nullptr);

    const PerformanceSnapshot& snapshot() const { return m_snapshot; }
    // Shows another snapshot; the fan rows follow its fans. The size is left to the caller.
    void setSnapshot(PerformanceSnapshot snapshot);

    // 1 when the snapshot has no fan list or an empty one, else one per fan.
    static int fanRowCount(const PerformanceSnapshot& snapshot);
    // The text of an absent metric: "正在读取…" while the processor's first reading is pending,
    // else `missingReading()`.
    QString missing(PerformanceMetric metric) const;
    // "暂不可用" in a snapshot sampled for the menu, else "正在读取…".
    QString missingReading() const;

    // At least 248 points wide, exactly as tall as its content.
    QSize sizeHint() const override;

    std::vector<PerformanceDashboardGauge*> gauges() const { return m_gauges; }
    std::vector<PerformanceDashboardRow*> rows() const { return m_rows; }

private:
    struct RowText {
        QString symbol;
        QString label;
        QString value;
    };
    std::vector<RowText> rowTexts() const;
    void refresh();

    PerformanceSnapshot m_snapshot;
    std::vector<PerformanceDashboardGauge*> m_gauges;
    std::vector<PerformanceDashboardRow*> m_rows;
    QVBoxLayout* m_readings = nullptr;
};
