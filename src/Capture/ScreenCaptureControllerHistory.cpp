#include "Capture/ScreenCaptureController.h"

#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Shared/Localization.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t maxCaptureHistory = 6;
constexpr std::size_t maxRegionHistory = 10;

Size pixelSize(const CaptureImage& photo) { return Size{double(photo.image.width()), double(photo.image.height())}; }

// Puts a photo on a canvas in place of the one it shows: no hover targets (or the given ones), and
// the selection cleared keeping the pointer.
void showPhoto(CaptureCanvas& canvas, const CaptureImage& photo, std::vector<CaptureWindowTarget> targets)
{
    canvas.clearSelection(true, false, false);
    canvas.photo = photo;
    canvas.windowRects.clear();
    for (const CaptureWindowTarget& target : targets) canvas.windowRects.push_back(target.localRect);
    canvas.windowTargets = std::move(targets);
    canvas.discoveredControls.clear();
    canvas.cachedSnapGuides.reset();
    if (!canvas.isDocument) canvas.update();
}

}  // namespace

std::optional<CaptureRegionMemory> ScreenCaptureController::regionMemory(CaptureCanvas* canvas) const
{
    CapturePanel* panel = panelOf(canvas);
    if (!panel || !canvas->selection()) return std::nullopt;
    return CaptureRegionMemory{panel->displayID(), canvas->photo.size, pixelSize(canvas->photo),
                               canvas->photo.pixelRect(*canvas->selection()), canvas->polygon};
}

std::shared_ptr<CaptureHistorySnapshot> ScreenCaptureController::historySnapshot(CaptureCanvas* canvas) const
{
    if (m_browsingHistoryIndex) return nullptr;
    CapturePanel* panel = panelOf(canvas);
    if (!panel || !canvas->selection()) return nullptr;
    return CaptureHistorySnapshot::make(*m_historyQueue, panel->displayID(), canvas->photo, *canvas->selection(), canvas->polygon,
                                        canvas->annotations.marks);
}

void ScreenCaptureController::rememberRegion(const std::optional<CaptureRegionMemory>& region)
{
    if (!region) return;
    std::erase(m_regionHistory, *region);
    m_regionHistory.insert(m_regionHistory.begin(), *region);
    if (m_regionHistory.size() > maxRegionHistory) m_regionHistory.resize(maxRegionHistory);
}

void ScreenCaptureController::rememberCaptureHistory(const std::shared_ptr<CaptureHistorySnapshot>& snapshot)
{
    if (!snapshot) return;
    m_captureHistory.insert(m_captureHistory.begin(), snapshot);
    if (m_captureHistory.size() > maxCaptureHistory) m_captureHistory.resize(maxCaptureHistory);
}

