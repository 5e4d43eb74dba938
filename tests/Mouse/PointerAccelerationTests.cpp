#include "Mouse/PointerAccelerationController.h"

#include "Base/Json.h"
#include "Platform/HIDEventSystem.h"
#include "Platform/Host.h"
#include "Platform/InputDevices.h"
#include "Platform/PreferenceDomains.h"
#include "Platform/Sim/SimHIDEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/UserDefaults.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// A simulated machine with two mice, three trackpads by name, a keyboard and a mouse without a
// name; what the HID system holds for each device is what a user's pointer follows.
namespace PointerAccelerationFixtures {

const QString speedProp = QStringLiteral("HIDMouseAcceleration");
const QString linearProp = QStringLiteral("HIDUseLinearScalingMouseAcceleration");
const QString iokit = QStringLiteral("/System/Library/Frameworks/IOKit.framework/IOKit");

std::string describe(const QVariant& v)
{
    if (!v.isValid()) return "-";
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? "on" : "off";
    if (v.typeId() == QMetaType::QString) return "'" + v.toString().toStdString() + "'";
    return QString::number(v.toDouble(), 'g', 12).toStdString();
}

struct PointerMachine {
    PointerMachine()
    {
        sim->simHID().setSystemSpeed(1.5);  // 98304
        sim->simHID().setSystemLinear(false);
        mouse1 = connect(2, QStringLiteral("Logi Mouse"), 1133, 49291);
        mouse2 = connect(2, QStringLiteral("Other Mouse"), 1452, 600);
        magic = connect(2, QStringLiteral("Magic Trackpad"), 76, 613);
        usbPad = connect(2, QStringLiteral("USB TRACKPAD"), 9, 9);
        cnPad = connect(1, QStringLiteral("外接触控板"), 10, 10);
        keyboard = connect(6, QStringLiteral("Keyboard"), 1452, 641);
        nameless = connect(2, QVariant(), 7, 8);
    }

    HIDDeviceRef connect(std::uint32_t usage, QVariant product, int vendor, int productID)
    {
        SimInputDevices::Device d;
        d.usagePage = 1;
        d.usage = usage;
        d.product = std::move(product);
        d.vendorID = vendor;
        d.productID = productID;
        return sim->devices().connect(d);
    }
    // "speed/linear" of a device as the HID system holds it.
    std::string state(HIDDeviceRef device)
    {
        return describe(sim->simHID().property(device, speedProp)) + "/" + describe(sim->simHID().property(device, linearProp));
    }
    std::vector<std::string> mice() { return {state(mouse1), state(mouse2), state(nameless)}; }
    std::vector<std::string> others() { return {state(magic), state(usbPad), state(cnPad), state(keyboard)}; }

    SimHost::Scope sim;
    HIDDeviceRef mouse1, mouse2, magic, usbPad, cnPad, keyboard, nameless;
};

const QString key1 = QStringLiteral("1133:49291:Logi Mouse");

MouseConfig configWith(std::optional<MouseDeviceSettings> first, bool enabled = true)
{
    MouseConfig c;
    c.enabled = enabled;
    if (first) c.devices[key1] = *first;
    return c;
}

MouseDeviceSettings settings(bool linear, std::optional<double> speed)
{
    MouseDeviceSettings s;
    s.linearPointer = linear;
    s.pointerSpeed = speed;
    return s;
}

}  // namespace PointerAccelerationFixtures

using namespace PointerAccelerationFixtures;

