// The size popover: typing an exact pixel size, locking the ratio, and the presets.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"

#include "Capture/CaptureSizePopoverView.h"
#include "Shared/Localization.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

CaptureSizePopoverView* CaptureCanvas::sizePopover()
{
    if (loadedSizePopover) return loadedSizePopover;
    auto* popover = new CaptureSizePopoverView;
    configureSizePopover(popover);
    if (!isDocument) {
        popover->setParent(this);
        popover->hide();
        popover->raise();
    }
    loadedSizePopover = popover;
    return popover;
}

void CaptureCanvas::configureSizePopover(CaptureSizePopoverView* popover)
{
    const std::weak_ptr<bool> alive = m_alive;
    const auto live = [alive] {
        const auto a = alive.lock();
        return a && *a;
    };
    // Width kept, height from the ratio, on a rectangle selection.
    const auto applyRatio = [this](double ratio) {
        if (!m_selection || polygon) return;
        const Rect p = photo.pixelRect(*m_selection);
        const int width = int(p.width());
        const int height = std::max(int(std::lround(p.width() / ratio)), 1);
        applyPixelSize(width, height);
    };
    const auto closeAndFocus = [this] {
        if (loadedSizePopover && loadedSizePopover->isVisible()) {
            loadedSizePopover->hide();
            focusCanvas();
            refresh();
        }
    };
    popover->onApplyPixelSize = [this, live](int w, int h) {
        if (live()) applyPixelSize(w, h);
    };
    popover->onToggleRatioLock = [this, live, applyRatio](std::optional<double> ratio) {
        if (!live()) return;
        lockedAspectRatio = ratio;
        if (ratio) applyRatio(*ratio);
        refresh();
    };
    popover->onSelectPreset = [this, live, applyRatio, closeAndFocus](CaptureSizePreset preset) {
        if (!live()) return;
        if (preset.isRatio) {
            const double ratio = preset.height == 0 ? 1 : double(preset.width) / double(preset.height);
            lockedAspectRatio = ratio;
            if (!m_selection || polygon)
                showNotice(L("已锁定比例 %@ · 拖动框选", preset.displayTitle()));
            else
                applyRatio(ratio);
        } else {
            lockedAspectRatio.reset();
            applyPixelSize(preset.width, preset.height);
        }
        closeAndFocus();
        refresh();
    };
    popover->onAddPreset = [this, live](CaptureSizePreset preset) {
        if (!live()) return;
        if (int(sizePresets.size()) >= CaptureSizePreset::limit
            || std::find(sizePresets.begin(), sizePresets.end(), preset) != sizePresets.end())
            return;
        sizePresets.push_back(preset);
        if (onSizePresetsChanged) onSizePresetsChanged(sizePresets);
        syncSizePopover();
        refresh();
    };
    popover->onRemovePreset = [this, live](CaptureSizePreset preset) {
        if (!live()) return;
        sizePresets.erase(std::remove(sizePresets.begin(), sizePresets.end(), preset), sizePresets.end());
        if (onSizePresetsChanged) onSizePresetsChanged(sizePresets);
        syncSizePopover();
        refresh();
    };
    popover->onClose = [live, closeAndFocus] {
        if (live()) closeAndFocus();
    };
}

void CaptureCanvas::openSizePopover()
{
    if (isDocument || mode == CaptureMode::text || drag || anchorPoints || !polylineNodes.empty()) return;
    finishText(true);
    stopRedaction();
    CaptureSizePopoverView* popover = sizePopover();
    syncSizePopover();
    popover->show();
    popover->raise();
    refresh();
    popover->widthField->setFocus(Qt::OtherFocusReason);
    popover->widthField->selectAll();
}

void CaptureCanvas::closeSizePopover(bool focus)
{
    if (!loadedSizePopover || !loadedSizePopover->isVisible()) return;
    loadedSizePopover->hide();
    if (focus) focusCanvas();
    refresh();
}

void CaptureCanvas::syncSizePopover()
{
    const std::optional<Rect> measured = m_selection ? m_selection : hovered();
    const Rect p = measured ? photo.pixelRect(*measured) : Rect::zero();
    sizePopover()->update(int(std::lround(p.width())), int(std::lround(p.height())), lockedAspectRatio, sizePresets);
}

void CaptureCanvas::setSizePresets(const std::vector<CaptureSizePreset>& presets)
{
    sizePresets = presets.empty() ? CaptureSizePreset::defaults() : presets;
    if (loadedSizePopover && loadedSizePopover->isVisible()) syncSizePopover();
}

void CaptureCanvas::applyPixelSize(int width, int height)
{
    if (width < 1 || height < 1) return;
    const double W = photo.image.width(), H = photo.image.height();
    const double w = std::min(double(width), W), h = std::min(double(height), H);
    double x = 0, y = 0;
    if (!m_selection || polygon) {
        double cx = W / 2, cy = H / 2;
        if (pointer)
            if (const auto px = photo.pixel(*pointer)) {
                cx = px->x;
                cy = px->y;
            }
        x = std::round(cx - w / 2);
        y = std::round(cy - h / 2);
    } else {
        const Rect p = photo.pixelRect(*m_selection);
        x = p.minX();
        y = p.minY();
    }
    x = std::min(W - w, std::max(x, 0.0));
    y = std::min(H - h, std::max(y, 0.0));
    polygon.reset();
    const double sx = photo.size.width / W, sy = photo.size.height / H;
    setSelection(Rect(x * sx, (H - (y + h)) * sy, w * sx, h * sy));
    parkedState.reset();
    if (onSelectionChanged) onSelectionChanged();
    if (loadedSizePopover && loadedSizePopover->isVisible()) syncSizePopover();
    refresh();
}
