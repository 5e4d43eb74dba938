#include "Clipboard/Controller/ClipboardPasteTarget.h"

#include "Platform/Host.h"
#include "Platform/Permissions.h"
#include "Platform/WindowServer.h"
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
