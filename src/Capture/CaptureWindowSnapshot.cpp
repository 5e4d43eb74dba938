#include "Capture/CaptureWindowSnapshot.h"

#include "Base/Locked.h"
#include "Platform/Accessibility.h"
#include "Platform/Permissions.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowLevel.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/Window/AXElement.h"

#include <QFileInfo>

#include <atomic>
#include <map>
#include <unordered_map>

namespace CaptureWindowSnapshot {

namespace {

// The Electron verdict per bundle path, for the life of the process.
Locked<std::map<QString, bool>>& chromiumPathCache()
{
    static Locked<std::map<QString, bool>> cache;
    return cache;
}
constexpr std::size_t chromiumPathCacheLimit = 256;
std::atomic<int> electronFileTestCount{0};

constexpr double dockMessagingTimeout = 0.05;
constexpr double smallestDockBar = 8;
constexpr double smallestTarget = 8;
constexpr double coverShare = 0.9;
constexpr double menuBarMaxHeight = 60;
constexpr double statusMinHeight = 44;
const QString windowServerOwner = QStringLiteral("Window Server");
const QString menubarName = QStringLiteral("Menubar");
const QString notificationCenterID = QStringLiteral("com.apple.notificationcenterui");

bool hasArea(const Rect& r) { return !r.isNull() && !r.isEmpty(); }

bool coversADisplay(const Rect& bounds, const std::vector<Rect>& allScreens)
{
    for (const Rect& d : allScreens) {
        if (!(d.width() > 0 && d.height() > 0)) continue;
        const Rect overlap = bounds.intersection(d);
        if (overlap.isNull()) continue;
        if (overlap.width() * overlap.height() >= coverShare * d.width() * d.height()) return true;
    }
    return false;
}

std::optional<Rect> usableDockBar(const AXUIElement& child)
{
    if (const auto frame = AX::axValue<Rect>(child, QStringLiteral("AXFrame"), AXValueType::cgRect)) {
        if (!frame->isNull() && frame->width() > 0 && frame->height() > 0) return *frame;
    }
    const auto position = AX::axValue<Point>(child, QStringLiteral("AXPosition"), AXValueType::cgPoint);
    const auto size = AX::axValue<Size>(child, QStringLiteral("AXSize"), AXValueType::cgSize);
    if (position && size && size->width > 0 && size->height > 0) return Rect(*position, *size);
    return std::nullopt;
}

}  // namespace

Rect localRect(const Rect& global, const Rect& screen)
{
    return Rect(global.minX() - screen.minX(), screen.maxY() - global.maxY(), global.width(), global.height());
}

const std::vector<QString>& chromiumBundlePrefixes()
{
    static const std::vector<QString> prefixes{
        QStringLiteral("com.google.Chrome"),      QStringLiteral("org.chromium."),
        QStringLiteral("com.microsoft.edgemac"),  QStringLiteral("com.brave.Browser"),
        QStringLiteral("company.thebrowser."),    QStringLiteral("com.vivaldi.Vivaldi"),
        QStringLiteral("com.operasoftware."),     QStringLiteral("com.microsoft.VSCode"),
        QStringLiteral("com.visualstudio.code"),  QStringLiteral("com.todesktop.230313mzl4w4u92"),
        QStringLiteral("com.google.antigravity"), QStringLiteral("com.exafunction.windsurf"),
        QStringLiteral("com.electron."),          QStringLiteral("com.tinyspeck.slackmacgap"),
        QStringLiteral("com.hnc.Discord"),        QStringLiteral("notion.id"),
        QStringLiteral("com.figma.Desktop"),      QStringLiteral("md.obsidian"),
        QStringLiteral("com.openai.codex"),
    };
    return prefixes;
}

bool isChromiumApp(const std::optional<QString>& bundleID, const std::optional<QUrl>& bundleURL)
{
    if (bundleID)
        for (const QString& prefix : chromiumBundlePrefixes())
            if (bundleID->startsWith(prefix, Qt::CaseSensitive)) return true;
    if (!bundleURL) return false;
    const QString key = bundleURL->path();
    auto& cache = chromiumPathCache();
    const std::optional<bool> cached = cache.withLock([&](const std::map<QString, bool>& c) -> std::optional<bool> {
        const auto it = c.find(key);
        if (it == c.end()) return std::nullopt;
        return it->second;
    });
    if (cached) return *cached;
    // The file test, outside the lock.
    ++electronFileTestCount;
    const QString framework = key + QStringLiteral("/Contents/Frameworks/Electron Framework.framework");
    const bool verdict = QFileInfo::exists(framework);
    cache.withLock([&](std::map<QString, bool>& c) {
        if (c.size() > chromiumPathCacheLimit) c.clear();
        c[key] = verdict;
    });
    return verdict;
}

int electronFileTests() { return electronFileTestCount.load(); }

void clearChromiumPathCache()
{
    chromiumPathCache().withLock([](std::map<QString, bool>& c) { c.clear(); });
}

RawWindows rawWindows()
{
    RawWindows result;
    struct Owner {
        std::optional<QString> bundleID;
        bool isChromium = false;
    };
    std::unordered_map<int, Owner> owners;
    std::optional<std::unordered_map<int, Workspace::RunningApplication>> running;
    for (const WindowServer::WindowInfo& info : WindowServer::current().onScreenWindows()) {
        auto owner = owners.find(info.ownerPID);
        if (owner == owners.end()) {
            if (!running) {
                // The running applications, read once for this call.
                running.emplace();
                for (auto& app : Workspace::current().runningApplications()) running->emplace(app.pid, std::move(app));
            }
            Owner o;
            // A process that has gone meanwhile has no bundle and is not Chromium.
            if (const auto app = running->find(info.ownerPID); app != running->end()) {
                o.bundleID = app->second.bundleIdentifier;
                o.isChromium = isChromiumApp(app->second.bundleIdentifier, app->second.bundleURL);
            }
            owner = owners.emplace(info.ownerPID, o).first;
        }
        CaptureRawWindow w;
        w.windowID = info.number;
        w.ownerPID = info.ownerPID;
        w.bundleID = owner->second.bundleID;
        if (!info.ownerName.isEmpty()) w.ownerName = info.ownerName;
        w.name = info.title;
        w.layer = info.layer;
        w.alpha = info.alpha;
        w.bounds = info.bounds;
        w.isChromium = owner->second.isChromium;
        if (!result.dockPID && w.bundleID == dockBundleID) result.dockPID = w.ownerPID;
        result.windows.push_back(std::move(w));
    }
    return result;
}

std::optional<Rect> fetchDockBarRect(std::int32_t pid)
{
    if (pid <= 0) return std::nullopt;
    if (!SystemPermissions::current().isProcessTrusted(false)) return std::nullopt;
    const AXUIElement dock = Accessibility::current().application(pid);
    dock.setMessagingTimeout(dockMessagingTimeout);
    for (const AXUIElement& child : AX::axElements(dock, QStringLiteral("AXChildren"))) {
        child.setMessagingTimeout(dockMessagingTimeout);
        if (AX::value<QString>(child, QStringLiteral("AXRole")) != QStringLiteral("AXList")) continue;
        const auto bar = usableDockBar(child);
        if (!bar) continue;
        if (bar->width() >= smallestDockBar && bar->height() >= smallestDockBar) return bar;
    }
    return std::nullopt;
}

std::vector<CaptureWindowTarget> targets(const std::vector<CaptureRawWindow>& windows, const Rect& screen,
                                         const std::vector<Rect>& allScreens, const std::set<std::uint32_t>& excludedWindowIDs,
                                         std::int32_t ownPID, const std::optional<Rect>& dockBarRect)
{
    using WindowLevel::Key;
    const int normal = WindowLevel::forKey(Key::normal);
    const int dock = WindowLevel::forKey(Key::dock);
    const int mainMenu = WindowLevel::forKey(Key::mainMenu);
    const int status = WindowLevel::forKey(Key::status);
    const int popUpMenu = WindowLevel::forKey(Key::popUpMenu);
    const int desktopIcon = WindowLevel::forKey(Key::desktopIcon);

    std::vector<CaptureWindowTarget> list;
    bool dockBarAdded = false;
    for (const CaptureRawWindow& w : windows) {
        if (excludedWindowIDs.count(w.windowID)) continue;
        if (!(w.alpha > 0.01)) continue;
        if (w.bounds.width() < smallestTarget || w.bounds.height() < smallestTarget) continue;
        const bool covers = coversADisplay(w.bounds, allScreens);
        const bool isDockApp = w.bundleID == dockBundleID;

        if (isDockApp && w.layer == dock) {
            if (!dockBarAdded && dockBarRect) {
                const Rect onScreen = dockBarRect->intersection(screen);
                if (hasArea(onScreen)) {
                    CaptureWindowTarget bar;
                    bar.windowID = w.windowID;
                    bar.ownerPID = w.ownerPID;
                    bar.bundleID = w.bundleID;
                    bar.ownerName = w.ownerName;
                    bar.layer = w.layer;
                    bar.axFrame = *dockBarRect;
                    bar.localRect = localRect(onScreen, screen);
                    bar.isChromium = false;
                    bar.isDock = true;
                    bar.supportsAXProbe = w.ownerPID > 0;
                    list.push_back(std::move(bar));
                    dockBarAdded = true;
                }
            }
            if (covers || dockBarAdded) continue;
        }

        bool kept = false;
        if (w.ownerName == windowServerOwner) {
            kept = w.layer == mainMenu && (w.name == menubarName || w.bounds.height() <= menuBarMaxHeight);
        } else if (w.layer == normal) {
            kept = true;
        } else if (w.layer > normal && w.layer < dock) {
            kept = !covers || (w.name && !w.name->isEmpty());
        } else if (w.layer == mainMenu) {
            kept = w.bounds.height() <= menuBarMaxHeight;
        } else if (w.layer == status) {
            kept = w.bounds.height() > statusMinHeight && !covers;
        } else if (w.layer == popUpMenu) {
            kept = !covers;
        } else if (w.layer > normal) {
            kept = false;
        } else {
            kept = w.bundleID == notificationCenterID && w.layer >= desktopIcon - 10 && !covers;
        }
        if (!kept) continue;

        const Rect onScreen = w.bounds.intersection(screen);
        if (!hasArea(onScreen)) continue;
        CaptureWindowTarget t;
        t.windowID = w.windowID;
        t.ownerPID = w.ownerPID;
        t.bundleID = w.bundleID;
        t.ownerName = w.ownerName;
        t.layer = w.layer;
        t.axFrame = w.bounds;
        t.localRect = localRect(onScreen, screen);
        t.isChromium = w.isChromium;
        t.isDock = isDockApp;
        t.supportsAXProbe = w.ownerPID > 0 && !w.isChromium && w.ownerPID != ownPID && w.ownerName != windowServerOwner;
        list.push_back(std::move(t));
    }
    return list;
}

}  // namespace CaptureWindowSnapshot
