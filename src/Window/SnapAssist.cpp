#include "Window/SnapAssist.h"

#include "Base/SerialQueue.h"
#include "Platform/ApplicationControl.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Window/AXElement.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Window/SnapAssistPanel.h"
#include "Window/SnapAssistView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <unistd.h>

namespace {

constexpr Duration assistFadeFrame = std::chrono::milliseconds(16);

// The icon of applications that have none: the icon theme's, else the workspace's icon for
// applications, else a window symbol (a desktop without an icon theme).
QIcon genericAssistIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull()) icon = Workspace::current().iconForContentType(QStringLiteral("com.apple.application"));
    if (!icon.isNull()) return icon;
    // A plain window: a rounded frame with a title bar.
    QPixmap pixmap(104, 104);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(4, 8, 44, 36);
    QPainterPath body;
    body.addRoundedRect(frame, 6, 6);
    painter.fillPath(body, QColor(236, 238, 242));
    painter.setClipPath(body);
    painter.fillRect(QRectF(frame.x(), frame.y(), frame.width(), 9), QColor(120, 132, 150));
    painter.setClipping(false);
    painter.setPen(QPen(QColor(96, 106, 122), 1.5));
    painter.drawPath(body);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

SnapAssist::SnapAssist(Choose choose, Executor scan) : onChoose(std::move(choose)), m_scan(std::move(scan))
{
    std::weak_ptr<int> alive = m_alive;
    model.onChoose = [this, alive](const SnapAssistModel::Candidate& candidate) {
        if (!alive.lock()) return;
        hide();
        if (onChoose) onChoose(candidate.window, area);
    };
    model.onCancel = [this, alive] {
        if (alive.lock()) hide();
    };
}

SnapAssist::~SnapAssist()
{
    // A scan still in flight drops its result.
    activeToken.withLock([](int& token) { ++token; });
}

SerialQueue& SnapAssist::scanQueue()
{
    static SerialQueue queue(QStringLiteral("Tovrane.SnapAssist.scan"));
    return queue;
}

