#pragma once

#include "Base/Geometry.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

// How the loupe writes a colour.
enum class CaptureColorFormat { hex, rgb, hsl };

// The stored text of a format ("hex", "rgb", "hsl"), and the format of a stored text (none for
// any other text).
QString rawValue(CaptureColorFormat format);
std::optional<CaptureColorFormat> captureColorFormat(const QString& rawValue);

// The pixels around one pixel of the photo: a 15 × 15 window with the pixel at column 7, row 7
// (black where the window leaves the image), and the centre pixel's colour.
struct CaptureLoupeSample {
    struct RGB {
        int red = 0;
        int green = 0;
        int blue = 0;
        bool operator==(const RGB&) const = default;
    };

    Point pixel;  // as requested, top-left pixel coordinates
    QImage image;
    QColor color;
    QString hex;
    RGB rgb;

    // The scratch image every sample of a loupe draws into: 15 × 15 RGBX, 8 bits a channel.
    static QImage makeScratch();
    // The window around `pixel` of `image`, drawn through `scratch` (made afresh when none is
    // given); none when the window misses the image.
    static std::optional<CaptureLoupeSample> make(const QImage& image, Point pixel, QImage* scratch);

    // "#RRGGBB", "rgb(r, g, b)" or "hsl(h, s%, l%)".
    QString text(CaptureColorFormat format) const;
};

// The magnifier beside the pointer: the magnified pixels with the centre pixel outlined, its
// coordinates, its colour in the chosen format, a swatch and the two key hints. Never takes a
// click. Laid out in its own bottom-left coordinates (y up). Main thread.
class CaptureLoupe : public QWidget {
    Q_OBJECT
public:
    explicit CaptureLoupe(QWidget* parent = nullptr);

    // Samples the 15 × 15 pixels around `pixel` of `image`; nothing happens when the sample is of
    // exactly that pixel already.
    void updateSample(const QImage& image, Point pixel);
    void updateValue();
    void updateShortcut();

    const std::optional<CaptureLoupeSample>& sample() const { return m_sample; }
    void setSample(std::optional<CaptureLoupeSample> sample);
    CaptureColorFormat colorFormat() const { return m_colorFormat; }
    void setColorFormat(CaptureColorFormat format);
    bool canCopy() const { return m_canCopy; }
    void setCanCopy(bool canCopy);
    bool copied() const { return m_copied; }
    void setCopied(bool copied);

    // An origin for a loupe of `size` near `pointer`, at least `gap` away from it, inside `area`
    // and clear of `avoiding`, snapped to device pixels of `scale`; none when nothing fits. All in
    // canvas points (y up).
    static std::optional<Point> origin(Point pointer, Size size, double gap, const Rect& area, const std::vector<Rect>& avoiding,
                                       double scale);

    // A rectangle in the loupe's bottom-left coordinates as a Qt rectangle in a widget of `height`.
    static QRect widgetRect(const Rect& rect, double height);

    QLabel* coordsLabel = nullptr;
    QLabel* valueLabel = nullptr;
    QLabel* formatShortcutLabel = nullptr;
    QLabel* shortcutLabel = nullptr;

    // Frames in the loupe's own coordinates (tests).
    const Rect& gridFrame() const { return m_grid; }
    const Rect& centreCell() const { return m_cell; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layout();
    void setLabelFrame(QLabel* label, const Rect& frame);
    double deviceScale() const;

    Rect m_grid;
    Rect m_cell;
    QImage m_scratch;
    qint64 m_sampledImage = 0;
    QImage m_magnified;
    Size m_lastLayoutSize{0, 0};
    bool m_shortcutLayoutDirty = true;
    std::optional<double> m_cachedFormatWidth, m_cachedFormatHeight, m_cachedCoordsHeight, m_cachedValueHeight;
    CaptureColorFormat m_colorFormat = CaptureColorFormat::hex;
    std::optional<CaptureLoupeSample> m_sample;
    bool m_canCopy = true;
    bool m_copied = false;
};
