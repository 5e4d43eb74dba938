// Read-only looks at the Finder and at windows, through accessibility, the workspace and the
// window server; none of them waits or posts input.
#include "App/SelfTest/SelfTest.h"

#include "Platform/Accessibility.h"
#include "Platform/Displays.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/Window/FocusInspector.h"
#include "Shared/Window/QtWindowFrame.h"

#include <QDir>
#include <QUrl>
#include <QWidget>

#include <algorithm>

#include <unistd.h>

QString SelfTest::finderBundleID()
{
    Workspace& workspace = Workspace::current();
    if (const std::optional<QUrl> handler = workspace.defaultApplication(QUrl::fromLocalFile(QDir::tempPath())))
        if (const std::optional<QString> id = workspace.applicationIdentifier(handler->toLocalFile())) return *id;
    return QStringLiteral("com.apple.finder");
}

std::optional<AXUIElement> SelfTest::finderApplication() const
{
    const QString finder = finderBundleID();
    for (const Workspace::RunningApplication& app : Workspace::current().runningApplications())
        if (app.bundleIdentifier == finder) return Accessibility::current().application(app.pid);
    return std::nullopt;
}

std::vector<AXUIElement> SelfTest::finderWindows() const
{
    const std::optional<AXUIElement> finder = finderApplication();
    if (!finder) return {};
    AXAnyValue value;
    if (Accessibility::current().copyAttributeValue(*finder, QStringLiteral("AXWindows"), value) != AXError::success) return {};
    const AXAnyValue::Array* array = value.array();
    if (!array) return {};
    std::vector<AXUIElement> windows;
    for (const AXAnyValue& entry : *array) {
        const AXUIElement* element = entry.element();
        if (!element) return {};
        windows.push_back(*element);
    }
    return windows;
}

std::optional<QString> SelfTest::finderTitle() const
{
    const std::optional<AXUIElement> finder = finderApplication();
    if (!finder) return std::nullopt;
    AXAnyValue value;
    if (Accessibility::current().copyAttributeValue(*finder, QStringLiteral("AXFocusedWindow"), value) != AXError::success)
        return std::nullopt;
    const AXUIElement* window = value.element();
    if (!window) return std::nullopt;
    return FocusInspector::string(*window, QStringLiteral("AXTitle"));
}

bool SelfTest::titleNames(const std::optional<QString>& title, const QString& folder)
{
    if (!title) return false;
    return *title == folder || title->startsWith(folder + QStringLiteral(" - "))
           || title->startsWith(folder + QStringLiteral(" — "));
}

std::vector<QString> SelfTest::finderWindowTitles() const
{
    std::vector<QString> titles;
    for (const AXUIElement& window : finderWindows())
        if (const std::optional<QString> title = FocusInspector::string(window, QStringLiteral("AXTitle")))
            titles.push_back(*title);
    return titles;
}

void SelfTest::closeFinderWindows(const std::function<bool(const QString&)>& where) const
{
    Accessibility& ax = Accessibility::current();
    for (const AXUIElement& window : finderWindows()) {
        if (std::find(m_finderWindowsBefore.begin(), m_finderWindowsBefore.end(), window) != m_finderWindowsBefore.end())
            continue;
        const std::optional<QString> title = FocusInspector::string(window, QStringLiteral("AXTitle"));
        if (!title || !where(*title)) continue;
        AXAnyValue button;
        if (ax.copyAttributeValue(window, QStringLiteral("AXCloseButton"), button) != AXError::success) continue;
        if (const AXUIElement* element = button.element()) ax.performAction(*element, QStringLiteral("AXPress"));
    }
}

bool SelfTest::holdsKeyboard(const QWidget& window) const
{
    const QWindow* handle = window.windowHandle();
    return handle && window.isVisible() && WindowServer::current().holdsKeyboard(*handle);
}

bool SelfTest::windowServerHas(const QWindow* window, Point at)
{
    const std::optional<std::int64_t> number = window ? WindowServer::current().windowNumber(*window) : std::nullopt;
    const std::optional<WindowServer::WindowInfo> hit = WindowServer::current().windowAt(at);
    return number && hit && std::int64_t(hit->number) == *number;
}

std::optional<Rect> SelfTest::frame(const AXUIElement& element) const
{
    Accessibility& ax = Accessibility::current();
    AXAnyValue position;
    AXAnyValue size;
    if (ax.copyAttributeValue(element, QStringLiteral("AXPosition"), position) != AXError::success) return std::nullopt;
    if (ax.copyAttributeValue(element, QStringLiteral("AXSize"), size) != AXError::success) return std::nullopt;
    const AXValue* p = position.value();
    const AXValue* s = size.value();
    Point origin;
    Size extent;
    if (!p || !s || !p->get(origin) || !s->get(extent)) return std::nullopt;
    return Rect(origin, extent);
}

Point SelfTest::windowCenter(const Rect& frame, std::optional<double> firstScreenMaxY)
{
    const double height = firstScreenMaxY.value_or(frame.maxY());
    return {frame.midX(), height - frame.midY()};
}

Point SelfTest::windowCenter() const
{
    if (!m_window) return {};
    const Rect frame = QtWindowFrame::frame(*m_window);
    const std::vector<Displays::Display> displays = Displays::current().displays();
    // The displays are listed from the top-left origin; the first one's height is the maximum y
    // of its frame in the window system's bottom-left coordinates when it is the main display.
    std::optional<double> maxY;
    if (!displays.empty()) maxY = displays.front().frame.maxY();
    return windowCenter(frame, maxY);
}

bool SelfTest::menuAbove(std::int64_t windowNumber) const
{
    const int own = int(::getpid());
    std::vector<WindowServer::WindowInfo> mine;
    for (const WindowServer::WindowInfo& info : WindowServer::current().onScreenWindows())
        if (info.ownerPID == own) mine.push_back(info);
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (std::int64_t(mine[i].number) != windowNumber) continue;
        for (std::size_t j = 0; j < i; ++j)
            if (mine[j].layer >= mine[i].layer) return true;
        return false;
    }
    return false;
}

QString SelfTest::describe(EventFlags flags)
{
    QString out;
    if (flags & EventFlag::control) out += QStringLiteral("⌃");
    if (flags & EventFlag::option) out += QStringLiteral("⌥");
    if (flags & EventFlag::shift) out += QStringLiteral("⇧");
    if (flags & EventFlag::command) out += QStringLiteral("⌘");
    return out.isEmpty() ? L("无") : out;
}