TEST(PointerAcceleration, ApplyAndRestoreWriteEachMouseAsItsSettingsAsk)
{
    struct Row {
        const char* name;
        MouseConfig config;
        bool systemSpeed;
        std::vector<std::string> applied;  // the first mouse, the second, the nameless one
        std::vector<std::string> restored;
    };
    const std::vector<std::string> restoredAll{"98304/off", "98304/off", "98304/off"};
    const Row rows[] = {
        {"defaults: linear and the system's speed",
         configWith(std::nullopt),
         true,
         {"98304/on", "98304/on", "98304/on"},
         restoredAll},
        {"3.5 for the first mouse, the others on the defaults",
         configWith(settings(true, 3.5)),
         true,
         {"229376/on", "98304/on", "98304/on"},
         restoredAll},
        {"a speed without linear pointer follows the system",
         configWith(settings(false, 3.5)),
         true,
         {"98304/-", "98304/on", "98304/on"},
         {"98304/-", "98304/off", "98304/off"}},
        {"feature off: the system's values",
         configWith(settings(true, 3.5), false),
         true,
         {"98304/-", "98304/-", "98304/-"},
         {"98304/-", "98304/-", "98304/-"}},
        {"150 is written as 100", configWith(settings(true, 150)), true, {"6553600/on", "98304/on", "98304/on"}, restoredAll},
        {"0 is written as 0", configWith(settings(true, 0)), true, {"0/on", "98304/on", "98304/on"}, restoredAll},
        {"a negative speed as 0", configWith(settings(true, -1)), true, {"0/on", "98304/on", "98304/on"}, restoredAll},
        {"no system speed anywhere: the speed is not written",
         configWith(std::nullopt),
         false,
         {"-/on", "-/on", "-/on"},
         {"-/off", "-/off", "-/off"}},
    };
    for (const auto& row : rows) {
        PointerMachine m;
        if (!row.systemSpeed) m.sim->simHID().setSystemSpeed(std::nullopt);
        const auto untouched = m.others();
        PointerAccelerationController controller;
        controller.apply(row.config);
        EXPECT_EQ(m.mice(), row.applied) << row.name;
        EXPECT_EQ(m.others(), untouched) << row.name;
        const int writes = m.sim->simHID().writes();
        controller.apply(row.config);
        EXPECT_EQ(m.sim->simHID().writes(), writes) << row.name << ": a second apply writes nothing";
        controller.restore();
        EXPECT_EQ(m.mice(), row.restored) << row.name;
        EXPECT_EQ(m.others(), untouched) << row.name;
        EXPECT_TRUE(controller.failedKeys.isEmpty()) << row.name;
    }
}

TEST(PointerAcceleration, KeysNameTheMiceAsTheirDevicesAndTrackpadsAreLeftOut)
{
    PointerMachine m;
    PointerAccelerationController controller;
    std::vector<QString> keys;
    for (const auto& s : controller.mouseServices()) keys.push_back(PointerAccelerationController::deviceKey(*s));
    EXPECT_EQ(keys, (std::vector<QString>{key1, QStringLiteral("1452:600:Other Mouse"), QStringLiteral("7:8:unknown")}));

    // currentSpeeds: numbers only (NaN and text left out); of two equal keys the later wins.
    m.sim->simHID().setProperty(m.mouse2, speedProp, QVariant(QStringLiteral("fast")));
    m.sim->simHID().setProperty(m.nameless, speedProp, QVariant(std::nan("")));
    m.connect(2, QStringLiteral("Logi Mouse"), 1133, 49291);
    m.sim->simHID().setProperty(m.mouse1, speedProp, QVariant(qint64(65536)));
    std::map<QString, double> speeds = controller.currentSpeeds();
    EXPECT_EQ(speeds, (std::map<QString, double>{{key1, 1.5}}));

    // A NaN or out-of-range current value counts as different: apply writes the wanted one.
    m.sim->simHID().setProperty(m.mouse1, speedProp, QVariant(qint64(1) << 40));
    controller.apply(configWith(settings(true, 2)));
    EXPECT_EQ(m.state(m.nameless), "98304/on");
    EXPECT_EQ(m.state(m.mouse1), "131072/on");
    EXPECT_EQ(m.state(m.mouse2), "98304/on");
}

