#include "Clipboard/Controller/ClipboardPasteTarget.h"

#include "Platform/Host.h"
#include "Platform/Permissions.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/Window/AXElement.h"
#include "Shared/Window/FocusInspector.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

ClipboardPasteTarget::ClipboardPasteTarget(int pid_) : pid(pid_)
{
    ::Host& host = ::Host::current();
    if (pid == int(QCoreApplication::applicationPid())) {
        isLocal = true;
        if (QWindow* key = QGuiApplication::focusWindow()) localWindow = host.windowServer().windowNumber(*key);
        return;
    }
    if (!host.permissions().isProcessTrusted()) return;
    AXUIElement app = host.accessibility().application(pid);
    app.setMessagingTimeout(applicationTimeout);
    application = app;
    window = AX::axElement(app, QStringLiteral("AXFocusedWindow"));
    if (std::optional<AXUIElement> focused = AX::axElement(app, QStringLiteral("AXFocusedUIElement"))) {
        focused->setMessagingTimeout(inputTimeout);
        if (FocusInspector::focusKind(*focused) == FocusKind::text) input = *focused;
    }
}

bool ClipboardPasteTarget::isCurrent() const
{
    ::Host& host = ::Host::current();
    const std::optional<Workspace::RunningApplication> front = host.workspace().frontmostApplication();
    if (!front || front->pid != pid) return false;
    if (isLocal) {
        QWindow* key = QGuiApplication::focusWindow();
        return localWindow && key && host.windowServer().windowNumber(*key) == localWindow;
    }
    if (!application) return true;
    if (window) {
        const std::optional<AXUIElement> now = AX::axElement(*application, QStringLiteral("AXFocusedWindow"));
        if (!now || !(*now == *window)) return false;
    }
    if (input) {
        const std::optional<AXUIElement> now = AX::axElement(*application, QStringLiteral("AXFocusedUIElement"));
        return now && *now == *input;
    }
    return true;
}

bool ClipboardPasteTarget::focusOnItsWay() const
{
    if (isLocal) return false;
    const std::optional<Workspace::RunningApplication> front = ::Workspace::current().frontmostApplication();
    if (!front || front->pid == int(QCoreApplication::applicationPid())) return true;
    if (front->pid != pid || !application) return false;
    if (window && !AX::axElement(*application, QStringLiteral("AXFocusedWindow"))) return true;
    return input && !AX::axElement(*application, QStringLiteral("AXFocusedUIElement"));
}
