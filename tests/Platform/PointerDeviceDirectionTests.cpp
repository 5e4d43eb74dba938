// The wheel's direction of an X server's mice, over a stand-in for the server's device properties:
// libinput's and evdev's drivers keep it in different properties, and Xvfb's own mouse has neither,
// so these devices exist only here. What the stand-in holds is what the server would hold.

#include "Platform/Linux/X11PointerDevices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

constexpr X11Connection::Atom integerType = 19;  // INTEGER

QByteArray int32s(std::initializer_list<std::int32_t> values)
{
    QByteArray bytes(int(values.size() * 4), '\0');
    std::memcpy(bytes.data(), values.begin(), values.size() * 4);
    return bytes;
}

class StandInDevices final : public PointerDeviceProperties {
public:
    std::vector<X11Connection::PointerDevice> devices;
    std::map<std::pair<int, QByteArray>, X11Connection::Property> properties;
    mutable int writes = 0;

    std::vector<X11Connection::PointerDevice> pointerDevices() const override { return devices; }
    std::optional<X11Connection::Property> deviceProperty(int device, const QByteArray& name, std::uint32_t) const override
    {
        const auto it = properties.find({device, name});
        if (it == properties.end()) return std::nullopt;
        return it->second;
    }
    bool setDeviceProperty(int device, const QByteArray& name, X11Connection::Atom type, std::uint8_t format,
                           const QByteArray& items) const override
    {
        auto it = const_cast<StandInDevices*>(this)->properties.find({device, name});
        if (it == properties.end() || it->second.format != format) return false;
        ++writes;
        it->second = {type, format, items};
        return true;
    }
    std::optional<X11Connection::PointerControl> pointerControl() const override { return X11Connection::PointerControl{}; }
    bool setPointerControl(const X11Connection::PointerControl&) const override { return true; }
};

const QByteArray natural = QByteArrayLiteral("libinput Natural Scrolling Enabled");
const QByteArray distance = QByteArrayLiteral("Evdev Scrolling Distance");

}  // namespace

TEST(PointerDeviceDirection, EachDriversDirectionIsReadSetTheWindowsWayAndPutBackAsTheDeviceHadIt)
{
    StandInDevices server;
    server.devices = {
        {7, QStringLiteral("libinput mouse")}, {8, QStringLiteral("evdev mouse")}, {9, QStringLiteral("Xvfb mouse")}};
    // The user's own settings: natural scrolling on the first two.
    server.properties[{7, natural}] = {integerType, 8, QByteArray(1, '\1')};
    server.properties[{8, distance}] = {integerType, 32, int32s({-2, -3, 10})};
    const auto client = makePointerClient([&]() -> PointerDeviceProperties* { return &server; });
    const auto services = client->services();
    ASSERT_EQ(services.size(), 3u);
    const QString key = HIDService::naturalScrollingKey();

    EXPECT_EQ(services[0]->property(key), QVariant(true));
    EXPECT_EQ(services[1]->property(key), QVariant(true));
    EXPECT_FALSE(services[2]->property(key).isValid()) << "a device that keeps no direction reports none";

    // The Windows direction: libinput's switch off; evdev's distances positive, the dwell kept.
    for (const auto& service : services) service->setProperty(key, false);
    EXPECT_EQ((server.properties[{7, natural}].data), QByteArray(1, '\0'));
    EXPECT_EQ((server.properties[{8, distance}].data), int32s({2, 3, 10}));
    EXPECT_EQ(services[0]->property(key), QVariant(false));
    EXPECT_EQ(services[1]->property(key), QVariant(false));
    EXPECT_FALSE(services[2]->setProperty(key, false));

    // Written again in between, and put back: what the devices had before the first write.
    services[1]->setProperty(key, true);
    services[1]->setProperty(key, false);
    for (const auto& service : services) EXPECT_TRUE(service->setProperty(key, QVariant()));
    EXPECT_EQ((server.properties[{7, natural}].data), QByteArray(1, '\1'));
    EXPECT_EQ((server.properties[{8, distance}].data), int32s({-2, -3, 10}));
    // Put back once: nothing more to write.
    const int writes = server.writes;
    for (const auto& service : services) EXPECT_TRUE(service->setProperty(key, QVariant()));
    EXPECT_EQ(server.writes, writes);
}
