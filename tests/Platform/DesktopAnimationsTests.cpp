#include "Platform/Host.h"
#include "Platform/Linux/DesktopAnimations.h"
#include "Base/SerialQueue.h"
#include "Platform/Sim/SimHost.h"

#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Workspace.h"
#include "support/PrivateSessionBus.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>
#include <QVariant>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

bool waitForCondition(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

}  // namespace

// The desktop portal's settings as far as the program reads them; answers on a thread of its own.
class StandInPortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<bool> animations{true};

public Q_SLOTS:
    // The value is wrapped in a second variant, as portals do.
    QDBusVariant Read(const QString& settingsNamespace, const QString& key)
    {
        if (settingsNamespace != QLatin1String("org.gnome.desktop.interface") || key != QLatin1String("enable-animations"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(bool(animations))));
    }
};

class DesktopAnimationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        const std::optional<QString> started = bus.start(&why);
        if (!started) {
            if (why.contains(QLatin1String("not installed"))) GTEST_SKIP() << why.toStdString();
            FAIL() << why.toStdString();
        }
        address = *started;
    }
    void registerPortal()
    {
        thread.start();
        settings.moveToThread(&thread);
        portal = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("standin-portal")));
        ASSERT_TRUE(portal->isConnected());
        ASSERT_TRUE(portal->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(portal->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                                           QDBusConnection::ExportAllSlots));
    }
    void change(const char* settingsNamespace, const char* key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QString::fromUtf8(settingsNamespace) << QString::fromUtf8(key) << QVariant::fromValue(QDBusVariant(value));
        portal->send(signal);
    }
    void TearDown() override
    {
        if (portal) {
            portal->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            QDBusConnection::disconnectFromBus(QStringLiteral("standin-portal"));
        }
        thread.quit();
        thread.wait();
        bus.stop();
    }

    PrivateSessionBus bus;
    QString address;
    QThread thread;
    StandInPortalSettings settings;
    std::unique_ptr<QDBusConnection> portal;
};

TEST_F(DesktopAnimationsTest, FollowsTheDesktopsAnimationSetting)
{
    registerPortal();
    settings.animations = false;
    DesktopAnimations animations(address);
    int heard = 0;
    const auto observing = animations.addObserver([&] { ++heard; });
    animations.start();
    EXPECT_TRUE(animations.reduceMotion());
    EXPECT_EQ(heard, 1);

    change("org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(waitForCondition([&] { return !animations.reduceMotion(); }));
    EXPECT_EQ(heard, 2);
    // Other settings, and values that are not booleans, change nothing.
    change("org.gnome.desktop.interface", "gtk-theme", false);
    change("org.gnome.desktop.interface", "enable-animations", QStringLiteral("no"));
    change("org.gnome.desktop.interface", "enable-animations", false);
    ASSERT_TRUE(waitForCondition([&] { return animations.reduceMotion(); }));
    EXPECT_EQ(heard, 3);
}

TEST_F(DesktopAnimationsTest, WithoutAPortalMotionIsNotReduced)
{
    LogCapture log;
    DesktopAnimations animations(address);
    animations.start();
    EXPECT_FALSE(animations.reduceMotion());
    EXPECT_EQ(log.count(QStringLiteral("不减弱动态效果")), 1);

    DesktopAnimations noBus(QStringLiteral("unix:path=/nonexistent/bus"));
    noBus.start();
    EXPECT_FALSE(noBus.reduceMotion());
    EXPECT_EQ(log.count(QStringLiteral("不减弱动态效果")), 2);
}

TEST(SimWorkspace, ReduceMotionIsAScriptedSwitchToldOnTheMainThread)
{
    SimHost::Scope sim;
    Workspace& workspace = Host::current().workspace();
    EXPECT_FALSE(workspace.accessibilityDisplayShouldReduceMotion());
    int heard = 0;
    bool onMain = true;
    const auto observing = workspace.addAccessibilityDisplayObserver([&] {
        ++heard;
        onMain = onMain && MainQueue::isCurrent();
    });
    std::thread([&] { sim->simWorkspace().setReduceMotion(true); }).join();
    EXPECT_TRUE(workspace.accessibilityDisplayShouldReduceMotion());
    EXPECT_EQ(heard, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 1);
    sim->simWorkspace().setReduceMotion(true);  // no change, no news
    sim->simWorkspace().setReduceMotion(false);
    EXPECT_EQ(heard, 2);
    EXPECT_TRUE(onMain);
}

#include "DesktopAnimationsTests.moc"
