#include "Capture/CaptureLoupe.h"

#include "Platform/DesktopKeys.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColorSpace>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int loupeWindow = 15;

long loupeRound(double v) { return std::lround(v); }  // halves away from zero

// The fixed-width face of the readouts: "Menlo-Regular" where it exists, else DejaVu Sans Mono,
// else the system font with tabular digits.
QFont loupeMonoFont(double size)
{
    QFont font = Theme::systemFont(size);
    const QStringList families = QFontDatabase::families();
    for (const QString& family : {QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono")}) {
        if (families.contains(family)) {
            font.setFamilies({family});
            return font;
        }
    }
    return Theme::monospacedDigits(font);
}

QColor loupeSeparator(const QPalette& palette)
{
    QColor c = Theme::primaryLabel(palette);
    c.setAlphaF(0.12);
    return c;
}

// One element of the static-text role: "屏幕取色" with the colour text as its value; its labels
// are not elements of their own.
class CaptureLoupeAccessible : public QAccessibleWidget {
public:
    explicit CaptureLoupeAccessible(CaptureLoupe* loupe) : QAccessibleWidget(loupe, QAccessible::StaticText) { }
    QString text(QAccessible::Text t) const override
    {
        auto* loupe = static_cast<CaptureLoupe*>(widget());
        if (t == QAccessible::Name) return L("屏幕取色");
        if (t == QAccessible::Value) return loupe->valueLabel->text();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* captureLoupeAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("CaptureLoupe"))
        if (auto* loupe = qobject_cast<CaptureLoupe*>(object)) return new CaptureLoupeAccessible(loupe);
    return nullptr;
}

}  // namespace

QString rawValue(CaptureColorFormat format)
{
    switch (format) {
    case CaptureColorFormat::hex: return QStringLiteral("hex");
    case CaptureColorFormat::rgb: return QStringLiteral("rgb");
    case CaptureColorFormat::hsl: return QStringLiteral("hsl");
    }
    return {};
}

std::optional<CaptureColorFormat> captureColorFormat(const QString& raw)
{
    for (const auto f : {CaptureColorFormat::hex, CaptureColorFormat::rgb, CaptureColorFormat::hsl})
        if (raw == rawValue(f)) return f;
    return std::nullopt;
}

// --- Sampling ------------------------------------------------------------------------------------

QImage CaptureLoupeSample::makeScratch()
{
    QImage scratch(loupeWindow, loupeWindow, QImage::Format_RGBX8888);
    scratch.setColorSpace(QColorSpace::SRgb);
    return scratch;
}

std::optional<CaptureLoupeSample> CaptureLoupeSample::make(const QImage& image, Point pixel, QImage* scratch)
{
    // 1. The window around the truncated pixel, cut to the image.
    const int x = int(pixel.x), y = int(pixel.y);
    const QRect window(x - 7, y - 7, loupeWindow, loupeWindow);
    const QRect inside = window.intersected(image.rect());
    // 2. Cropping.
    if (inside.isEmpty()) return std::nullopt;
    QImage cropped = image.copy(inside);
    if (cropped.isNull()) return std::nullopt;
    if (cropped.colorSpace().isValid() && cropped.colorSpace() != QColorSpace(QColorSpace::SRgb))
        cropped.convertToColorSpace(QColorSpace::SRgb);
    // 3. The scratch image.
    QImage own;
    if (!scratch) {
        own = makeScratch();
        scratch = &own;
    }
    if (scratch->isNull() || scratch->format() != QImage::Format_RGBX8888 || scratch->size() != QSize(15, 15))
        return std::nullopt;
    // 4–5. Black around an edge pixel, then the photo without interpolation, keeping the
    // window's orientation so that the requested pixel lands on the centre.
    if (inside != window) scratch->fill(Qt::black);
    {
        QPainter p(scratch);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QPoint(inside.x() - window.x(), inside.y() - window.y()), cropped);
    }
    // 6–7. The picture and the centre bytes (red, green, blue, skipped).
    CaptureLoupeSample sample;
    sample.image = scratch->copy();
    if (sample.image.isNull()) return std::nullopt;
    const uchar* centre = scratch->constBits() + 7 * scratch->bytesPerLine() + 28;
    sample.pixel = pixel;
    sample.rgb = {centre[0], centre[1], centre[2]};
    sample.color = QColor(centre[0], centre[1], centre[2]);
    sample.hex = QString::asprintf("#%02X%02X%02X", centre[0], centre[1], centre[2]);
    return sample;
}

