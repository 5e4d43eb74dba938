#pragma once

#include "Base/Geometry.h"

#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

// How the loupe writes a colour.
enum class CaptureColorFormat { hex, rgb, hsl };

// The pixels around one pixel of the photo: a 15 × 15 window with the pixel in its centre (black
// where the window leaves the image), and the centre pixel's colour.
struct CaptureLoupeSample {
    Point pixel;
    QImage image;
    int red = 0;
    int green = 0;
    int blue = 0;
    QString hex;

    // "#RRGGBB", "rgb(r, g, b)" or "hsl(h, s%, l%)".
    QString text(CaptureColorFormat format) const;
};

// The magnifier beside the pointer: the magnified pixels with the centre pixel outlined, its
// coordinates, its colour in the chosen format and the copy hint. Never takes a click. Main thread.
class CaptureLoupe : public QWidget {
    Q_OBJECT
public:
    explicit CaptureLoupe(QWidget* parent = nullptr);

    // Samples the 15 × 15 pixels around `pixel` of `image` (none when the pixel lies off it); a
    // new sample is taken only when the pixel or the image changed.
    void updateSample(const QImage& image, Point pixel);
    void updateValue();
    void updateShortcut();

    // An origin for a loupe of `size` near `pointer`, at least `gap` away from it, inside `area`
    // and clear of `avoiding`, snapped to device pixels of `scale`; none when nothing fits. All in
    // canvas points (y up).
    static std::optional<Point> origin(Point pointer, Size size, double gap, const Rect& area,
                                       const std::vector<Rect>& avoiding, double scale);

    bool canCopy = false;
    bool copied = false;
    CaptureColorFormat colorFormat = CaptureColorFormat::hex;
    std::optional<CaptureLoupeSample> sample;
    QLabel* valueLabel = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_sampledImage = 0;
    QString m_shortcut;
};
