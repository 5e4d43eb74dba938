// Where the search panel stands, how high it is, the compact presentation with the fade of its
// file-type strip, and the geometry remembered after the user moved or resized the panel.
#include "FileSearch/Panel/FileSearchController.h"

#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchPanel.h"
#include "Platform/Displays.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/UserDefaults.h"
#include "Shared/Window/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace {

bool onScreen(const FileSearchWindowPosition& position, const Displays::Display& screen)
{
    return position.isFinite() && screen.frame.contains(Point{position.point.x, position.point.y - 1});
}

Rect areaOf(const std::optional<Displays::Display>& screen)
{
    return screen ? screen->visibleFrame : FileSearchController::fallbackArea();
}

}  // namespace

double FileSearchController::preferredHeight()
{
    FileSearchModel& m = model();
    if (m.isExpanded()) return m_expandedGeometry ? m_expandedGeometry->size.height : 600;
    const std::optional<CompactSearchPresentation>& presentation = m.compactPresentation.value();
    const CompactSearchHeights heights = presentation ? presentation->visible : m.preferredCompactHeights();
    const double header = m.folder.value() ? 90 : 56;
    return heights.results + heights.fileTypes + header + 24;
}

std::optional<Displays::Display> FileSearchController::screenForCompactWindow(Point at)
{
    if (std::isfinite(at.x) && std::isfinite(at.y)) {
        for (const Displays::Display& screen : Displays::current().displays())
            if (screen.frame.contains(Point{at.x, at.y - 1})) return screen;
    }
    if (m_panel)
        if (const std::optional<Displays::Display> shown = WindowPlacement::displayShowing(m_panel->frame())) return shown;
    if (const std::optional<Displays::Display> main = Displays::current().mainDisplay()) return main;
    return std::nullopt;
}

FileSearchWindowPosition FileSearchController::compactPosition(const std::optional<Displays::Display>& screen)
{
    if (!selfTest() && screen && m_environment.defaults) {
        if (const std::optional<QByteArray> data = m_environment.defaults->data(windowPositionKey))
            if (const auto remembered = FileSearchWindowPosition::decoded(*data); remembered && onScreen(*remembered, *screen))
                return *remembered;
    }
    const Rect v = areaOf(screen);
    return FileSearchWindowPosition{Point{v.midX(), v.maxY() - 0.22 * v.height()}};
}

Rect FileSearchController::searchFrame(const FileSearchWindowPosition& compact, const std::optional<Displays::Display>& screen)
{
    const Rect area = areaOf(screen);
    const double h = preferredHeight();
    if (!model().isExpanded()) return compact.frame(Size{compactWidth, h}, area);
    const double w = m_expandedGeometry ? m_expandedGeometry->size.width : 920;
    if (m_expandedGeometry && screen && onScreen(m_expandedGeometry->position, *screen))
        return m_expandedGeometry->position.frame(Size{w, h}, area);
    return FileSearchWindowPosition{Point{area.midX(), area.midY() + h * 0.5}}.frame(Size{w, h}, area);
}

void FileSearchController::resizeToContent()
{
    if (!panelVisible() || m_panel->handleDrag || !m_windowPosition) return;
    const Rect frame = searchFrame(*m_windowPosition, screenForCompactWindow(m_windowPosition->point));
    if (!(frame == m_panel->frame())) m_panel->setFrame(frame);
}

CompactSearchPresentation FileSearchController::currentPresentation()
{
    FileSearchModel& m = model();
    if (const std::optional<CompactSearchPresentation>& current = m.compactPresentation.value()) return *current;
    const CompactSearchHeights preferred = m.preferredCompactHeights();
    return {preferred, preferred, preferred.fileTypes > 0 ? 1.0 : 0.0};
}

void FileSearchController::publish(const CompactSearchPresentation& presentation)
{
    // Unchanged values cause no view update.
    if (presentation == currentPresentation()) return;
    model().compactPresentation = presentation;
}

void FileSearchController::cancelFade()
{
    if (m_fileTypesFade) m_fileTypesFade->cancelled.cancel();
    m_fileTypesFade.reset();
}

