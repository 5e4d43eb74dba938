#include "Capture/LongCaptureEditor.h"

#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

LongCaptureEditor::LongCaptureEditor(CaptureImage photo, CaptureAnnotations annotations, const Rect& frame,
                                     double position, std::function<void(const CaptureAnnotations&)> onDone,
                                     std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_photo(std::move(photo)), m_annotations(std::move(annotations)), m_onDone(std::move(onDone)),
      m_onBack(std::move(onBack))
{
    setGeometry(int(frame.minX()), int(frame.minY()), int(frame.width()), int(frame.height()));

    // The picture at its size in points: its pixels over its points are its device pixel ratio.
    QPixmap pixmap = QPixmap::fromImage(m_photo.image);
    if (m_photo.size.width > 0) pixmap.setDevicePixelRatio(m_photo.image.width() / m_photo.size.width);
    m_picture = new QLabel;
    m_picture->setPixmap(pixmap);
    m_picture->setAlignment(Qt::AlignCenter);
    m_scroller = new QScrollArea;
    m_scroller->setWidget(m_picture);
    m_scroller->setWidgetResizable(true);
    m_scroller->setAlignment(Qt::AlignCenter);
    m_scroller->setFrameShape(QFrame::NoFrame);

    m_back = new QPushButton(L("取消"));
    m_done = new QPushButton(Symbol::icon(QStringLiteral("checkmark"), 13), L("完成标注"));
    m_done->setDefault(true);
    connect(m_back, &QPushButton::clicked, this, &LongCaptureEditor::back);
    connect(m_done, &QPushButton::clicked, this, &LongCaptureEditor::finish);

    m_footerRow = new QWidget;
    auto* row = new QHBoxLayout(m_footerRow);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(m_back);
    row->addWidget(m_done);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_scroller, 1);
    column->addWidget(divider);
    column->addWidget(m_footerRow);

    auto* copy = new QShortcut(QKeySequence::Copy, this, this, &LongCaptureEditor::finish);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &LongCaptureEditor::back);
    cancel->setContext(Qt::WidgetWithChildrenShortcut);

    // The initial scroll position holds through the first layouts, until the user scrolls.
    QScrollBar* bar = m_scroller->verticalScrollBar();
    const double start = std::clamp(position, 0.0, 1.0);
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar, start](int, int maximum) {
        if (!m_userScrolled) bar->setValue(int(std::lround(start * maximum)));
    });
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_userScrolled = true; });
}

void LongCaptureEditor::finish()
{
    if (m_rendering) return;
    if (m_onDone) m_onDone(m_annotations);
}

void LongCaptureEditor::back()
{
    if (m_rendering) return;
    if (m_onBack) m_onBack();
}

void LongCaptureEditor::setRendering(bool rendering)
{
    m_rendering = rendering;
    m_done->setText(rendering ? L("正在应用标注…") : L("完成标注"));
    m_footerRow->setEnabled(!rendering);
    m_picture->setVisible(!rendering);
    if (isVisible()) repaint();
}