QString CaptureLoupeSample::text(CaptureColorFormat format) const
{
    switch (format) {
    case CaptureColorFormat::hex: return hex;
    case CaptureColorFormat::rgb: return QStringLiteral("rgb(%1, %2, %3)").arg(rgb.red).arg(rgb.green).arg(rgb.blue);
    case CaptureColorFormat::hsl: break;
    }
    const double r = rgb.red / 255.0, g = rgb.green / 255.0, b = rgb.blue / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    const long lightness = loupeRound(100 * l);
    const double d = mx - mn;
    if (!(d > 0)) return QStringLiteral("hsl(0, 0%, %1%)").arg(lightness);
    const double h = r == mx ? (g - b) / d : g == mx ? (b - r) / d + 2 : (r - g) / d + 4;
    const long hue = ((loupeRound(h * 60) + 360) % 360 + 360) % 360;
    const long saturation = loupeRound(d / (1 - std::abs(2 * l - 1)) * 100);
    return QStringLiteral("hsl(%1, %2%, %3%)").arg(hue).arg(saturation).arg(lightness);
}

// --- The view ------------------------------------------------------------------------------------

CaptureLoupe::CaptureLoupe(QWidget* parent) : QWidget(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(captureLoupeAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto makeLabel = [this](const QFont& font, bool secondary) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, secondary ? Theme::secondaryLabel(palette()) : Theme::primaryLabel(palette()));
        label->setPalette(pal);
        return label;
    };
    coordsLabel = makeLabel(loupeMonoFont(10.5), true);
    coordsLabel->setAlignment(Qt::AlignCenter);
    valueLabel = makeLabel(loupeMonoFont(11), false);
    valueLabel->setAlignment(Qt::AlignCenter);
    formatShortcutLabel = makeLabel(Theme::systemFont(11, QFont::Medium), true);
    formatShortcutLabel->setText(DesktopKeys::current().text(L("⇧ 格式")));
    shortcutLabel = makeLabel(Theme::systemFont(11, QFont::Medium), true);
    shortcutLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_scratch = CaptureLoupeSample::makeScratch();
    updateShortcut();
    hide();
}

QRect CaptureLoupe::widgetRect(const Rect& r, double height)
{
    return QRectF(r.minX(), height - r.maxY(), r.width(), r.height()).toAlignedRect();
}

double CaptureLoupe::deviceScale() const
{
    const QWidget* top = window();
    return top && top->windowHandle() ? top->windowHandle()->devicePixelRatio() : 1;
}

void CaptureLoupe::updateSample(const QImage& image, Point pixel)
{
    // The canvas may swap its photo (a past capture) under a resting pointer: a sample of another
    // picture is taken again.
    if (m_sample && m_sample->pixel == pixel && m_sampledImage == image.cacheKey()) return;
    m_sampledImage = image.cacheKey();
    setSample(CaptureLoupeSample::make(image, pixel, m_scratch.isNull() ? nullptr : &m_scratch));
}

void CaptureLoupe::setSample(std::optional<CaptureLoupeSample> sample)
{
    const std::optional<CaptureLoupeSample> previous = std::move(m_sample);
    m_sample = std::move(sample);
    if (m_copied) {
        m_copied = false;
        updateShortcut();
    }
    m_magnified = QImage();
    QWidget::update(widgetRect(m_grid, height()).adjusted(-2, -2, 2, 2));
    if (!previous || !m_sample || previous->pixel != m_sample->pixel)
        coordsLabel->setText(m_sample ? QStringLiteral("%1, %2").arg(int(m_sample->pixel.x)).arg(int(m_sample->pixel.y))
                                      : QString());
    if (!previous || !m_sample || previous->hex != m_sample->hex) {
        QWidget::update(widgetRect(Rect(8, 8, 12, 12), height()).adjusted(-1, -1, 1, 1));
        updateValue();
    }
}