TEST(PointerAcceleration, WithOnlyTheSimpleClientWritesAreRefusedAndEachFailureLoggedOnce)
{
    for (bool functionMissing : {true, false}) {
        PointerMachine m;
        if (functionMissing)
            m.sim->simSystem().setLibraryPresent(iokit, false);
        else
            m.sim->simHID().setFullClientFails(true);
        LogCapture log;
        PointerAccelerationController first;
        PointerAccelerationController second;
        EXPECT_EQ(log.count(QStringLiteral("找不到完整的 HID 客户端，可能无法按鼠标关闭指针加速")), 2);
        const auto before = m.mice();
        first.apply(configWith(settings(true, 3.5)));
        first.apply(configWith(settings(true, 3.5)));
        first.restore();
        EXPECT_EQ(m.mice(), before);
        EXPECT_EQ(log.count(QStringLiteral("设置 HIDMouseAcceleration 失败：1133:49291:Logi Mouse")), 1);
        EXPECT_EQ(log.count(QStringLiteral("设置 HIDUseLinearScalingMouseAcceleration 失败：1133:49291:Logi Mouse")), 1);
        EXPECT_EQ(log.count(QStringLiteral("失败：")), 4);  // the first mouse's speed, each mouse's linear switch
        EXPECT_EQ(m.sim->simSystem().lookups(QStringLiteral("IOHIDEventSystemClientCreate")), 1);
    }
}

TEST(PointerAcceleration, ARefusedPropertyIsLoggedOnceAndTheRestIsStillWritten)
{
    PointerMachine m;
    m.sim->simHID().refuseWrites(m.mouse1, linearProp);
    LogCapture log;
    PointerAccelerationController controller;
    controller.apply(configWith(settings(true, 3.5)));
    controller.apply(configWith(settings(true, 4)));
    EXPECT_EQ(m.mice(), (std::vector<std::string>{"262144/-", "98304/on", "98304/on"}));
    EXPECT_EQ(log.count(QStringLiteral("设置 HIDUseLinearScalingMouseAcceleration 失败：1133:49291:Logi Mouse")), 1);
    EXPECT_EQ(controller.failedKeys, QSet<QString>{key1 + QStringLiteral("|HIDUseLinearScalingMouseAcceleration")});
    // The mouse page is told which mouse the system refused.
    EXPECT_EQ(controller.refusedDevices(), std::vector<QString>{key1});
}