void FileSearchController::updateCompactPresentation(const FileSearchWindowPosition& at,
                                                     const std::optional<Displays::Display>& screen)
{
    FileSearchModel& m = model();
    const CompactSearchHeights preferred = m.preferredCompactHeights();
    const double tf = preferred.fileTypes;
    double tr = preferred.results;
    if (screen && !m.isExpanded()) {
        const Rect v = screen->visibleFrame;
        const double chrome = (m.folder.value() ? 90 : 56) + tf + 24;
        const double top = std::min(v.maxY(), at.point.y);
        double room = std::max(top - v.minY(), std::min(102.0, tr) + chrome);
        room = std::min(room, v.height());
        tr = std::min(tr, std::max(0.0, room - chrome));
    }
    const CompactSearchPresentation c = currentPresentation();
    const double o = tf > 0 ? 1 : 0;
    const CompactSearchHeights target{tf, tr};

    if (m.isExpanded() || m.folder.value() || m.isPreviewing.value() || selfTest() || reducesMotion()) {
        cancelFade();
        publish({target, target, o});
        return;
    }
    if (m_fileTypesFade && c.target.fileTypes == tf) {
        publish({CompactSearchHeights{c.visible.fileTypes, tr}, target, c.fileTypesOpacity});
        return;
    }
    cancelFade();
    if (c.fileTypesOpacity == o) {
        publish({target, target, o});
        return;
    }
    publish({CompactSearchHeights{std::max(c.visible.fileTypes, tf), tr}, target, c.fileTypesOpacity});
    Fade fade;
    fade.start = currentScheduler().uptime();
    fade.startOpacity = c.fileTypesOpacity;
    fade.endOpacity = o;
    fade.duration = std::max(std::abs(o - c.fileTypesOpacity) * 0.11, 0.04);
    m_fileTypesFade = fade;
    MainQueue::after(
        fadeInterval,
        [weak = std::weak_ptr<FileSearchController*>(m_self), flag = fade.cancelled] {
            if (flag.isCancelled()) return;
            if (const auto alive = weak.lock()) (*alive)->runFadeTick(alive);
        },
        currentScheduler());
}

void FileSearchController::runFadeTick(const std::shared_ptr<FileSearchController*>& self)
{
    if (!m_fileTypesFade || m_fileTypesFade->cancelled.isCancelled() || !panelVisible()) return;
    const Fade fade = *m_fileTypesFade;
    const double elapsed = toSeconds(currentScheduler().uptime() - fade.start);
    const double progress = std::min(elapsed / fade.duration, 1.0);
    double opacity = fade.startOpacity + (fade.endOpacity - fade.startOpacity) * (1 - (1 - progress) * (1 - progress));
    CompactSearchPresentation c = currentPresentation();
    double fileTypes = c.visible.fileTypes;
    if (progress >= 1) {
        fileTypes = c.target.fileTypes;
        opacity = fade.endOpacity;
    }
    publish({CompactSearchHeights{fileTypes, c.visible.results}, c.target, opacity});
    if (progress >= 1) {
        m_fileTypesFade.reset();
        resizeToContent();
        return;
    }
    MainQueue::after(
        fadeInterval,
        [weak = std::weak_ptr<FileSearchController*>(self), flag = fade.cancelled] {
            if (flag.isCancelled()) return;
            if (const auto alive = weak.lock()) (*alive)->runFadeTick(alive);
        },
        currentScheduler());
}

void FileSearchController::rememberGeometry(FileSearchPanel& panel, bool resized)
{
    const Rect frame = panel.frame();
    const Point top{frame.midX(), frame.maxY()};
    const std::optional<Displays::Display> screen = screenForCompactWindow(top);
    const Rect area = areaOf(screen);
    const Rect clampedFrame = FileSearchWindowPosition{top}.frame(frame.size, area);
    const FileSearchWindowPosition clamped{Point{clampedFrame.midX(), clampedFrame.maxY()}};

    if (model().isExpanded()) {
        if (screen && (!m_windowPosition || !onScreen(*m_windowPosition, *screen))) m_windowPosition = compactPosition(screen);
        const Size size = resized ? frame.size : (m_expandedGeometry ? m_expandedGeometry->size : Size{920, 600});
        m_expandedGeometry = FileSearchExpandedGeometry{clamped, size};
        resize();
        const Rect now = panel.frame();
        m_expandedGeometry = FileSearchExpandedGeometry{FileSearchWindowPosition{Point{now.midX(), now.maxY()}}, size};
        saveGeometry(m_expandedGeometry->encoded(), expandedGeometryKey);
        return;
    }
    m_windowPosition = clamped;
    resize();
    const Rect now = panel.frame();
    m_windowPosition = FileSearchWindowPosition{Point{now.midX(), now.maxY()}};
    saveGeometry(m_windowPosition->encoded(), windowPositionKey);
}

void FileSearchController::saveGeometry(const QByteArray& json, const QString& key)
{
    if (selfTest() || !m_environment.defaults || json.isEmpty()) return;
    m_environment.defaults->setData(key, json);
}
