#include "Base/SerialQueue.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimPermissions.h"
#include "Shared/InputDeviceMonitor.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

using Device = SimInputDevices::Device;

Device keyboard(const char* name, int vendor = 1452, int product = 641)
{
    return Device{1, 6, QString::fromUtf8(name), vendor, product};
}
Device mouse(const char* name, int vendor = 1133, int product = 49291)
{
    return Device{1, 2, QString::fromUtf8(name), vendor, product};
}

// Key, button, wheel and movement reports.
void typeKey(SimInputDevices& devices, HIDDeviceRef d) { devices.input(d, 7, 4); }
void click(SimInputDevices& devices, HIDDeviceRef d) { devices.input(d, 9, 1); }
void wheel(SimInputDevices& devices, HIDDeviceRef d) { devices.input(d, 1, 56, -1); }
void move(SimInputDevices& devices, HIDDeviceRef d) { devices.input(d, 1, 48, 5); }

struct Notification {
    std::vector<InputDevice> devices;
    std::set<QString> seen;
};

// A monitor run on the event-tap queue, as the program runs it.
class Monitor : public ::testing::Test {
protected:
    void build(std::unique_ptr<InputDeviceMonitor> m)
    {
        monitor = std::move(m);
        monitor->onDevicesChanged = [this](const std::vector<InputDevice>& list, const std::set<QString>& seen) {
            notifications.push_back({list, seen});
        };
    }
    void start()
    {
        tapQueue.sync([&] { monitor->start(tapQueue); });
        flush();
    }
    void stop()
    {
        tapQueue.sync([&] { monitor->stop(tapQueue); });
        flush();
    }
    // Lets the device callbacks run on the tap queue, then the notifications on the main thread.
    void flush()
    {
        tapQueue.sync([] {});
        QCoreApplication::processEvents();
    }
    std::optional<QString> activeKey() const
    {
        auto d = monitor->activeDevice();
        return d ? std::optional<QString>(d->key) : std::nullopt;
    }
    SimInputDevices& devices() { return sim->devices(); }

    SimHost::Scope sim;
    SerialQueue tapQueue{QStringLiteral("Tovrane.EventTap")};
    std::unique_ptr<InputDeviceMonitor> monitor;
    std::vector<Notification> notifications;
};

TEST_F(Monitor, DescribesDevicesWithTheirKey)
{
    build(InputDeviceMonitor::keyboards());
    devices().connect(keyboard("Magic Keyboard", 1452, 666));
    devices().connect(Device{1, 6, QVariant(), QVariant(), QVariant()});  // no name, no identifiers
    devices().connect(Device{1, 6, QVariant(42), QStringLiteral("x"), 7});  // name and vendor of the wrong type
    start();
    ASSERT_EQ(notifications.size(), 3u);
    std::vector<std::pair<QString, QString>> described;
    for (const auto& d : notifications.back().devices) described.emplace_back(d.key, d.name);
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("1452:666:Magic Keyboard"), QStringLiteral("Magic Keyboard")},
        {QStringLiteral("0:0:unknown"), QStringLiteral("未知设备")},
        {QStringLiteral("0:7:unknown"), QStringLiteral("未知设备")}};
    EXPECT_EQ(described, expected);
}

TEST_F(Monitor, OneKeyboardIsInUseBeforeAnyKeyAndTwoNeedInput)
{
    LogCapture log;
    build(InputDeviceMonitor::keyboards());
    const auto first = devices().connect(keyboard("Alpha Keyboard", 1, 1));
    start();
    EXPECT_EQ(activeKey(), QStringLiteral("1:1:Alpha Keyboard"));
    EXPECT_EQ(log.count(QStringLiteral("键盘已连接：Alpha Keyboard")), 1);

    const auto second = devices().connect(keyboard("Beta Keyboard", 2, 2));
    flush();
    EXPECT_EQ(activeKey(), std::nullopt);
    typeKey(devices(), second);
    flush();
    EXPECT_EQ(activeKey(), QStringLiteral("2:2:Beta Keyboard"));
    typeKey(devices(), first);
    flush();
    EXPECT_EQ(activeKey(), QStringLiteral("1:1:Alpha Keyboard"));
    typeKey(devices(), second);
    devices().disconnect(second);
    flush();
    EXPECT_EQ(activeKey(), QStringLiteral("1:1:Alpha Keyboard"));  // the only one left
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back().devices.size(), 1u);
    EXPECT_TRUE(notifications.back().seen.count(QStringLiteral("2:2:Beta Keyboard")));  // stays seen
}