void ScreenCaptureController::stepCaptureHistory(bool older, CapturePanel* from)
{
    std::vector<std::pair<std::shared_ptr<CaptureHistorySnapshot>, CapturePanel*>> candidates;
    const std::vector<CapturePanel*> list = panels();
    for (const auto& snapshot : m_captureHistory)
        for (CapturePanel* panel : list)
            if (panel->canvas() && panel->displayID() == snapshot->displayID
                && panel->canvas()->bounds().size == snapshot->screenSize) {
                candidates.emplace_back(snapshot, panel);
                break;
            }
    const int count = int(candidates.size());
    CaptureCanvas* asking = from->canvas();
    if (count == 0) {
        if (asking) asking->showNotice(L("暂无历史截图"));
        return;
    }
    int position = 0;
    if (!m_browsingHistoryIndex) {
        if (!older) return;
        position = 0;
    } else if (older) {
        position = *m_browsingHistoryIndex + 1;
        if (position >= count) {
            if (asking) asking->showNotice(L("已是最早的历史截图（%ld/%ld）", count, count));
            return;
        }
    } else if (*m_browsingHistoryIndex < 1) {
        m_browsingHistoryIndex.reset();
        for (CapturePanel* panel : list) restoreLiveSnapshot(panel, panel == from);
        return;
    } else {
        position = *m_browsingHistoryIndex - 1;
    }

    const auto& [snapshot, target] = candidates[std::size_t(position)];
    const std::optional<CaptureImage> photo = snapshot->decodePhoto();
    if (!photo) return;
    m_browsingHistoryIndex = position;
    for (CapturePanel* panel : list) {
        if (panel == target) continue;
        restoreLiveSnapshot(panel, false);
        if (panel->canvas()) panel->canvas()->clearSelection(false, false, false);
    }
    const QString notice = L("历史截图 %ld/%ld · , / . 翻看", position + 1, count);
    CaptureCanvas* canvas = target->canvas();
    if (canvas && canvas->bounds().size == photo->size) {
        showPhoto(*canvas, *photo, {});
        if (snapshot->polygon) {
            canvas->setSelectionPolygon(*snapshot->polygon);
        } else {
            const std::optional<Rect> before = canvas->selection();
            canvas->setSelection(snapshot->selection.intersection(canvas->bounds()));
            if (!before || before != canvas->selection()) canvas->stopRedaction();
        }
        if (!snapshot->marks.empty())
            canvas->annotations.change([&](std::vector<CaptureMark>& marks) { marks = snapshot->marks; });
        canvas->showNotice(notice);
        canvas->refresh();
    }
    makeKey(target);
}

void ScreenCaptureController::restoreLiveSnapshot(CapturePanel* on, bool showNotice)
{
    const auto live = m_liveSnapshots.find(on->displayID());
    CaptureCanvas* canvas = on->canvas();
    if (live == m_liveSnapshots.end() || !canvas) return;
    if (canvas->photo.imageID() == live->second.photo.imageID() && !showNotice) return;
    if (canvas->bounds().size != live->second.photo.size) return;
    showPhoto(*canvas, live->second.photo, live->second.targets);
    if (showNotice) canvas->showNotice(L("已回到当前画面"));
    canvas->refresh();
}

void ScreenCaptureController::restoreRegion(bool backward)
{
    const std::vector<CapturePanel*> list = panels();
    for (CapturePanel* panel : list)
        if (panel->canvas() && (!panel->canvas()->annotations.marks.empty() || panel->canvas()->textInput)) return;
    std::vector<std::pair<CaptureRegionMemory, CapturePanel*>> candidates;
    for (const CaptureRegionMemory& region : m_regionHistory)
        for (CapturePanel* panel : list) {
            const CaptureCanvas* canvas = panel->canvas();
            if (canvas && panel->displayID() == region.display && canvas->photo.size == region.screenSize
                && pixelSize(canvas->photo) == region.pixels) {
                candidates.emplace_back(region, panel);
                break;
            }
        }
    const int count = int(candidates.size());
    if (count == 0) return;
    int position = 0;
    if (!m_recalledRegionIndex || *m_recalledRegionIndex >= count)
        position = backward ? count - 1 : 0;
    else
        position = backward ? (*m_recalledRegionIndex - 1 + count) % count : (*m_recalledRegionIndex + 1 + count) % count;
    m_recalledRegionIndex = position;

    const auto& [region, target] = candidates[std::size_t(position)];
    for (CapturePanel* panel : list)
        if (panel != target && panel->canvas()) panel->canvas()->clearSelection(false, false, false);
    CaptureCanvas* canvas = target->canvas();
    const CaptureImage& photo = canvas->photo;
    const double pw = photo.image.width(), ph = photo.image.height();
    const double fx = pw > 0 ? photo.size.width / pw : 1, fy = ph > 0 ? photo.size.height / ph : 1;
    const Rect rect(region.rect.minX() * fx, (ph - region.rect.maxY()) * fy, region.rect.width() * fx, region.rect.height() * fy);
    canvas->restoreRegion(rect, region.polygon);
    if (count != 1) canvas->showNotice(L("最近选区 %ld/%ld · R / ⇧R", position + 1, count));
    hover(target, services.mouseLocation());
    makeKey(target);
}
