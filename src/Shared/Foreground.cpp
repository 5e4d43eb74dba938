#include "Shared/Foreground.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/Accessibility.h"
#include "Platform/ApplicationControl.h"
#include "Platform/CurrentScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace Foreground {

namespace {

void raiseAndActivate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void bring(QWidget* window)
{
    if (!window) return;
    ApplicationControl::current().activate();
    raiseAndActivate(window);

    MainQueue::after(
        seconds(0.2),
        [guarded = QPointer<QWidget>(window)] {
            if (!guarded || !guarded->isVisible()) return;
            if (ApplicationControl::current().isActive()) return;
            Accessibility& accessibility = Accessibility::current();
            const AXUIElement own = accessibility.application(int(QCoreApplication::applicationPid()));
            const AXError error = accessibility.setAttributeValue(own, QStringLiteral("AXFrontmost"), AXAnyValue(true));
            if (error != AXError::success) Log::app().error(QStringLiteral("无法把窗口切到前台：%1").arg(axErrorCode(error)));
            guarded->raise();
            guarded->activateWindow();
        },
        currentScheduler());
}

}  // namespace Foreground