TEST_F(Monitor, AKeypadInterfaceOfTheSameKeyboardCountsAsOneDevice)
{
    build(InputDeviceMonitor::keyboards());
    devices().connect(keyboard("Gamma Keyboard", 3, 3));
    const auto keypad = devices().connect(Device{1, 7, QStringLiteral("Gamma Keyboard"), 3, 3});
    start();
    EXPECT_EQ(activeKey(), QStringLiteral("3:3:Gamma Keyboard"));
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back().devices.size(), 1u);

    // Input on the keypad interface, then it goes: the keyboard stays the one in use.
    devices().connect(keyboard("Delta Keyboard", 4, 4));
    typeKey(devices(), keypad);
    devices().disconnect(keypad);
    flush();
    EXPECT_EQ(activeKey(), QStringLiteral("3:3:Gamma Keyboard"));
}

TEST_F(Monitor, TrackpadsAreLeftOutByNameAndMovingDoesNotCount)
{
    build(InputDeviceMonitor::mice());
    const auto pad1 = devices().connect(Device{1, 2, QStringLiteral("Magic Trackpad"), 76, 613});
    const auto pad2 = devices().connect(Device{1, 1, QStringLiteral("MY TRACKPAD 2"), 76, 614});
    const auto pad3 = devices().connect(Device{1, 2, QString::fromUtf8("妙控触控板"), 76, 615});
    const auto mouseA = devices().connect(mouse("Zeta Mouse", 10, 1));
    const auto mouseB = devices().connect(mouse("Eta Mouse", 11, 1));
    devices().connect(keyboard("Not a mouse"));
    start();
    ASSERT_FALSE(notifications.empty());
    std::vector<QString> names;
    for (const auto& d : notifications.back().devices) names.push_back(d.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Eta Mouse"), QStringLiteral("Zeta Mouse")}));  // by name

    const std::size_t before = notifications.size();
    for (auto pad : {pad1, pad2, pad3}) {
        click(devices(), pad);
        wheel(devices(), pad);
    }
    move(devices(), mouseA);
    flush();
    EXPECT_EQ(activeKey(), std::nullopt);
    EXPECT_EQ(notifications.size(), before);

    wheel(devices(), mouseA);
    flush();
    EXPECT_EQ(activeKey(), QStringLiteral("10:1:Zeta Mouse"));
    devices().input(mouseB, 12, 568, 1);  // horizontal pan
    flush();
    EXPECT_EQ(activeKey(), QStringLiteral("11:1:Eta Mouse"));
    EXPECT_TRUE(InputDeviceMonitor::isTrackpad(QStringLiteral("tRaCkPaD")));
    EXPECT_FALSE(InputDeviceMonitor::isTrackpad(QStringLiteral("Track Pad")));
}

TEST_F(Monitor, NotifiesOnConnectionAndOnTheFirstInputOnly)
{
    build(InputDeviceMonitor::keyboards());
    start();
    EXPECT_TRUE(notifications.empty());
    const auto k = devices().connect(keyboard("Alpha Keyboard", 1, 1));
    flush();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_TRUE(notifications[0].seen.empty());
    typeKey(devices(), k);
    typeKey(devices(), k);
    flush();
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[1].seen, std::set<QString>{QStringLiteral("1:1:Alpha Keyboard")});
    typeKey(devices(), k);
    flush();
    EXPECT_EQ(notifications.size(), 2u);
}

TEST_F(Monitor, StopAndStartAgainReportsDevicesAgainAndKeepsWhatWasSeen)
{
    LogCapture log;
    build(InputDeviceMonitor::keyboards());
    const auto k = devices().connect(keyboard("Alpha Keyboard", 1, 1));
    devices().connect(keyboard("Beta Keyboard", 2, 2));
    start();
    typeKey(devices(), k);
    flush();
    const std::size_t before = notifications.size();
    stop();
    EXPECT_EQ(notifications.size(), before);  // stopping says nothing
    EXPECT_EQ(activeKey(), std::nullopt);
    EXPECT_EQ(devices().openManagers(), 0);
    typeKey(devices(), k);  // nobody listens
    flush();
    EXPECT_EQ(notifications.size(), before);

    start();
    start();  // already open: nothing more
    EXPECT_EQ(log.count(QStringLiteral("键盘已连接：Alpha Keyboard")), 2);
    EXPECT_EQ(notifications.size(), before + 2);
    EXPECT_EQ(notifications.back().seen, std::set<QString>{QStringLiteral("1:1:Alpha Keyboard")});
    typeKey(devices(), k);
    flush();
    EXPECT_EQ(notifications.size(), before + 2);  // not newly seen
    EXPECT_EQ(activeKey(), QStringLiteral("1:1:Alpha Keyboard"));
}

