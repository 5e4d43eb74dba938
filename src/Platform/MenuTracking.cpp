#include "Platform/MenuTracking.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QThread>
#include <QTimer>

namespace {

// Sees every menu of the application shown and hidden.
class MenuEventFilter final : public QObject {
public:
    explicit MenuEventFilter(MenuTrackingCenter& center) : m_center(center) { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide) return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu) return false;
        m_center.post(
            type == QEvent::Show ? MenuTrackingCenter::Event::didBeginTracking : MenuTrackingCenter::Event::didEndTracking, menu);
        return false;
    }

private:
    MenuTrackingCenter& m_center;
};

// How often a block waiting for the default mode looks again while a popup or a nested loop runs.
constexpr int defaultModeRetryMs = 10;

void runWhenIdle(std::function<void()> work, int delayMs)
{
    QTimer::singleShot(delayMs, qApp, [work = std::move(work)]() mutable {
        if (MenuTracking::isEventTracking())
            runWhenIdle(std::move(work), defaultModeRetryMs);
        else
            work();
    });
}

}  // namespace

MenuTrackingCenter& MenuTrackingCenter::application()
{
    static MenuTrackingCenter* center = [] {
        auto* c = new MenuTrackingCenter;  // for the life of the process
        if (QCoreApplication* app = QCoreApplication::instance()) {
            auto* filter = new MenuEventFilter(*c);
            filter->setParent(app);
            app->installEventFilter(filter);
        }
        return c;
    }();
    return *center;
}

bool MenuTracking::isEventTracking()
{
    if (QApplication::activePopupWidget()) return true;
    // The main loop itself is level 1; a loop run inside it is a menu's or a dialog's.
    return QThread::currentThread()->loopLevel() > 1;
}

void MenuTracking::performInDefaultMode(std::function<void()> work) { runWhenIdle(std::move(work), 0); }

void MenuTracking::cancelTracking(QMenu& menu)
{
    if (menu.isVisible()) menu.hide();
}
