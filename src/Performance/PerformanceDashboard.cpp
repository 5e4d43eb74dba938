#include "Performance/PerformanceDashboard.h"

#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double ringSide = 48;
constexpr double ringStroke = 4;
// The track: 0.77 of the circle, turned so that its opening sits centred at the bottom.
constexpr double trackTrim = 0.77;
constexpr double trackTurn = 131.4;
constexpr double ringToTitle = 3;
constexpr double symbolWidth = 15;
constexpr double rowSpacing = 7;
constexpr double labelToValue = 10;
constexpr int minimumDashboardWidth = 248;

QFont gaugeNumberFont() { return Theme::monospacedDigits(Theme::systemFont(13, QFont::DemiBold)); }

// The ring's arc from its start at the lower left, clockwise over `trim` of the whole circle.
QPainterPath ringArc(const QRectF& ring, double trim)
{
    QPainterPath path;
    // Qt counts degrees anticlockwise with y upwards: clockwise on the screen is negative.
    path.arcMoveTo(ring, -trackTurn);
    path.arcTo(ring, -trackTurn, -360 * trim);
    return path;
}

// The dashboard's gauges and rows as single elements: a name and a value.
class DashboardElementAccessible final : public QAccessibleWidget {
public:
    DashboardElementAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) { }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        if (auto* gauge = dynamic_cast<PerformanceDashboardGauge*>(widget())) {
            if (kind == QAccessible::Name) return gauge->title();
            if (kind == QAccessible::Value) return gauge->accessibleValue();
        } else if (auto* row = dynamic_cast<PerformanceDashboardRow*>(widget())) {
            if (kind == QAccessible::Name) return row->label();
            if (kind == QAccessible::Value) return row->value();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* dashboardElementAccessible(const QString&, QObject* object)
{
    if (auto* gauge = dynamic_cast<PerformanceDashboardGauge*>(object))
        return new DashboardElementAccessible(gauge, QAccessible::Indicator);
    if (auto* row = dynamic_cast<PerformanceDashboardRow*>(object))
        return new DashboardElementAccessible(row, QAccessible::StaticText);
    return nullptr;
}

void installDashboardAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(dashboardElementAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace

PerformanceDashboardGauge::PerformanceDashboardGauge(PerformanceMetric metric, Theme::Tint tint, QWidget* parent)
    : QWidget(parent), m_metric(metric), m_tint(tint)
{
    installDashboardAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PerformanceDashboardGauge::setReading(std::optional<double> value, const QString& compactText,
                                           const QString& accessibleValue)
{
    m_value = value;
    m_compactText = compactText;
    m_accessibleValue = accessibleValue;
    update();
}

double PerformanceDashboardGauge::valueTrim() const
{
    if (!m_value || !std::isfinite(*m_value) || *m_value <= 0) return 0;
    return std::min(*m_value, 100.0) * trackTrim / 100;
}

QColor PerformanceDashboardGauge::color() const { return Theme::tint(m_tint, palette()); }

QSize PerformanceDashboardGauge::sizeHint() const
{
    const QFontMetricsF title(Theme::caption());
    const double width = std::max(ringSide, title.horizontalAdvance(this->title()));
    return {int(std::ceil(width)), int(std::ceil(ringSide + ringToTitle + title.height()))};
}

QSize PerformanceDashboardGauge::minimumSizeHint() const { return sizeHint(); }

void PerformanceDashboardGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double left = (width() - ringSide) / 2;
    // The stroke stays inside the 48-point square.
    const QRectF ring = QRectF(left, 0, ringSide, ringSide)
                            .adjusted(ringStroke / 2, ringStroke / 2, -ringStroke / 2, -ringStroke / 2);
    QPen pen(color(), ringStroke, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    QColor track = color();
    track.setAlphaF(0.2f);
    pen.setColor(track);
    painter.strokePath(ringArc(ring, trackTrim), pen);
    if (const double trim = valueTrim(); trim > 0) {
        pen.setColor(color());
        painter.strokePath(ringArc(ring, trim), pen);
    }

    painter.setPen(Theme::primaryLabel(palette()));
    painter.setFont(gaugeNumberFont());
    painter.drawText(QRectF(left, 0, ringSide, ringSide), Qt::AlignCenter, m_compactText);

    painter.setPen(Theme::secondaryLabel(palette()));
    painter.setFont(Theme::caption());
    painter.drawText(QRectF(0, ringSide + ringToTitle, width(), height() - ringSide - ringToTitle),
                     Qt::AlignHCenter | Qt::AlignTop, title());
}

PerformanceDashboardRow::PerformanceDashboardRow(const QString& symbol, const QString& label, const QString& value,
                                                 QWidget* parent)
    : QWidget(parent)
{
    installDashboardAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setReading(symbol, label, value);
}

void PerformanceDashboardRow::setReading(const QString& symbol, const QString& label, const QString& value)
{
    if (symbol == m_symbol && label == m_label && value == m_value) return;
    m_symbol = symbol;
    m_label = label;
    m_value = value;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize PerformanceDashboardRow::sizeHint() const
{
    const QFont font = Theme::callout();
    const QFontMetricsF metrics(font);
    const double width = symbolWidth + rowSpacing + metrics.horizontalAdvance(m_label) + rowSpacing + labelToValue + rowSpacing
                         + QFontMetricsF(Theme::monospacedDigits(font)).horizontalAdvance(m_value);
    return {int(std::ceil(width)), int(std::ceil(std::max(symbolWidth, metrics.height())))};
}

QSize PerformanceDashboardRow::minimumSizeHint() const { return sizeHint(); }

void PerformanceDashboardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = Theme::secondaryLabel(palette());
    const QPixmap symbol = Symbol::pixmap(m_symbol, symbolWidth, QFont::Normal, secondary, devicePixelRatioF());
    if (!symbol.isNull()) painter.drawPixmap(QPointF(0, (height() - symbolWidth) / 2), symbol);

    const QFont font = Theme::callout();
    painter.setFont(font);
    painter.setPen(secondary);
    const double labelLeft = symbolWidth + rowSpacing;
    painter.drawText(QRectF(labelLeft, 0, width() - labelLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    painter.setFont(Theme::monospacedDigits(font));
    painter.setPen(Theme::primaryLabel(palette()));
    painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignRight | Qt::AlignVCenter, m_value);
}

PerformanceDashboard::PerformanceDashboard(PerformanceSnapshot snapshot, QWidget* parent)
    : QWidget(parent), m_snapshot(std::move(snapshot))
{
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(9);
    stack->setContentsMargins(15, 8, 15, 7);

    auto* gaugeRow = new QHBoxLayout;
    gaugeRow->setSpacing(10);
    gaugeRow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [metric, tint] :
         {std::pair{PerformanceMetric::cpu, Theme::Tint::blue}, std::pair{PerformanceMetric::gpu, Theme::Tint::indigo},
          std::pair{PerformanceMetric::memory, Theme::Tint::teal}}) {
        auto* gauge = new PerformanceDashboardGauge(metric, tint, this);
        gaugeRow->addWidget(gauge, 1);
        m_gauges.push_back(gauge);
    }
    stack->addLayout(gaugeRow);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    QColor line = Theme::primaryLabel(palette());
    line.setAlphaF(0.15f);
    dividerPalette.setColor(QPalette::WindowText, line);
    divider->setPalette(dividerPalette);
    stack->addWidget(divider);

    m_readings = new QVBoxLayout;
    m_readings->setSpacing(5);
    m_readings->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_readings);

    setMinimumWidth(minimumDashboardWidth);
    refresh();
}

QSize PerformanceDashboard::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setWidth(std::max(hint.width(), minimumDashboardWidth));
    return hint;
}

void PerformanceDashboard::setSnapshot(PerformanceSnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    refresh();
}

int PerformanceDashboard::fanRowCount(const PerformanceSnapshot& snapshot)
{
    if (!snapshot.fanSpeeds || snapshot.fanSpeeds->empty()) return 1;
    return int(snapshot.fanSpeeds->size());
}

QString PerformanceDashboard::missing(PerformanceMetric metric) const
{
    if (metric == PerformanceMetric::cpu && m_snapshot.cpuPending) return L("正在读取…");
    return missingReading();
}

QString PerformanceDashboard::missingReading() const { return m_snapshot.sampledForMenu ? L("暂不可用") : L("正在读取…"); }

std::vector<PerformanceDashboard::RowText> PerformanceDashboard::rowTexts() const
{
    std::vector<RowText> rows;
    rows.push_back(
        {QStringLiteral("memorychip"), L("内存用量"), m_snapshot.memory ? m_snapshot.memory->description() : missingReading()});
    rows.push_back({QStringLiteral("thermometer.medium"), L("芯片温度"),
                    m_snapshot.temperature ? m_snapshot.text(PerformanceMetric::temperature, false) : missingReading()});
    const QString fan = QStringLiteral("fan");
    if (!m_snapshot.fanSpeeds) {
        rows.push_back({fan, L("风扇"), missingReading()});
    } else if (m_snapshot.fanSpeeds->empty()) {
        rows.push_back({fan, L("风扇"), L("无风扇")});
    } else {
        const std::vector<std::optional<int>>& speeds = *m_snapshot.fanSpeeds;
        for (std::size_t i = 0; i < speeds.size(); ++i) {
            const QString label = speeds.size() == 1 ? L("风扇") : L("风扇 %ld", long(i + 1));
            const QString value = speeds[i] ? QString::number(*speeds[i]) + QStringLiteral(" RPM") : L("暂不可用");
            rows.push_back({fan, label, value});
        }
    }
    return rows;
}

void PerformanceDashboard::refresh()
{
    for (PerformanceDashboardGauge* gauge : m_gauges) {
        const PerformanceMetric metric = gauge->metric();
        std::optional<double> value;
        switch (metric.value()) {
        case PerformanceMetric::cpu: value = m_snapshot.cpu; break;
        case PerformanceMetric::gpu: value = m_snapshot.gpu; break;
        case PerformanceMetric::memory:
            if (m_snapshot.memory) value = m_snapshot.memory->share();
            break;
        case PerformanceMetric::temperature: value = m_snapshot.temperature; break;
        }
        gauge->setReading(value, m_snapshot.text(metric, true), value ? m_snapshot.text(metric, false) : missing(metric));
    }

    const std::vector<RowText> texts = rowTexts();
    while (m_rows.size() > texts.size()) {
        delete m_rows.back();
        m_rows.pop_back();
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i < m_rows.size()) {
            m_rows[i]->setReading(texts[i].symbol, texts[i].label, texts[i].value);
            continue;
        }
        auto* row = new PerformanceDashboardRow(texts[i].symbol, texts[i].label, texts[i].value, this);
        m_readings->addWidget(row);
        // A child added to a dashboard on show stays hidden until shown.
        row->show();
        m_rows.push_back(row);
    }
}