TEST_F(Monitor, WithoutInputMonitoringStartFailsEachTimeUntilGranted)
{
    LogCapture log;
    build(InputDeviceMonitor::mice());
    devices().connect(mouse("Zeta Mouse"));
    sim->simPermissions().setInputMonitoring(false);
    start();
    start();
    const QString error = QStringLiteral("无法打开鼠标设备（需要输入监控权限）：-536870174");
    EXPECT_EQ(log.count(error), 2);
    EXPECT_EQ(devices().openManagers(), 0);
    EXPECT_EQ(activeKey(), std::nullopt);

    sim->simPermissions().setInputMonitoring(true);
    start();
    EXPECT_EQ(devices().openManagers(), 1);
    EXPECT_EQ(activeKey(), QStringLiteral("1133:49291:Zeta Mouse"));
    EXPECT_EQ(log.count(error), 2);
}

TEST_F(Monitor, RemovingOneOfTwoUnitsOfTheSameModelKeepsTheActiveDevice)
{
    build(InputDeviceMonitor::mice());
    const auto a = devices().connect(mouse("Zeta Mouse"));
    const auto b = devices().connect(mouse("Zeta Mouse"));
    const auto other = devices().connect(mouse("Eta Mouse", 5, 5));
    start();
    click(devices(), a);
    devices().disconnect(b);
    flush();
    EXPECT_EQ(activeKey(), QStringLiteral("1133:49291:Zeta Mouse"));
    devices().disconnect(a);  // the last of that key: only Eta is left, and it is the single device
    flush();
    EXPECT_EQ(activeKey(), QStringLiteral("5:5:Eta Mouse"));
    devices().disconnect(other);
    flush();
    EXPECT_EQ(activeKey(), std::nullopt);
    ASSERT_FALSE(notifications.empty());
    EXPECT_TRUE(notifications.back().devices.empty());
}

TEST_F(Monitor, DestroyedWhileReportsAreQueuedItStopsOnItsQueueFirst)
{
    build(InputDeviceMonitor::keyboards());
    const auto k = devices().connect(keyboard("Alpha Keyboard", 1, 1));
    start();

    // Hold the tap queue so that reports pile up behind it, then destroy the monitor from another
    // thread while they wait.
    std::mutex mutex;
    std::condition_variable wake;
    bool release = false;
    tapQueue.async([&] {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    });
    for (int i = 0; i < 50; ++i) {
        typeKey(devices(), k);
        devices().connect(keyboard("Beta Keyboard", 2, 2));
    }
    std::thread destroyer([&] { monitor.reset(); });
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    wake.notify_all();
    destroyer.join();

    EXPECT_EQ(devices().releasedWhileOpen(), 0);
    EXPECT_EQ(devices().openManagers(), 0);
    typeKey(devices(), k);  // later reports reach no one
    devices().disconnect(k);
    tapQueue.sync([] {});
    QCoreApplication::processEvents();
}

}  // namespace

TEST(InputDeviceMonitorLifetime, AStoppedMonitorOutlivesItsQueueEvenAfterAFailedStart)
{
    SimHost::Scope sim;
    sim->simPermissions().setInputMonitoring(false);
    for (bool grant : {false, true}) {
        sim->simPermissions().setInputMonitoring(grant);
        auto monitor = InputDeviceMonitor::keyboards();
        auto queue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.EventTap"));
        queue->sync([&] {
            monitor->start(*queue);
            monitor->stop(*queue);
        });
        queue.reset();  // the tap thread ends, as the event-tap service's stop ends it
        monitor.reset();  // nothing left to do on the queue
        EXPECT_EQ(sim->devices().releasedWhileOpen(), 0);
    }
}