void CaptureLoupe::setColorFormat(CaptureColorFormat format)
{
    if (format == m_colorFormat) return;
    m_colorFormat = format;
    if (m_copied) {
        m_copied = false;
        updateShortcut();
    }
    updateValue();
}

void CaptureLoupe::setCanCopy(bool canCopy)
{
    if (canCopy == m_canCopy) return;
    m_canCopy = canCopy;
    updateShortcut();
}

void CaptureLoupe::setCopied(bool copied)
{
    if (copied == m_copied) return;
    m_copied = copied;
    updateShortcut();
}

void CaptureLoupe::updateValue()
{
    const QString text = m_sample ? m_sample->text(m_colorFormat) : QString();
    valueLabel->setText(text);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, text);
        QAccessible::updateAccessibility(&event);
    }
}

void CaptureLoupe::updateShortcut()
{
    formatShortcutLabel->setVisible(m_canCopy);
    shortcutLabel->setVisible(m_canCopy);
    shortcutLabel->setText(m_copied ? L("已复制") : L("C 复制"));
    m_shortcutLayoutDirty = true;
    layout();
}

void CaptureLoupe::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layout();
}

void CaptureLoupe::setLabelFrame(QLabel* label, const Rect& frame)
{
    const QRect r = widgetRect(frame, height());
    if (label->geometry() != r) label->setGeometry(r);
}

void CaptureLoupe::layout()
{
    const Size size{double(width()), double(height())};
    if (size == m_lastLayoutSize && !m_shortcutLayoutDirty) return;
    const bool resized = size != m_lastLayoutSize;
    m_lastLayoutSize = size;
    m_shortcutLayoutDirty = false;
    const double w = size.width, h = size.height;
    if (resized) {
        const double s = std::max(h - 68, 0.0);
        m_grid = Rect(std::floor((w - s) / 2), 60, s, s);
        m_cell = Rect(m_grid.minX() + s * 7 / 15, m_grid.minY() + s * 7 / 15, s / 15, s / 15);
        m_magnified = QImage();
        const QFont valueFont = loupeMonoFont(w > 151 ? 12 : 11);
        if (valueFont != valueLabel->font()) {
            valueLabel->setFont(valueFont);
            m_cachedValueHeight.reset();
        }
        if (!m_cachedValueHeight) m_cachedValueHeight = std::ceil(QFontMetricsF(valueLabel->font()).height());
        if (!m_cachedCoordsHeight) m_cachedCoordsHeight = std::ceil(QFontMetricsF(coordsLabel->font()).height());
        const double hv = *m_cachedValueHeight, hc = *m_cachedCoordsHeight, inner = std::max(w - 16, 0.0);
        setLabelFrame(valueLabel, Rect(8, std::floor(32 - hv / 2), inner, hv));
        setLabelFrame(coordsLabel, Rect(8, std::floor(48 - hc / 2), inner, hc));
        QWidget::update();
    }
    if (!m_cachedFormatWidth) {
        const QFontMetricsF m(formatShortcutLabel->font());
        m_cachedFormatWidth = std::ceil(m.horizontalAdvance(formatShortcutLabel->text()));
        m_cachedFormatHeight = std::ceil(m.height());
    }
    setLabelFrame(formatShortcutLabel,
                  Rect(26, std::floor(14 - *m_cachedFormatHeight / 2), *m_cachedFormatWidth, *m_cachedFormatHeight));
    const QFontMetricsF m(shortcutLabel->font());
    const double cw = std::ceil(m.horizontalAdvance(shortcutLabel->text())), ch = std::ceil(m.height());
    setLabelFrame(shortcutLabel, Rect(w - 8 - cw, std::floor(14 - ch / 2), cw, ch));
}