TEST(PointerAcceleration, SystemSpeedAndLinearReadTheDefaultsThenTheClient)
{
    struct SpeedRow {
        const char* name;
        std::optional<Json> own, global;
        QVariant client;
        std::optional<double> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SpeedRow speedRows[] = {
        {"the program's own defaults first", Json(2.0), Json(1.0), QVariant(qint64(65536)), 2.0},
        {"the global domain", std::nullopt, Json(0.6875), QVariant(qint64(65536)), 0.6875},
        {"negative: the client", std::nullopt, Json(-1.0), QVariant(qint64(3 * 65536)), 3.0},
        {"text: the client", std::nullopt, Json("fast"), QVariant(qint64(32768)), 0.5},
        {"a Boolean is no number", std::nullopt, Json(true), QVariant(qint64(32768)), 0.5},
        {"client negative", std::nullopt, std::nullopt, QVariant(qint64(-65536)), std::nullopt},
        {"client NaN", std::nullopt, std::nullopt, QVariant(nan), std::nullopt},
        {"client text", std::nullopt, std::nullopt, QVariant(QStringLiteral("1")), std::nullopt},
        {"nothing anywhere", std::nullopt, std::nullopt, QVariant(), std::nullopt},
        {"client beyond 32 bits saturates", std::nullopt, std::nullopt, QVariant(qint64(1) << 40), 32768.0 - 1.0 / 65536},
    };
    for (const auto& row : speedRows) {
        SimHost::Scope sim;
        if (row.own) Host::current().userDefaults().set(QStringLiteral("com.apple.mouse.scaling"), *row.own);
        sim->simPreferences().setStored(PreferenceDomains::globalDomain(), QStringLiteral("com.apple.mouse.scaling"), row.global);
        sim->simHID().setClientProperty(speedProp, row.client);
        PointerAccelerationController controller;
        EXPECT_EQ(controller.systemSpeed(), row.expected) << row.name;
    }

    struct LinearRow {
        const char* name;
        std::optional<Json> global;
        QVariant client;
        bool expected;
    };
    const LinearRow linearRows[] = {
        {"Boolean", Json(true), QVariant(false), true},
        {"number", Json(1), QVariant(false), true},
        {"zero", Json(0), QVariant(true), false},
        {"text: false, the client is not asked", Json("YES"), QVariant(true), false},
        {"absent: the client's Boolean", std::nullopt, QVariant(true), true},
        {"absent: the client's number", std::nullopt, QVariant(qint64(2)), true},
        {"absent: the client's NaN", std::nullopt, QVariant(nan), false},
        {"absent: the client's text", std::nullopt, QVariant(QStringLiteral("1")), false},
        {"absent everywhere", std::nullopt, QVariant(), false},
    };
    for (const auto& row : linearRows) {
        SimHost::Scope sim;
        sim->simPreferences().setStored(PreferenceDomains::globalDomain(), QStringLiteral("com.apple.mouse.linear"), row.global);
        sim->simHID().setClientProperty(linearProp, row.client);
        PointerAccelerationController controller;
        EXPECT_EQ(controller.systemLinear(), row.expected) << row.name;
    }
}

namespace {

// A mouse whose wheel direction is kept by the device (as X11's drivers keep it): natural until the
// program changes it, its own direction again when the program puts it back.
class DirectionMouse final : public HIDService {
public:
    explicit DirectionMouse(QString name, bool keepsDirection) : m_name(std::move(name)), m_keeps(keepsDirection) { }
    bool natural = true;
    int directionWrites = 0;

    bool conformsTo(std::uint32_t page, std::uint32_t usage) const override { return page == 1 && usage == 2; }
    QVariant property(const QString& key) const override
    {
        if (key == QLatin1String("Product")) return m_name;
        if (key == HIDService::naturalScrollingKey() && m_keeps) return natural;
        return {};
    }
    bool setProperty(const QString& key, const QVariant& value) override
    {
        if (key != HIDService::naturalScrollingKey()) return true;
        if (!m_keeps) return false;
        ++directionWrites;
        natural = value.isValid() ? value.toBool() : true;  // put back: the user's natural direction
        return true;
    }

private:
    QString m_name;
    bool m_keeps;
};

class DirectionClient final : public HIDEventSystemClient {
public:
    std::vector<std::shared_ptr<HIDService>> mice;
    std::vector<std::shared_ptr<HIDService>> services() const override { return mice; }
    QVariant property(const QString&) const override { return {}; }
};

}  // namespace

TEST(PointerAcceleration, TheWindowsWheelDirectionIsSetOnEachMouseThatKeepsOneAndItsOwnComesBack)
{
    SimHost::Scope sim;
    auto first = std::make_shared<DirectionMouse>(QStringLiteral("First"), true);
    auto second = std::make_shared<DirectionMouse>(QStringLiteral("Second"), true);
    auto plain = std::make_shared<DirectionMouse>(QStringLiteral("Plain"), false);
    auto client = std::make_shared<DirectionClient>();
    client->mice = {first, second, plain};
    PointerAccelerationController controller;
    controller.client = client;

    MouseConfig config;
    config.enabled = true;
    config.defaults.windowsScrollDirection = true;
    MouseDeviceSettings own = config.defaults;
    own.windowsScrollDirection = false;
    config.devices[QStringLiteral("0:0:Second")] = own;
    controller.apply(config);
    EXPECT_FALSE(first->natural);
    EXPECT_TRUE(second->natural) << "a mouse set to keep its own direction";
    EXPECT_TRUE(controller.failedKeys.isEmpty()) << "a mouse that keeps no direction is not written";
    EXPECT_EQ(controller.directionlessDevices(), std::vector<QString>{QStringLiteral("0:0:Plain")});

    // Applied again, nothing changes; the feature off gives every mouse its own direction back.
    const int writes = first->directionWrites;
    controller.apply(config);
    EXPECT_EQ(first->directionWrites, writes);
    config.enabled = false;
    controller.apply(config);
    EXPECT_TRUE(first->natural);

    config.enabled = true;
    controller.apply(config);
    ASSERT_FALSE(first->natural);
    controller.restore();
    EXPECT_TRUE(first->natural);
    EXPECT_TRUE(second->natural);
    EXPECT_TRUE(controller.refusedDevices().empty());
}
