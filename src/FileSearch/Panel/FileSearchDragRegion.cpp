#include "FileSearch/Panel/FileSearchDragRegion.h"

#include "FileSearch/Panel/FileSearchPanel.h"
#include "Shared/Localization.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPointer>

namespace {

Point screenPoint(const QMouseEvent* event)
{
    return ScreenGeometry::fromQt(QRect(event->globalPosition().toPoint(), QSize(0, 0))).origin;
}

}  // namespace

FileSearchPanel* searchPanelOf(QWidget* widget) { return widget ? qobject_cast<FileSearchPanel*>(widget->window()) : nullptr; }

FileSearchDragRegion::DragView::DragView(QWidget* parent) : QWidget(parent)
{
    setObjectName(objectNameOfView);
    setCursor(Qt::OpenHandCursor);
    setToolTip(L("拖动窗口，双击展开或收起"));
    // The first click counts also while the panel is not key.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
}

void FileSearchDragRegion::DragView::mousePressEvent(QMouseEvent* event)
{
    FileSearchPanel* panel = searchPanelOf(this);
    if (!panel || event->button() != Qt::LeftButton) return;
    event->accept();
    panel->handleDrag = FileSearchPanel::HandleDrag{screenPoint(event), panel->frame(), std::nullopt,
                                                    [self = QPointer<DragView>(this)] {
                                                        if (self) self->releaseGrip();
                                                    }};
    if (onPress) onPress(true);
    setCursor(Qt::ClosedHandCursor);
}

void FileSearchDragRegion::DragView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!searchPanelOf(this) || event->button() != Qt::LeftButton) return;
    event->accept();
    if (toggle) toggle();
}

void FileSearchDragRegion::DragView::releaseGrip()
{
    if (onPress) onPress(false);
    setCursor(rect().contains(mapFromGlobal(QCursor::pos())) ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

FileSearchResizeRegion::ResizeView::ResizeView(QWidget* parent) : QWidget(parent)
{
    setObjectName(objectNameOfView);
    // Stands for the frame-resize cursor of the bottom-right corner.
    setCursor(Qt::SizeFDiagCursor);
    setToolTip(L("拖动调整面板大小"));
}

void FileSearchResizeRegion::ResizeView::mousePressEvent(QMouseEvent* event)
{
    FileSearchPanel* panel = searchPanelOf(this);
    if (!panel || event->button() != Qt::LeftButton) return;
    event->accept();
    panel->handleDrag = FileSearchPanel::HandleDrag{screenPoint(event), panel->frame(), panel->screenVisibleFrame(), {}};
}