void CaptureLoupe::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        for (QLabel* label : {coordsLabel, formatShortcutLabel, shortcutLabel, valueLabel}) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText,
                         label == valueLabel ? Theme::primaryLabel(palette()) : Theme::secondaryLabel(palette()));
            label->setPalette(pal);
        }
        QWidget::update();
    }
}

std::optional<Point> CaptureLoupe::origin(Point p, Size size, double g, const Rect& a, const std::vector<Rect>& avoiding,
                                          double k)
{
    const double w = size.width, h = size.height;
    if (a.width() < w || a.height() < h) return std::nullopt;
    const auto down = [k](double v) { return std::floor(v * k) / k; };
    const auto up = [k](double v) { return std::ceil(v * k) / k; };
    const double right = up(p.x + g), left = down(p.x - g - w);
    const double below = down(p.y - g - h), above = up(p.y + g);
    const auto clamp = [&](double x, double y) {
        return Point{std::min(std::max(x, a.minX()), a.maxX() - w), std::min(std::max(y, a.minY()), a.maxY() - h)};
    };
    const auto acceptable = [&](Point o) {
        const Rect r(o.x, o.y, w, h);
        if (r.insetBy(-(g - 1), -(g - 1)).contains(p)) return false;
        return std::none_of(avoiding.begin(), avoiding.end(), [&](const Rect& o2) { return o2.intersects(r); });
    };
    for (auto [x, y] : {std::pair{right, below}, {left, below}, {right, above}, {left, above}}) {
        const Point o = clamp(x, y);
        if (acceptable(o)) return o;
    }
    std::vector<double> xs{right, left}, ys{below, above};
    for (const Rect& r : avoiding) {
        xs.push_back(down(r.minX() - w - 1));
        xs.push_back(up(r.maxX() + 1));
        ys.push_back(down(r.minY() - h - 1));
        ys.push_back(up(r.maxY() + 1));
    }
    std::optional<Point> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (double y : ys)
        for (double x : xs) {
            const Point o = clamp(x, y);
            if (!acceptable(o)) continue;
            const double d = std::hypot(o.x + w / 2 - p.x, o.y + h / 2 - p.y);
            if (d < bestDistance) {
                bestDistance = d;
                best = o;
            }
        }
    return best;
}

void CaptureLoupe::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double hairline = 1 / deviceScale();
    const QColor separator = loupeSeparator(palette());
    // The card.
    p.setPen(QPen(separator, hairline));
    p.setBrush(palette().color(QPalette::Window));
    const double inset = hairline / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
    // The grid: the 15 × 15 sample magnified without smoothing, inside rounded corners.
    const QRectF grid = widgetRect(m_grid, height());
    if (m_sample && !grid.isEmpty()) {
        const double dpr = deviceScale();
        const QSize pixels(int(std::lround(grid.width() * dpr)), int(std::lround(grid.height() * dpr)));
        if (m_magnified.isNull() || m_magnified.size() != pixels) {
            m_magnified = m_sample->image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            m_magnified.setDevicePixelRatio(dpr);
        }
        p.save();
        QPainterPath corners;
        corners.addRoundedRect(grid, 4, 4);
        p.setClipPath(corners);
        p.drawImage(grid.topLeft(), m_magnified);
        const QRectF cell = widgetRect(m_cell, height());
        QColor guide = Theme::tint(Theme::Tint::accent, palette());
        guide.setAlphaF(0.24);
        p.setPen(Qt::NoPen);
        p.setBrush(guide);
        p.drawRect(QRectF(grid.left(), cell.top(), grid.width(), cell.height()));
        p.drawRect(QRectF(cell.left(), grid.top(), cell.width(), grid.height()));
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(cell);
        p.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(cell);
        p.restore();
    }
    // The swatch.
    if (m_sample) {
        const QRectF swatch = QRectF(widgetRect(Rect(8, 8, 12, 12), height())).adjusted(inset, inset, -inset, -inset);
        p.setPen(QPen(separator, hairline));
        p.setBrush(m_sample->color);
        p.drawRoundedRect(swatch, 3, 3);
    }
}
