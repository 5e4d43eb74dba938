#pragma once

#include "Capture/CaptureImage.h"

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QPaintEvent;
class QScrollBar;
class QResizeEvent;
class QShowEvent;

// The document of a viewport: a plain view whose coordinates run from the top left, as every Qt
// widget's do. It has no behaviour of its own.
class TopDownDocument : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A plain picture of a photo. It draws in the photo's points scaled by its display scale (widget
// pixels per photo point), and only the part of the photo under the area being painted.
class FlatImageView : public QWidget {
    Q_OBJECT
public:
    explicit FlatImageView(CaptureImage photo, QWidget* parent = nullptr);

    const CaptureImage& photo() const { return m_photo; }
    double displayScale() const { return m_scale; }
    void setDisplayScale(double scale);

    // The photo rows the paints so far have drawn (a seam for tests).
    long long drawnRows() const { return m_drawnRows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CaptureImage m_photo;
    double m_scale = 1;
    long long m_drawnRows = 0;
};

// A vertical scroll view over a tall photo: the shown view (a FlatImageView or a capture canvas in
// document mode, both drawing in the photo's points) fitted to the width less 12 points each
// side but never wider than one point per pixel, 12 points from the top and centred; no
// horizontal scrolling and no magnification. It opens at a relative position (0 the top, 1 the
// bottom), applied once, at the first layout with a usable size. Main thread only.
class CaptureImageViewport : public QScrollArea {
    Q_OBJECT
public:
    CaptureImageViewport(CaptureImage photo, QWidget* showing, double position, QWidget* parent = nullptr);

    TopDownDocument* container() const { return m_container; }
    QWidget* imageView() const { return m_imageView; }
    const CaptureImage& photo() const { return m_photo; }
    std::optional<double> initialPosition() const { return m_initialPosition; }
    // The bar shown over the content's right edge while the document overflows.
    QScrollBar* overlayBar() const { return m_overlayBar; }

    // Places the document and the shown view for the current content size (runs on every resize).
    void layoutViewport();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setShownScale(double scale);
    void placeOverlayBar();

    TopDownDocument* m_container;
    QPointer<QWidget> m_imageView;
    CaptureImage m_photo;
    std::optional<double> m_initialPosition;
    QScrollBar* m_overlayBar = nullptr;
};

// The relative scroll position of a scroll view: the top of the visible area over the document's
// overflow (its height less the visible height), within 0…1; 0 when the document is not taller.
double relativeScrollPosition(const QScrollArea& area);

// A viewport with a plain picture of an image whose pixels are taken as points, for the preview.
struct ScrollPreviewImage {
    QImage image;
    double position = 0;
    std::function<void(CaptureImageViewport*)> attach;

    // Builds the viewport, hands it to `attach` and returns it.
    CaptureImageViewport* makeView(QWidget* parent = nullptr) const;
};
