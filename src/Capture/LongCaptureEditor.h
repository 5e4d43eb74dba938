#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureAnnotations.h"
#include "Capture/CaptureImage.h"

#include <QWidget>

#include <functional>

class ActivitySpinner;
class CaptureActionButton;
class CaptureCanvas;
class CaptureImageViewport;
class CaptureToolbar;
class QEvent;
class QResizeEvent;

// The footer of the long-image editor: a divider over a row with a spinner while the owner
// applies the marks, then Cancel and Done ("正在应用标注…" while applying). Done is disabled while
// a polygon mark's points are placed, the whole row while applying.
class EditorFooter : public QWidget {
    Q_OBJECT
public:
    EditorFooter(std::function<void()> done, std::function<void()> back, QWidget* parent = nullptr);

    bool rendering() const { return m_rendering; }
    void setRendering(bool rendering);
    bool placingPolygon() const { return m_placingPolygon; }
    void setPlacingPolygon(bool placing);

    CaptureActionButton* doneButton() const { return m_done; }
    CaptureActionButton* backButton() const { return m_back; }
    ActivitySpinner* spinner() const { return m_spinner; }
    QWidget* row() const { return m_row; }

    QSize sizeHint() const override;

private:
    bool m_rendering = false;
    bool m_placingPolygon = false;
    QWidget* m_row;
    ActivitySpinner* m_spinner;
    CaptureActionButton* m_back;
    CaptureActionButton* m_done;
};

// The editor for annotating an image that may be far taller than the screen, made the content of
// its owner's window: the capture canvas's toolbar at the top, the canvas in document mode over
// the image inside a tall-image viewport, and the footer with Cancel and Done. It renders nothing
// itself: Done hands the canvas's annotations to `onDone`. An owner that renders them calls
// setRendering(true) meanwhile: canvas and toolbar are hidden, the footer shows progress, and
// Done and Back are ignored. Main thread only.
class LongCaptureEditor : public QWidget {
    Q_OBJECT
public:
    // `frame`: the editor's frame in its window; `position`: the initial relative scroll position,
    // 0 the top and 1 the bottom.
    LongCaptureEditor(CaptureImage photo, CaptureAnnotations annotations, const Rect& frame, double position,
                      std::function<void(const CaptureAnnotations&)> onDone, std::function<void()> onBack,
                      QWidget* parent = nullptr);

    const CaptureImage& photo() const { return m_photo; }
    // The canvas's current annotations.
    const CaptureAnnotations& annotations() const;

    // Done and Back, as the footer's buttons and the canvas's confirm and cancel call them.
    void finish();
    void back();

    void setRendering(bool rendering);
    bool isRendering() const { return m_rendering; }

    CaptureCanvas* canvas() const { return m_canvas; }
    CaptureImageViewport* scroller() const { return m_scroller; }
    CaptureToolbar* toolbar() const { return m_toolbar; }
    EditorFooter* footer();
    CaptureActionButton* doneButton() { return footer()->doneButton(); }
    CaptureActionButton* backButton() { return footer()->backButton(); }
    // The relative scroll position the viewport shows.
    double position() const;

    // Places toolbar, viewport and footer for the current size.
    void layoutEditor();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CaptureImage m_photo;
    CaptureCanvas* m_canvas;
    CaptureImageViewport* m_scroller;
    CaptureToolbar* m_toolbar;
    std::function<void(const CaptureAnnotations&)> m_onDone;
    std::function<void()> m_onBack;
    bool m_rendering = false;
    EditorFooter* m_footer = nullptr;
};
