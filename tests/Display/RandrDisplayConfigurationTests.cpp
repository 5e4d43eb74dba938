// Display modes read from RandR replies (a fixture of a laptop panel with an HDMI monitor
// mirroring it), and the switch of a CRTC as it would be asked of the server. The server here is a
// recording stand-in: no test changes a real display.

#include "Base/Json.h"
#include "Display/DisplayScalingModel.h"
#include "Platform/Host.h"
#include "Platform/Linux/RandrDisplayConfiguration.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimHostInstalled.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace RandrFixtures {

RandrScreen loadScreen(const QString& name)
{
    QFile file(TestPaths::fixtures() + QStringLiteral("/randr/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const auto json = JsonIO::parse(file.readAll());
    EXPECT_TRUE(json.has_value());
    RandrScreen s;
    if (!json) return s;
    const Json& j = *json;
    s.timestamp = j["timestamp"];
    s.configTimestamp = j["configTimestamp"];
    s.width = j["width"];
    s.height = j["height"];
    s.mmWidth = j["mmWidth"];
    s.mmHeight = j["mmHeight"];
    s.primary = j["primary"];
    for (const Json& m : j["modes"])
        s.modes.push_back(
            {m["id"], m["width"], m["height"], m["dotClock"], m["hTotal"], m["vTotal"], m["flags"], m["name"].get<QString>()});
    for (const Json& c : j["crtcs"])
        s.crtcs.push_back({c["id"], c["x"], c["y"], c["width"], c["height"], c["mode"], c["rotation"],
                           c["outputs"].get<std::vector<std::uint32_t>>()});
    for (const Json& o : j["outputs"])
        s.outputs.push_back({o["id"], o["name"].get<QString>(), o["connection"], o["crtc"],
                             o["modes"].get<std::vector<std::uint32_t>>(), o["preferred"]});
    return s;
}

// Answers with the screen it holds and records what it is asked to change.
class RecordingRandrServer final : public RandrServer {
public:
    explicit RecordingRandrServer(RandrScreen s) : screen(std::move(s)) { }
    std::optional<RandrScreen> read() override
    {
        ++reads;
        if (unreadable) return std::nullopt;
        return screen;
    }
    int setCrtcConfig(const CrtcConfig& config) override
    {
        crtcConfigs.push_back(config);
        return status;
    }
    bool setScreenSize(std::uint16_t width, std::uint16_t height, std::uint32_t mmWidth, std::uint32_t mmHeight) override
    {
        sizes.push_back({width, height, int(mmWidth), int(mmHeight)});
        return true;
    }
    void setChangeObserver(std::function<void()> o) override { observer = std::move(o); }

    RandrScreen screen;
    bool unreadable = false;
    int reads = 0;
    int status = 0;
    std::vector<CrtcConfig> crtcConfigs;
    std::vector<std::array<int, 4>> sizes;
    std::function<void()> observer;
};

const DisplayConfiguration::DisplayID panel = RandrDisplayConfiguration::displayID(QStringLiteral("eDP-1"));
const DisplayConfiguration::DisplayID hdmi = RandrDisplayConfiguration::displayID(QStringLiteral("HDMI-1"));

RandrScreen sideBySide()
{
    RandrScreen s = loadScreen(QStringLiteral("laptop-hdmi-mirror.json"));
    s.crtcs[1].x = 1920;
    s.width = 3840;
    return s;
}

}  // namespace RandrFixtures

using namespace RandrFixtures;

TEST(RandrDisplayConfiguration, ModeLinesBecomeOneToOneModes)
{
    auto server = std::make_shared<RecordingRandrServer>(loadScreen(QStringLiteral("laptop-hdmi-mirror.json")));
    RandrDisplayConfiguration config(server);
    std::vector<DisplayConfiguration::DisplayID> online;
    ASSERT_EQ(config.onlineDisplayList(16, &online), DisplayConfiguration::success);
    EXPECT_EQ(online, (std::vector<DisplayConfiguration::DisplayID>{panel, hdmi}));  // DP-1 is not connected

    const struct {
        DisplayConfiguration::DisplayID display;
        std::int32_t id;
        std::int64_t width, height;
        double rate;
        std::uint32_t flags;
    } cases[] = {
        {panel, 70, 1920, 1080, 60.0550, DisplayConfiguration::nativeModeFlag | DisplayConfiguration::defaultModeFlag},
        {panel, 71, 1920, 1080, 48.0423, 0},
        {panel, 72, 1680, 1050, 59.9543, 0},
        {panel, 76, 320, 240, 60.0668, 0},  // double-scan
        {hdmi, 77, 1920, 1080, 60.0, DisplayConfiguration::nativeModeFlag | DisplayConfiguration::defaultModeFlag},
        {hdmi, 78, 1920, 1080, 59.9401, 0},
        {hdmi, 79, 1920, 1080, 50.0, 0},
        {hdmi, 80, 1920, 1080, 60.0, DisplayConfiguration::interlacedModeFlag},
        {hdmi, 75, 1280, 720, 60.0, 0},
    };
    for (const auto& c : cases) {
        const auto modes = config.allModes(c.display, true);
        ASSERT_TRUE(modes);
        const auto m = std::find_if(modes->begin(), modes->end(), [&](const auto& m) { return m.ioDisplayModeID == c.id; });
        ASSERT_NE(m, modes->end()) << c.id;
        EXPECT_EQ(m->width, c.width) << c.id;
        EXPECT_EQ(m->pixelWidth, c.width) << c.id;
        EXPECT_EQ(m->height, c.height) << c.id;
        EXPECT_EQ(m->pixelHeight, c.height) << c.id;
        EXPECT_NEAR(m->refreshRate, c.rate, 0.0001) << c.id;
        EXPECT_EQ(m->ioFlags, c.flags) << c.id;
        EXPECT_TRUE(m->usableForDesktopGUI) << c.id;
    }
    EXPECT_EQ(config.allModes(panel, true)->size(), 7u);
    EXPECT_EQ(config.currentMode(hdmi)->ioDisplayModeID, 77);

    // A mode line without timings (as a virtual server gives) has no rate.
    RandrScreen::ModeInfo bare;
    bare.width = 1280;
    bare.height = 800;
    EXPECT_EQ(RandrDisplayConfiguration::modeOf(bare, false, true).refreshRate, 0);
}

TEST(RandrDisplayConfiguration, MirrorsActivityAndTheMainDisplay)
{
    auto server = std::make_shared<RecordingRandrServer>(loadScreen(QStringLiteral("laptop-hdmi-mirror.json")));
    RandrDisplayConfiguration config(server);
    std::vector<DisplayConfiguration::DisplayID> online;
    config.onlineDisplayList(16, &online);
    EXPECT_TRUE(config.isActive(panel));
    EXPECT_TRUE(config.isActive(hdmi));
    EXPECT_EQ(config.mirrorsDisplay(panel), std::nullopt);
    EXPECT_EQ(config.mirrorsDisplay(hdmi), panel);
    EXPECT_TRUE(config.isMain(panel));
    EXPECT_FALSE(config.isMain(hdmi));

    // With the HDMI monitor primary it is the one mirrored.
    server->screen.primary = 67;
    config.onlineDisplayList(16, &online);
    EXPECT_EQ(config.mirrorsDisplay(panel), hdmi);
    EXPECT_TRUE(config.isMain(hdmi));

    // Side by side neither mirrors; without a primary the first active output is the main one.
    server->screen = sideBySide();
    server->screen.primary = 0;
    config.onlineDisplayList(16, &online);
    EXPECT_EQ(config.mirrorsDisplay(hdmi), std::nullopt);
    EXPECT_TRUE(config.isMain(panel));

    // An output whose CRTC is off is online but not active, and runs no mode.
    server->screen.crtcs[1].mode = 0;
    config.onlineDisplayList(16, &online);
    EXPECT_EQ(online.size(), 2u);
    EXPECT_FALSE(config.isActive(hdmi));
    EXPECT_FALSE(config.currentMode(hdmi));

    server->unreadable = true;
    EXPECT_NE(config.onlineDisplayList(16, &online), DisplayConfiguration::success);
}

// A simulated machine whose display modes are RandR's, as on an X11 desktop.
class RandrSimHost final : public SimHost::Installed {
public:
    explicit RandrSimHost(DisplayConfiguration& displayConfiguration) { m.displayConfiguration = &displayConfiguration; }
};

TEST(RandrDisplayConfiguration, TheModelListsEachNativeSizeWithItsRealRates)
{
    auto server = std::make_shared<RecordingRandrServer>(loadScreen(QStringLiteral("laptop-hdmi-mirror.json")));
    RandrDisplayConfiguration config(server);
    auto owned = std::make_unique<RandrSimHost>(config);
    RandrSimHost& host = *owned;
    auto previous = Host::install(std::move(owned));
    {
        // The screens as Qt names them.
        auto screen = [](const char* name, double x) {
            auto d = SimDisplays::make(RandrDisplayConfiguration::displayID(QString::fromLatin1(name)), {x, 0, 1920, 1080});
            d.name = QString::fromLatin1(name);
            return d;
        };
        host.sim().simDisplays().setDisplays({screen("eDP-1", 0), screen("HDMI-1", 1920)});
        DisplayScalingModel& model = DisplayScalingModel::shared();

        // Mirrored: the panel alone, at its native size with its two rates.
        ASSERT_EQ(model.displays.value().size(), 1u);
        const DisplayInfo& laptop = model.displays.value()[0];
        EXPECT_EQ(laptop.name, QStringLiteral("eDP-1"));
        EXPECT_TRUE(laptop.isMain);
        ASSERT_EQ(laptop.options.size(), 1u);
        EXPECT_EQ(laptop.options[0].percent, 100);
        EXPECT_EQ(laptop.options[0].id(), QStringLiteral("1920x1080"));
        EXPECT_TRUE(laptop.currentOption());
        EXPECT_TRUE(laptop.isNonRetinaLimited());
        std::vector<QString> labels;
        for (const auto& r : laptop.refreshOptions) labels.push_back(DisplayScaling::label(r.rate));
        EXPECT_EQ(labels, (std::vector<QString>{"60.06 Hz", "48.04 Hz"}));

        // Side by side: the monitor too, main display first; its 1080i mode is no refresh choice.
        server->screen = sideBySide();
        server->observer();
        QCoreApplication::processEvents();
        host.sim().clock().advance(0.2);
        ASSERT_EQ(model.displays.value().size(), 2u);
        const DisplayInfo& monitor = model.displays.value()[1];
        EXPECT_EQ(monitor.name, QStringLiteral("HDMI-1"));
        labels.clear();
        for (const auto& r : monitor.refreshOptions) labels.push_back(DisplayScaling::label(r.rate));
        EXPECT_EQ(labels, (std::vector<QString>{"60 Hz", "59.94 Hz", "50 Hz"}));

        // Picking 50 Hz sets the monitor's CRTC to that mode.
        LogCapture log;
        model.apply(monitor.refreshOptions[2].modeID, monitor);
        ASSERT_EQ(server->crtcConfigs.size(), 1u);
        EXPECT_EQ(server->crtcConfigs[0].mode, 79u);
        EXPECT_EQ(log.count(QStringLiteral("显示器 %1 切换到 1920×1080 50.000000Hz").arg(hdmi)), 1);
    }
    Host::install(std::move(previous));
}

TEST(RandrDisplayConfiguration, SwitchingSetsTheCrtcAtItsPlaceAndFitsTheScreen)
{
    auto server = std::make_shared<RecordingRandrServer>(sideBySide());
    RandrDisplayConfiguration config(server);
    const auto modes = *config.allModes(hdmi, true);
    auto modeWithID = [&](std::int32_t id) {
        return *std::find_if(modes.begin(), modes.end(), [&](const auto& m) { return m.ioDisplayModeID == id; });
    };

    DisplayConfiguration::Configuration transaction;
    ASSERT_EQ(config.beginConfiguration(&transaction), DisplayConfiguration::success);
    // A mode of another output is refused.
    EXPECT_EQ(config.configureDisplayWithMode(transaction, hdmi, config.allModes(panel, true)->at(1)),
              DisplayConfiguration::illegalArgument);
    ASSERT_EQ(config.configureDisplayWithMode(transaction, hdmi, modeWithID(81)), DisplayConfiguration::success);
    ASSERT_EQ(config.completeConfiguration(transaction, DisplayConfiguration::ConfigureOption::permanently),
              DisplayConfiguration::success);
    ASSERT_EQ(server->crtcConfigs.size(), 1u);
    const auto& set = server->crtcConfigs[0];
    EXPECT_EQ(set.crtc, 64u);
    EXPECT_EQ(set.x, 1920);
    EXPECT_EQ(set.y, 0);
    EXPECT_EQ(set.mode, 81u);
    EXPECT_EQ(set.rotation, 1);
    EXPECT_EQ(set.outputs, (std::vector<std::uint32_t>{67}));
    EXPECT_EQ(set.configTimestamp, 29899001u);
    // 1280 × 720 beside the panel: the screen shrinks to 3200 × 1080 afterwards.
    ASSERT_EQ(server->sizes.size(), 1u);
    EXPECT_EQ(server->sizes[0][0], 3200);
    EXPECT_EQ(server->sizes[0][1], 1080);

    // A larger mode grows the screen before the CRTC is set; a stale configuration is reported.
    server->screen.width = 3200;
    server->screen.crtcs[1].mode = 81;
    server->screen.crtcs[1].width = 1280;
    server->screen.crtcs[1].height = 720;
    server->sizes.clear();
    server->status = 1;
    config.beginConfiguration(&transaction);
    config.configureDisplayWithMode(transaction, hdmi, modeWithID(77));
    EXPECT_EQ(config.completeConfiguration(transaction, DisplayConfiguration::ConfigureOption::permanently),
              DisplayConfiguration::cannotComplete);
    ASSERT_EQ(server->sizes.size(), 1u);
    EXPECT_EQ(server->sizes[0][0], 3840);

    // A cancelled configuration changes nothing.
    server->crtcConfigs.clear();
    config.beginConfiguration(&transaction);
    config.configureDisplayWithMode(transaction, hdmi, modeWithID(77));
    EXPECT_EQ(config.cancelConfiguration(transaction), DisplayConfiguration::success);
    EXPECT_EQ(config.completeConfiguration(transaction, DisplayConfiguration::ConfigureOption::permanently),
              DisplayConfiguration::illegalArgument);
    EXPECT_TRUE(server->crtcConfigs.empty());
}

TEST(RandrDisplayConfiguration, ChangeNotificationsReachTheCallbacksWithoutABeginCall)
{
    auto server = std::make_shared<RecordingRandrServer>(loadScreen(QStringLiteral("laptop-hdmi-mirror.json")));
    RandrDisplayConfiguration config(server);
    std::vector<std::pair<DisplayConfiguration::DisplayID, std::uint32_t>> calls;
    const auto subscription = config.registerReconfigurationCallback(
        [&](DisplayConfiguration::DisplayID id, std::uint32_t flags) { calls.emplace_back(id, flags); });
    config.currentMode(panel);
    const int reads = server->reads;
    ASSERT_TRUE(server->observer);
    server->observer();
    EXPECT_EQ(server->reads, reads + 1);  // the screen is read again
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& [id, flags] : calls) EXPECT_FALSE(flags & DisplayConfiguration::beginConfigurationFlag);
}
