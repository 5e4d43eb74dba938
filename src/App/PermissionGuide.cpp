#include "App/PermissionGuide.h"

#include "App/AppState.h"
#include "App/Foreground.h"
#include "App/PermissionGuideView.h"
#include "Settings/SettingsWindowController.h"
#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Displays.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/Window/QtWindowFrame.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

PermissionGuide& PermissionGuide::shared() { return *HostServices::current().service<PermissionGuide>(); }

PermissionGuide::PermissionGuide() = default;
PermissionGuide::~PermissionGuide() = default;

void PermissionGuide::start(const std::vector<PermissionKind>& kinds, AppState& appState)
{
    state = &appState;
    if (model.relaunching.value()) return;
    ++sessionGeneration;
    queue = plan(kinds);
    model.step = 0;
    if (queue.empty()) {
        if (needsRelaunch()) relaunch();
        return;
    }
    model.total = int(queue.size());
    // The announcement comes before the value is stored: check on a later pass.
    std::weak_ptr<PermissionGuide> weak = weak_from_this();
    subscription = appState.observeWillChange([weak] {
        MainQueue::async([weak] {
            if (auto guide = weak.lock()) guide->checkGranted();
        });
    });
    next();
    if (onActiveChanged) onActiveChanged();
}

void PermissionGuide::stop()
{
    ++sessionGeneration;
    subscription.cancel();
    ++m_followToken;
    if (panel) {
        panel->hide();
        // The close button's press may be what called this: the panel goes once that is over.
        if (auto* view = panel->findChild<PermissionGuideView*>()) view->detach();
        panel.release()->deleteLater();
    }
    queue.clear();
    model.granted = false;
    model.relaunching = false;
    if (onActiveChanged) onActiveChanged();
}

void PermissionGuide::checkGranted()
{
    if (model.granted.value()) return;
    if (!panel || !panel->isVisible()) return;
    if (!isGranted(model.kind.value())) return;
    Log::app().notice(QStringLiteral("授权引导：%1 已开启").arg(PermissionKinds::paneTitle(model.kind.value())));
    const int generation = sessionGeneration;
    model.granted = true;
    std::weak_ptr<PermissionGuide> weak = weak_from_this();
    MainQueue::after(
        seconds(0.9),
        [weak, generation] {
            auto guide = weak.lock();
            if (guide && guide->sessionGeneration == generation && guide->model.granted.value()) guide->next();
        },
        currentScheduler());
}

void PermissionGuide::next()
{
    std::erase_if(queue, [this](PermissionKind kind) { return isGranted(kind); });
    if (queue.empty()) {
        finish();
        return;
    }
    const PermissionKind kind = queue.front();
    queue.erase(queue.begin());
    model.kind = kind;
    model.step = model.step.value() + 1;
    model.total = model.step.value() + int(queue.size());
    Log::app().notice(QStringLiteral("授权引导：第 %1/%2 步，%3")
                          .arg(model.step.value())
                          .arg(model.total.value())
                          .arg(PermissionKinds::paneTitle(kind)));
    model.granted = false;
    sawSettingsWindow = false;
    model.relaunching = false;
    PermissionKinds::open(kind);
    showPanel();
}

void PermissionGuide::finish()
{
    if (needsRelaunch()) {
        relaunch();
        return;
    }
    Log::app().notice(QStringLiteral("授权引导：全部完成"));
    stop();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == SettingsWindowController::windowID && window->isVisible()) {
            Foreground::bring(window);
            return;
        }
}

void PermissionGuide::relaunch()
{
    if (model.relaunching.value()) return;
    Log::app().notice(QStringLiteral("授权引导：重启 Tovrane 让输入监控生效"));
    const int generation = sessionGeneration;
    model.relaunching = true;
    showPanel();
    std::weak_ptr<PermissionGuide> weak = weak_from_this();
    MainQueue::after(
        seconds(1.5),
        [weak, generation] {
            auto guide = weak.lock();
            if (guide && guide->sessionGeneration == generation) AppState::relaunch(true);
        },
        currentScheduler());
}

namespace {

// The guide's panel: transparent around the card, with the card's soft shadow drawn in the margin
// (below the card only where the card does not cover it, since the card is translucent).
class GuidePanelWindow final : public QWidget {
public:
    GuidePanelWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const int m = int(PermissionGuide::shadowMargin);
        const QRectF card = QRectF(rect()).adjusted(m, m, -m, -m);
        constexpr double radius = 16, drop = 4;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath cardPath;
        cardPath.addRoundedRect(card, radius, radius);
        painter.setClipPath(outside.subtracted(cardPath));
        painter.setPen(Qt::NoPen);
        // Layers growing outwards: where they overlap (near the card) the shadow is darkest.
        const int layers = m - int(drop);
        for (int i = layers; i >= 1; --i) {
            painter.setBrush(QColor(0, 0, 0, 5));
            const QRectF r = card.adjusted(-i, -i + drop, i, i + drop).intersected(QRectF(rect()));
            painter.drawRoundedRect(r, radius + i, radius + i);
        }
    }
};

}  // namespace

