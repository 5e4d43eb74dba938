#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureAnnotations.h"
#include "Capture/CaptureImage.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

// The editor for annotating an image that may be far taller than the screen, made the content of
// its owner's window: the image in a vertical scroll view over a footer with "取消" and "完成标注".
// It renders nothing itself: Done hands the annotations to `onDone`, and while the owner applies
// them (setRendering) the footer is disabled and reads "正在应用标注…", and Done and Back are
// ignored. Command-C finishes and Escape cancels, as the footer's buttons do. Main thread only.
class LongCaptureEditor : public QWidget {
    Q_OBJECT
public:
    // `frame`: the editor's frame in its window; `position`: the initial scroll position, 0 the
    // top and 1 the bottom.
    LongCaptureEditor(CaptureImage photo, CaptureAnnotations annotations, const Rect& frame, double position,
                      std::function<void(const CaptureAnnotations&)> onDone, std::function<void()> onBack,
                      QWidget* parent = nullptr);

    const CaptureImage& photo() const { return m_photo; }
    const CaptureAnnotations& annotations() const { return m_annotations; }

    // Done and Back, as the footer's buttons call them.
    void finish();
    void back();

    void setRendering(bool rendering);
    bool isRendering() const { return m_rendering; }

    QScrollArea* scroller() const { return m_scroller; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* backButton() const { return m_back; }

private:
    CaptureImage m_photo;
    CaptureAnnotations m_annotations;
    std::function<void(const CaptureAnnotations&)> m_onDone;
    std::function<void()> m_onBack;
    bool m_rendering = false;
    bool m_userScrolled = false;
    QScrollArea* m_scroller = nullptr;
    QLabel* m_picture = nullptr;
    QWidget* m_footerRow = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_back = nullptr;
};
