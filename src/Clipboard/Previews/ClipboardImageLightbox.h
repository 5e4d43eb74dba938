#pragma once

#include "Base/Geometry.h"
#include "ClipboardStore/ClipboardItem.h"

#include <QImage>
#include <QMovie>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

// What the lightbox shows: the image, whether it animates, the footer's title and zoom. Changes
// are announced through `changed` (the image and title) and `zoomChanged`. Main thread only.
class LightboxModel : public QObject {
    Q_OBJECT
public:
    LightboxModel() = default;

    // The image when the file could be read; shared so the view can compare it by identity.
    std::shared_ptr<const QImage> image;
    bool isAnimated = false;
    QString path;
    QString title;
    double zoom = 1;
    // The size the lightbox is planned for, in points.
    Size naturalSize{480, 360};

    // Reads the image file at `path` (a header over the pixel bound is refused without decoding);
    // `backingScale` is the main display's (0: no display, the pixels are halved).
    void load(const QString& path, const QString& title, double backingScale);
    void setZoom(double zoom);

    // The longest side decoded: what the largest zoom can show in the largest lightbox.
    static int maxDecodedSide(double backingScale);

Q_SIGNALS:
    void changed();
    void zoomChanged();
};

// The zooming, panning image area: the image fitted inside the bounds less 12 points, scaled by
// `zoom` and moved by `pan` (the image centre's offset), a GIF playing as the file does.
class ZoomableImageContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr double minZoom = 0.5;
    static constexpr double maxZoom = 8;

    explicit ZoomableImageContainer(QWidget* parent = nullptr);

    void configure(std::shared_ptr<const QImage> image, const QString& path, bool isAnimated, double zoom);
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    // The image's frame inside the container after the last layout.
    QRectF imageFrame() const { return m_imageFrame; }
    bool isPlaying() const { return m_movie && m_movie->state() == QMovie::Running; }
    void layoutImage();

    std::function<void(double)> onZoomChange;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void zoomTo(double zoom);

    double m_zoom = 1;
    QPointF m_pan;
    std::optional<QPointF> m_dragStart;
    QPointF m_panStart;
    std::shared_ptr<const QImage> m_lastImage;
    std::unique_ptr<QMovie> m_movie;
    QRectF m_imageFrame;
};

// The container bound to the model: the model's image, animation and zoom go in, the container's
// zoom changes go back into the model.
class ZoomableImageSurface : public QWidget {
    Q_OBJECT
public:
    explicit ZoomableImageSurface(LightboxModel& model, QWidget* parent = nullptr);
    ZoomableImageContainer* container() const { return m_container; }
    void update();

private:
    LightboxModel& m_model;
    ZoomableImageContainer* m_container;
};

// The lightbox's content: the image (or "图片不可用"), a divider, the footer with title, zoom and
// the close chip, on the translucent material inside a rounded, bordered shape.
class LightboxView : public QWidget {
    Q_OBJECT
public:
    LightboxView(LightboxModel& model, std::function<void()> onClose, QWidget* parent = nullptr);

    ZoomableImageSurface* surface() const { return m_surface; }
    QLabel* unavailableLabel() const { return m_unavailable; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* zoomLabel() const { return m_zoom; }
    QWidget* closeChip() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    LightboxModel& m_model;
    ZoomableImageSurface* m_surface;
    QLabel* m_unavailable;
    QLabel* m_title;
    QLabel* m_zoom;
    QWidget* m_close;
};

// One image of the history shown large in a frameless window beside the clipboard panel: never
// takes the keyboard, transient for the panel and above it. Main thread only.
class ClipboardImageLightbox {
public:
    ClipboardImageLightbox();
    ~ClipboardImageLightbox();

    // Shows the image at `path` beside `panel`; the image already shown closes instead.
    void show(const QString& path, const QString& title, QWidget* panel);
    // Re-targets a shown lightbox; no path or title closes it.
    void update(const std::optional<QString>& path, const std::optional<QString>& title, QWidget* panel);
    void close();

    bool isVisible() const { return m_panel && m_panel->isVisible(); }
    QWidget* panel() const { return m_panel; }
    LightboxView* view() const;
    const std::optional<QString>& currentPath() const { return m_currentPath; }
    LightboxModel& model() { return m_model; }

    // The title of an image item ("图片 1920×1080", or "图片" without a recorded size) or of an
    // image file (its name).
    static QString title(const ClipboardItem& item);
    static QString title(const QString& imageFilePath);

    // Where the lightbox of natural size `natural` goes beside the panel frame `anchor` inside the
    // inset visible area `area`; the arithmetic holds in either vertical orientation.
    static Rect frame(Size natural, const Rect& anchor, const Rect& area);

    // The backing scale the natural size divides by (tests set it; default: the primary screen's).
    std::optional<double> backingScaleOverride;

private:
    Rect place(QWidget* panel);
    double backingScale() const;

    LightboxModel m_model;
    QPointer<QWidget> m_panel;
    std::optional<QString> m_currentPath;
};
