#include "Capture/CaptureLoupe.h"

#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int loupeWindow = 15;

long roundHalfAway(double v) { return std::lround(v); }

} // namespace

QString CaptureLoupeSample::text(CaptureColorFormat format) const
{
    switch (format) {
    case CaptureColorFormat::hex: return hex;
    case CaptureColorFormat::rgb: return QStringLiteral("rgb(%1, %2, %3)").arg(red).arg(green).arg(blue);
    case CaptureColorFormat::hsl: break;
    }
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    const long lightness = roundHalfAway(100 * l);
    const double d = mx - mn;
    if (d <= 0) return QStringLiteral("hsl(0, 0%, %1%)").arg(lightness);
    double h = r == mx ? (g - b) / d : g == mx ? (b - r) / d + 2 : (r - g) / d + 4;
    const long hue = ((roundHalfAway(h * 60) + 360) % 360 + 360) % 360;
    const long saturation = roundHalfAway(d / (1 - std::abs(2 * l - 1)) * 100);
    return QStringLiteral("hsl(%1, %2%, %3%)").arg(hue).arg(saturation).arg(lightness);
}

CaptureLoupe::CaptureLoupe(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    valueLabel = new QLabel(this);
    valueLabel->setTextFormat(Qt::PlainText);
    valueLabel->setAlignment(Qt::AlignCenter);
    valueLabel->setFont(Theme::monospacedDigits(Theme::systemFont(12, QFont::Medium)));
    valueLabel->hide();  // holds the text; the loupe paints it
    updateShortcut();
    hide();
}

void CaptureLoupe::updateSample(const QImage& image, Point pixel)
{
    if (sample && sample->pixel == pixel && m_sampledImage == image.cacheKey()) return;
    const int px = int(std::floor(pixel.x)), py = int(std::floor(pixel.y));
    if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) {
        sample.reset();
        updateValue();
        return;
    }
    QImage window(loupeWindow, loupeWindow, QImage::Format_RGB32);
    window.fill(Qt::black);
    {
        QPainter p(&window);
        p.drawImage(QPoint(0, 0), image, QRect(px - 7, py - 7, loupeWindow, loupeWindow));
    }
    const QRgb c = window.pixel(7, 7);
    CaptureLoupeSample s;
    s.pixel = pixel;
    s.image = window;
    s.red = qRed(c);
    s.green = qGreen(c);
    s.blue = qBlue(c);
    s.hex = QString::asprintf("#%02X%02X%02X", s.red, s.green, s.blue);
    if (copied) {
        copied = false;
        updateShortcut();
    }
    sample = s;
    m_sampledImage = image.cacheKey();
    updateValue();
    QWidget::update();
}

void CaptureLoupe::updateValue()
{
    valueLabel->setText(sample ? sample->text(colorFormat) : QString());
    QWidget::update();
}

void CaptureLoupe::updateShortcut()
{
    m_shortcut = canCopy ? (copied ? L("已复制") : L("C 复制")) : QString();
    QWidget::update();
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
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QColor(0, 0, 0, 60));
    p.setBrush(palette().window());
    p.drawRoundedRect(bounds, 12, 12);
    if (!sample) return;
    // From the bottom: footer at 14, colour text at 32, coordinates at 48, the grid from 60 up.
    const double side = std::max(height() - 68.0, 0.0);
    const QRectF grid((width() - side) / 2, 8, side, side);
    // Nearest-neighbour magnification of the 15 × 15 window, without a clip path (it follows the
    // pointer, so every step repaints it).
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(grid, sample->image);
    const double cell = side / loupeWindow;
    const QRectF centre(grid.left() + 7 * cell, grid.top() + 7 * cell, cell, cell);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.drawRect(centre.adjusted(-1.5, -1.5, 1.5, 1.5));
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.drawRect(centre.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(Theme::systemFont(11));
    p.drawText(QRectF(8, height() - 48 - 8, width() - 16, 16), Qt::AlignCenter,
               QStringLiteral("%1, %2").arg(int(sample->pixel.x)).arg(int(sample->pixel.y)));
    p.setFont(valueLabel->font());
    p.drawText(QRectF(8, height() - 32 - 9, width() - 16, 18), Qt::AlignCenter, valueLabel->text());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(sample->red, sample->green, sample->blue));
    p.drawRoundedRect(QRectF(8, height() - 14 - 6, 12, 12), 3, 3);
    if (!m_shortcut.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(Theme::systemFont(10));
        p.drawText(QRectF(26, height() - 14 - 8, width() - 34, 16), Qt::AlignVCenter | Qt::AlignLeft, L("Shift 切换格式"));
        p.drawText(QRectF(26, height() - 14 - 8, width() - 34, 16), Qt::AlignVCenter | Qt::AlignRight, m_shortcut);
    }
}