void SnapAssist::show(const Rect& offerArea, std::optional<std::uint32_t> excluding)
{
    const int token = activeToken.withLock([](int& value) { return ++value; });
    std::vector<WindowEntry> entries = collectWindowEntries(excluding);
    if (entries.empty()) {
        hide();
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    Locked<int> current = activeToken;  // shares the cell
    auto work = [this, alive, current, token, offerArea, entries = std::move(entries)] {
        const auto cancelled = [&current, token] { return current.read() != token; };
        auto candidates = resolveCandidates(entries, cancelled);
        MainQueue::async([this, alive, current, token, offerArea, candidates = std::move(candidates)]() mutable {
            if (!alive.lock() || current.read() != token) return;
            m_scanning.reset();
            if (candidates.empty())
                hide();
            else
                present(std::move(candidates), offerArea);
        });
    };
    ++m_scansQueued;
    m_scanning = token;
    if (m_scan)
        m_scan(std::move(work));
    else
        scanQueue().async(std::move(work));
}

void SnapAssist::hide()
{
    activeToken.withLock([](int& token) { ++token; });
    m_scanning.reset();
    ++m_fadeGeneration;
    FrontAppTracker::shared().snapAssistActive.write(false);
    const std::optional<int> behind = std::exchange(m_frontBehind, std::nullopt);
    if (panel && panel->isVisible()) panel->hide();
    if (!model.candidates.value().empty()) model.candidates.set({});
    // Handed back only while the program is still in front: a click elsewhere has chosen already.
    // The program may have come forward only after presenting asked for it: then too.
    if (const auto back = std::exchange(m_returnFront, std::nullopt).value_or(behind.value_or(0)); back > 0) {
        Workspace& workspace = Workspace::current();
        const auto front = workspace.frontmostApplication();
        if (front && front->pid == int(::getpid())) workspace.activate(back);
    }
}

std::vector<SnapAssist::WindowEntry> SnapAssist::collectWindowEntries(std::optional<std::uint32_t> excluding)
{
    const std::vector<WindowServer::WindowInfo> windows = WindowServer::current().onScreenWindows();
    if (windows.empty()) return {};
    const int own = int(::getpid());

    // The regular applications' names and icons, looked up once in this pass.
    struct AppLook {
        bool regular = false;
        QString name;
        QIcon icon;
    };
    std::optional<std::map<int, AppLook>> apps;
    std::optional<QIcon> generic;

    std::vector<WindowEntry> entries;
    for (const auto& info : windows) {
        if (info.number == 0 || (excluding && info.number == *excluding)) continue;
        if (info.ownerPID == 0 || info.ownerPID == own) continue;
        if (info.layer != 0) continue;
        if (!(info.alpha > 0)) continue;
        const Rect bounds = info.bounds.standardized();
        if (bounds.isNull() || !(bounds.width() >= minWindowWidth) || !(bounds.height() >= minWindowHeight)) continue;
        if (!apps) {
            apps.emplace();
            for (const auto& app : Workspace::current().runningApplications())
                (*apps)[app.pid] = {app.activationPolicy == RunningApplication::ActivationPolicy::regular,
                                    app.localizedName.value_or(QString()), app.icon};
        }
        auto app = apps->find(info.ownerPID);
        if (app == apps->end() || !app->second.regular) continue;
        if (app->second.icon.isNull()) {
            if (!generic) generic = genericAssistIcon();
            app->second.icon = *generic;
        }
        // Where windows carry icons of their own (X11), the window's comes first.
        const QIcon own = WindowServer::current().windowIcon(info.number);
        entries.push_back({info.number, info.ownerPID, app->second.name, own.isNull() ? app->second.icon : own});
    }
    return entries;
}

std::vector<SnapAssistModel::Candidate> SnapAssist::resolveCandidates(const std::vector<WindowEntry>& entries,
                                                                      const std::function<bool()>& isCancelled)
{
    static const QString subroleAttribute = QStringLiteral("AXSubrole");
    static const QString standardWindow = QStringLiteral("AXStandardWindow");
    static const QString minimizedAttribute = QStringLiteral("AXMinimized");
    static const QString positionAttribute = QStringLiteral("AXPosition");
    static const QString titleAttribute = QStringLiteral("AXTitle");

    std::map<int, std::map<std::uint32_t, WindowElement>> byProcess;
    std::vector<SnapAssistModel::Candidate> candidates;
    for (const WindowEntry& entry : entries) {
        if (isCancelled()) return {};
        auto process = byProcess.find(entry.pid);
        if (process == byProcess.end()) {
            std::map<std::uint32_t, WindowElement> numbered;
            for (const WindowElement& window : WindowElement::windows(entry.pid)) {
                if (isCancelled()) return {};
                if (const auto number = window.windowID()) numbered.emplace(*number, window);
            }
            if (isCancelled()) return {};
            process = byProcess.emplace(entry.pid, std::move(numbered)).first;
        }
        const auto found = process->second.find(entry.number);
        if (found == process->second.end()) continue;
        const WindowElement& window = found->second;
        if (AX::value<QString>(window.element, subroleAttribute) != standardWindow) continue;
        if (AX::value<bool>(window.element, minimizedAttribute) == true) continue;
        bool movable = false;
        if (AX::api().isAttributeSettable(window.element, positionAttribute, movable) != AXError::success || !movable) continue;
        QString title = AX::value<QString>(window.element, titleAttribute).value_or(QString());
        if (title.isEmpty()) title = entry.appName;
        candidates.push_back({entry.number, WindowElement(window.element, entry.pid), title, entry.appName, entry.icon});
        if (int(candidates.size()) >= maxCandidates) break;
    }
    return candidates;
}

void SnapAssist::present(std::vector<SnapAssistModel::Candidate> candidates, const Rect& offerArea)
{
    area = offerArea;
    const Rect frame = ScreenGeometry::appKitRect(offerArea).insetBy(panelInset, panelInset);
    model.columns = std::max(1, int(std::floor((frame.width() - 48 + 14) / 190)));
    model.candidates = std::move(candidates);
    model.selection = 0;

    if (!panel) makePanel();
    panel->setGeometry(ScreenGeometry::toQt(frame));
    panel->setWindowOpacity(0);
    panel->show();
    panel->raise();
    // The panel takes the keyboard: where keys go to the front application only, the program comes
    // forward with it (where the window system activates per window this asks nothing).
    Workspace& workspace = Workspace::current();
    const auto before = workspace.frontmostApplication();
    ApplicationControl::current().activate();
    const auto after = workspace.frontmostApplication();
    const int own = int(::getpid());
    if (before && before->pid != own && after && after->pid == own) m_returnFront = before->pid;
    m_frontBehind = before && before->pid != own ? std::optional<int>(before->pid) : std::nullopt;
    panel->activateWindow();
    if (QWindow* w = panel->windowHandle()) {
        w->requestActivate();
        ApplicationControl::current().showOnAllDesktops(*w);
    }
    FrontAppTracker::shared().snapAssistActive.write(panel->isActiveWindow());
    fadeIn(++m_fadeGeneration, currentScheduler().uptime());
}

void SnapAssist::fadeIn(int generation, Duration start)
{
    if (generation != m_fadeGeneration || !panel) return;
    const Duration elapsed = currentScheduler().uptime() - start;
    if (elapsed >= fadeDuration) {
        panel->setWindowOpacity(1);
        return;
    }
    panel->setWindowOpacity(std::max(0.0, toSeconds(elapsed) / toSeconds(fadeDuration)));
    std::weak_ptr<int> alive = m_alive;
    MainQueue::after(
        std::min(assistFadeFrame, fadeDuration - elapsed),
        [this, alive, generation, start] {
            if (alive.lock()) fadeIn(generation, start);
        },
        currentScheduler());
}

void SnapAssist::makePanel()
{
    panel = std::make_unique<SnapAssistPanel>();
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SnapAssistView(model, panel.get());
    layout->addWidget(m_view);
    std::weak_ptr<int> alive = m_alive;
    panel->onKey = [this, alive](std::uint16_t keyCode, EventFlags flags) {
        return alive.lock() && model.handleKey(keyCode, flags);
    };
    panel->onResignKey = [this, alive] {
        if (alive.lock()) hide();
    };
}