void PermissionGuide::showPanel()
{
    if (!panel) {
        panel = std::make_unique<GuidePanelWindow>();
        panel->setFixedSize(int(panelSize.width + 2 * shadowMargin), int(panelSize.height + 2 * shadowMargin));
        std::weak_ptr<PermissionGuide> weak = weak_from_this();
        auto* view = new PermissionGuideView(
            model,
            [weak] {
                if (auto guide = weak.lock()) guide->stop();
            },
            panel.get());
        auto* layout = new QVBoxLayout(panel.get());
        const int m = int(shadowMargin);
        layout->setContentsMargins(m, m, m, m);
        layout->addWidget(view);
    }
    place();
    panel->show();
    panel->raise();
    if (QWindow* window = panel->windowHandle()) ApplicationControl::current().showOnAllDesktops(*window);
    follow(++m_followToken);
}

void PermissionGuide::follow(int token)
{
    std::weak_ptr<PermissionGuide> weak = weak_from_this();
    MainQueue::after(
        seconds(0.25),
        [weak, token] {
            auto guide = weak.lock();
            if (!guide || guide->m_followToken != token || !guide->panel) return;
            guide->place();
            if (guide->m_followToken == token && guide->panel) guide->follow(token);
        },
        currentScheduler());
}

void PermissionGuide::place()
{
    if (!panel) return;
    Displays& displays = Displays::current();
    // Everything here is the card's frame; the window is larger by the shadow's margin.
    const Rect current = cardFrame();
    auto moveTo = [&](Point origin) {
        if (origin == current.origin) return;
        const Rect card{origin, panelSize};
        QtWindowFrame::setFrame(*panel, card.insetBy(-shadowMargin, -shadowMargin));
    };
    if (const auto s = settingsWindowFrame()) {
        sawSettingsWindow = true;
        std::optional<Rect> bounds;
        for (const auto& screen : displays.displays())
            if (screen.frame.intersects(*s)) {
                bounds = screen.visibleFrame;
                break;
            }
        if (!bounds) {
            if (const auto main = displays.mainDisplay())
                bounds = main->visibleFrame;
            else
                bounds = *s;
        }
        moveTo(panelOrigin(*s, *bounds));
        return;
    }
    if (!sawSettingsWindow || model.relaunching.value()) {
        if (const auto main = displays.mainDisplay())
            moveTo({main->visibleFrame.midX() - panelSize.width / 2, main->visibleFrame.minY() + 40});
        return;
    }
    Log::app().notice(QStringLiteral("授权引导：系统设置已关闭，引导收起"));
    stop();
}

Rect PermissionGuide::cardFrame() const
{
    if (!panel) return {};
    return QtWindowFrame::frame(*panel).insetBy(shadowMargin, shadowMargin);
}

bool PermissionGuide::isGranted(PermissionKind kind) const
{
    if (grantedOverride) return grantedOverride(kind);
    if (!state) return false;
    switch (kind) {
    case PermissionKind::accessibility: return state->accessibilityGranted.value();
    case PermissionKind::inputMonitoring: return state->inputMonitoringGranted.value();
    case PermissionKind::pasteboard: return state->pasteboardAccess.value() == PasteboardAccess::Status::allowed;
    case PermissionKind::fullDiskAccess: return state->fullDiskAccessGranted;
    }
    return false;
}

std::vector<PermissionKind> PermissionGuide::plan(const std::vector<PermissionKind>& kinds) const
{
    std::vector<PermissionKind> steps;
    for (PermissionKind kind : kinds) {
        if (isGranted(kind)) continue;
        if (kind == PermissionKind::inputMonitoring && PermissionKinds::accessibilityCoversInputMonitoring()) {
            if (isGranted(PermissionKind::accessibility)) continue;
            kind = PermissionKind::accessibility;
        }
        if (std::find(steps.begin(), steps.end(), kind) == steps.end()) steps.push_back(kind);
    }
    return steps;
}

bool PermissionGuide::needsRelaunch() const
{
    return !grantedOverride && state && PermissionKinds::accessibilityCoversInputMonitoring()
           && state->accessibilityGranted.value() && !state->inputMonitoringGranted.value();
}

std::optional<Rect> PermissionGuide::settingsWindowFrame()
{
    std::optional<int> pid;
    for (const auto& app : Workspace::current().runningApplications())
        if (app.bundleIdentifier == QStringLiteral("com.apple.systempreferences")) {
            pid = app.pid;
            break;
        }
    if (!pid) return std::nullopt;
    for (const auto& window : WindowServer::current().onScreenWindows()) {
        if (window.ownerPID != *pid || window.layer != 0) continue;
        if (!(window.bounds.size.width > 300 && window.bounds.size.height > 200)) continue;
        const auto screens = Displays::current().displays();
        if (screens.empty()) return std::nullopt;
        Rect frame = window.bounds;
        frame.origin.y = screens.front().frame.maxY() - window.bounds.maxY();
        return frame;
    }
    return std::nullopt;
}

Point PermissionGuide::panelOrigin(const Rect& s, const Rect& bounds)
{
    const double w = panelSize.width;
    const double h = panelSize.height;
    const Point candidates[] = {
        {s.midX() - w / 2, s.minY() - h - 12},  // below
        {s.maxX() + 12, s.midY() - h / 2},  // right
        {s.minX() - w - 12, s.midY() - h / 2},  // left
        {s.midX() - w / 2, s.maxY() + 12},  // above
    };
    for (const Point& origin : candidates)
        if (bounds.contains(Rect{origin, panelSize})) return origin;
    return {s.maxX() - w - 16, s.maxY() - h - 60};
}
