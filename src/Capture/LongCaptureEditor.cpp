#include "Capture/LongCaptureEditor.h"

#include "Capture/CaptureActionButton.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureImageViewport.h"
#include "Capture/CaptureToolbar.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActivitySpinner.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// --- EditorFooter -----------------------------------------------------------------------------------

EditorFooter::EditorFooter(std::function<void()> done, std::function<void()> back, QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);

    m_row = new QWidget;
    m_spinner = new ActivitySpinner(ActivitySpinner::Size::small);
    m_spinner->hide();
    m_back = new CaptureActionButton(L("取消"), std::nullopt, false, std::move(back));
    m_done = new CaptureActionButton(L("完成标注"), QStringLiteral("checkmark"), true, std::move(done));
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(m_spinner);
    row->addStretch(1);
    row->addWidget(m_back);
    row->addWidget(m_done);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(divider);
    column->addWidget(m_row);
}

void EditorFooter::setRendering(bool rendering)
{
    m_rendering = rendering;
    m_spinner->setVisible(rendering);
    m_done->setTitle(rendering ? L("正在应用标注…") : L("完成标注"));
    m_row->setEnabled(!rendering);
}

void EditorFooter::setPlacingPolygon(bool placing)
{
    m_placingPolygon = placing;
    m_done->setEnabled(!placing);
}

QSize EditorFooter::sizeHint() const { return layout()->sizeHint(); }

// --- LongCaptureEditor ------------------------------------------------------------------------------

LongCaptureEditor::LongCaptureEditor(CaptureImage photo, CaptureAnnotations annotations, const Rect& frame, double position,
                                     std::function<void(const CaptureAnnotations&)> onDone, std::function<void()> onBack,
                                     QWidget* parent)
    : QWidget(parent), m_photo(photo), m_onDone(std::move(onDone)), m_onBack(std::move(onBack))
{
    // The canvas over the photo as a document: no windows or targets, not restorable.
    m_canvas = new CaptureCanvas(photo, CaptureMode::image, {}, {}, std::move(annotations), false, std::nullopt);
    m_scroller = new CaptureImageViewport(std::move(photo), m_canvas, position);
    setGeometry(int(frame.minX()), int(frame.minY()), int(frame.width()), int(frame.height()));

    const QPointer<LongCaptureEditor> self(this);
    m_canvas->onCopy = [self] {
        if (self) self->finish();
    };
    m_canvas->onCancel = [self] {
        if (self) self->back();
    };
    m_canvas->onPolygonMarkPlacementChanged = [self](bool placing) {
        if (self) self->footer()->setPlacingPolygon(placing);
    };
    // The toolbar changes its size when its layout changes: lay the editor out again.
    m_toolbar = m_canvas->toolbar();
    m_toolbar->installEventFilter(this);

    m_toolbar->setParent(this);
    m_toolbar->show();
    m_scroller->setParent(this);
    footer()->setParent(this);
    setFocusProxy(m_canvas);
    layoutEditor();
}

EditorFooter* LongCaptureEditor::footer()
{
    if (!m_footer) {
        const QPointer<LongCaptureEditor> self(this);
        m_footer = new EditorFooter(
            [self] {
                if (self) self->finish();
            },
            [self] {
                if (self) self->back();
            },
            this);
    }
    return m_footer;
}

const CaptureAnnotations& LongCaptureEditor::annotations() const { return m_canvas->annotations; }

double LongCaptureEditor::position() const { return relativeScrollPosition(*m_scroller); }

void LongCaptureEditor::finish()
{
    if (m_rendering) return;
    if (m_canvas->anchorPoints && m_canvas->tool == CaptureMark::Kind::polygon) return;
    if (!m_canvas->finishText(true)) return;
    m_canvas->finishPolyline(false);
    if (m_onDone) m_onDone(m_canvas->annotations);
}

void LongCaptureEditor::back()
{
    if (m_rendering) return;
    if (m_onBack) m_onBack();
}

void LongCaptureEditor::setRendering(bool rendering)
{
    m_rendering = rendering;
    footer()->setRendering(rendering);
    if (rendering) {
        if (QWidget* focused = window()->focusWidget(); focused == m_canvas) m_canvas->clearFocus();
        m_canvas->hide();
        m_toolbar->hide();
    } else {
        m_canvas->show();
        m_toolbar->show();
    }
    layoutEditor();
}

void LongCaptureEditor::layoutEditor()
{
    const int W = width();
    const int H = height();
    // The toolbar fitted to the width less 12, centred 8 points below the top.
    m_toolbar->fit(W - 12);
    const QSize bar = m_toolbar->size();
    const QPoint barAt(int(std::floor((W - bar.width()) * 0.5)), 8);
    if (m_toolbar->pos() != barAt) m_toolbar->move(barAt);
    // The footer along the bottom edge at its natural height.
    const int F = int(std::ceil(double(footer()->sizeHint().height())));
    m_footer->setGeometry(0, H - F, W, F);
    // The viewport between the footer and 8 points below the toolbar, at least 1 high.
    const int viewportHeight = std::max(1, H - bar.height() - 8 - 8 - F);
    m_scroller->setGeometry(0, H - F - viewportHeight, W, viewportHeight);
}

void LongCaptureEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutEditor();
}

bool LongCaptureEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_toolbar && event->type() == QEvent::Resize) layoutEditor();
    return QWidget::eventFilter(watched, event);
}
