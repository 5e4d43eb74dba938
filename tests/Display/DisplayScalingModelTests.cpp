#include "Display/DisplayScalingModel.h"

#include "Platform/Displays.h"
#include "Platform/Sim/SimDisplayConfiguration.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// The model over the simulated display server, on the fake clock.
class DisplayScalingModelTest : public ::testing::Test {
protected:
    using Config = SimDisplayConfiguration;

    SimDisplayConfiguration& server() { return sim->simDisplayConfiguration(); }
    DisplayScalingModel& model()
    {
        DisplayScalingModel& m = DisplayScalingModel::shared();
        if (!m_counting) m_counting = m.displays.subscribe([this](const auto&) { ++publishes; });
        return m;
    }
    std::vector<std::uint32_t> listedIDs()
    {
        std::vector<std::uint32_t> ids;
        for (const auto& d : model().displays.value()) ids.push_back(d.id);
        return ids;
    }
    const DisplayInfo* listed(std::uint32_t id)
    {
        for (const auto& d : model().displays.value())
            if (d.id == id) return &d;
        return nullptr;
    }
    // How many times the list was published since the model was made (the subscription's first
    // call, with the value it already had, not counted).
    int refreshes() const { return publishes - 1; }

    SimHost::Scope sim;
    LogCapture log;
    int publishes = 0;

private:
    Subscription m_counting;
};

TEST_F(DisplayScalingModelTest, ListsActiveDisplaysThatMirrorNoneMainFirst)
{
    Config::Display mirror = Config::monitor1080(3);
    mirror.mirrors = 2;
    Config::Display asleep = Config::monitor1080(4);
    asleep.active = false;
    server().setDisplays({Config::external4K(2), Config::builtInRetina(1), mirror, asleep});
    server().setMainDisplay(1);

    EXPECT_EQ(listedIDs(), (std::vector<std::uint32_t>{1, 2}));
    const DisplayInfo& builtIn = *listed(1);
    EXPECT_TRUE(builtIn.isMain);
    EXPECT_EQ(builtIn.name, QStringLiteral("Display 1"));  // as the displays facility names it
    EXPECT_EQ(builtIn.nativeWidth, 2880);
    EXPECT_EQ(builtIn.nativeHeight, 1800);
    std::vector<QString> ids;
    for (const auto& o : builtIn.options) ids.push_back(o.id());
    EXPECT_EQ(ids, (std::vector<QString>{"2880x1800", "1680x1050", "1440x900"}));
    ASSERT_TRUE(builtIn.currentOption());
    EXPECT_EQ(builtIn.currentOption()->percent, 200);
    EXPECT_FALSE(builtIn.isNonRetinaLimited());

    const DisplayInfo& external = *listed(2);
    EXPECT_FALSE(external.isMain);
    EXPECT_EQ(external.name, QStringLiteral("显示器"));  // the displays facility does not list it
    std::vector<int> percents;
    for (const auto& o : external.options) percents.push_back(o.percent);
    EXPECT_EQ(percents, (std::vector<int>{100, 128, 150, 200}));
    std::vector<QString> rates;
    for (const auto& r : external.refreshOptions) rates.push_back(DisplayScaling::label(r.rate));
    EXPECT_EQ(rates, (std::vector<QString>{"60 Hz", "59.94 Hz", "50 Hz", "30 Hz"}));
    ASSERT_TRUE(external.currentRefresh());
    EXPECT_EQ(external.currentRefresh()->modeID, 2);

    // A monitor that is not high-resolution offers its one-to-one size and the HiDPI half size.
    server().setDisplays({Config::monitor1080(5)});
    model().refresh();
    ASSERT_EQ(listedIDs(), (std::vector<std::uint32_t>{5}));
    EXPECT_TRUE(listed(5)->isNonRetinaLimited());
    EXPECT_EQ(listed(5)->refreshOptions.size(), 3u);

    // A 3000-pixel panel: 1600 points wide is 187.5 %, offered as 188 %.
    server().setDisplays({Config::panel3000(6)});
    model().refresh();
    ASSERT_EQ(listedIDs(), (std::vector<std::uint32_t>{6}));
    std::vector<int> panelPercents;
    for (const auto& o : listed(6)->options) panelPercents.push_back(o.percent);
    EXPECT_EQ(panelPercents, (std::vector<int>{100, 188, 200}));
}

TEST_F(DisplayScalingModelTest, DisplaysTheSystemCannotDescribeAreLeftOutAndAListErrorKeepsThePreviousList)
{
    Config::Display noCurrent = Config::builtInRetina(1);
    noCurrent.current.reset();
    Config::Display noList = Config::external4K(2);
    noList.hasModeList = false;
    Config::Display noneUsable = Config::panel3000(3);
    for (auto& m : noneUsable.modes) m.usableForDesktopGUI = false;
    server().setDisplays({noCurrent, noList, noneUsable, Config::monitor1080(4)});
    EXPECT_EQ(listedIDs(), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(refreshes(), 0);

    server().setDisplays({Config::builtInRetina(1)});
    server().failOnlineList(1001);
    model().refresh();
    EXPECT_EQ(refreshes(), 0);
    EXPECT_EQ(listedIDs(), (std::vector<std::uint32_t>{4}));

    server().failOnlineList(DisplayConfiguration::success);
    model().refresh();
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(listedIDs(), (std::vector<std::uint32_t>{1}));
}

TEST_F(DisplayScalingModelTest, ReconfigurationsWithinAFifthOfASecondRefreshOnce)
{
    model();
    server().reconfigure(1);  // the begin call and the change
    QCoreApplication::processEvents();
    sim->clock().advance(0.1);
    server().reconfigure(1);
    server().reconfigure(1);
    QCoreApplication::processEvents();
    sim->clock().advance(0.099);
    EXPECT_EQ(refreshes(), 0);
    sim->clock().advance(0.001);  // 0.2 s after the first
    EXPECT_EQ(refreshes(), 1);
    sim->clock().advance(1);
    EXPECT_EQ(refreshes(), 1);

    // A call after the refresh opens a new window.
    server().reconfigure(1);
    QCoreApplication::processEvents();
    sim->clock().advance(0.2);
    EXPECT_EQ(refreshes(), 2);

    // Begin calls alone ask for nothing; a change of the screens' parameters refreshes at once.
    server().reconfigure(1, DisplayConfiguration::beginConfigurationFlag);
    QCoreApplication::processEvents();
    sim->clock().advance(1);
    EXPECT_EQ(refreshes(), 2);
    sim->simDisplays().setDisplays({SimDisplays::make(1, {0, 0, 1280, 800}, true)});
    EXPECT_EQ(refreshes(), 3);
}

TEST_F(DisplayScalingModelTest, ApplyingAnOptionSwitchesTheDisplayForGood)
{
    const DisplayInfo builtIn = model().displays.value().front();
    const auto option = std::find_if(builtIn.options.begin(), builtIn.options.end(),
                                     [](const auto& o) { return o.id() == QStringLiteral("1680x1050"); });
    ASSERT_NE(option, builtIn.options.end());
    const int before = refreshes();
    std::vector<std::uint32_t> calls;
    const auto heard = server().registerReconfigurationCallback(
        [&](DisplayConfiguration::DisplayID id, std::uint32_t flags) { calls.push_back(id == 1 ? flags : 0); });

    model().apply(option->mode.modeID, builtIn);

    // The system's two calls: the begin flag, then the change.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], DisplayConfiguration::beginConfigurationFlag);
    EXPECT_TRUE(calls[1] & DisplayConfiguration::setModeFlag);
    EXPECT_FALSE(calls[1] & DisplayConfiguration::beginConfigurationFlag);

    EXPECT_EQ(server().display(1)->current, option->mode.modeID);
    EXPECT_EQ(server().completions(),
              (std::vector<DisplayConfiguration::ConfigureOption>{DisplayConfiguration::ConfigureOption::permanently}));
    const auto screen = sim->simDisplays().displays().front();
    EXPECT_EQ(screen.frame.size.width, 1680);
    EXPECT_EQ(screen.frame.size.height, 1050);
    EXPECT_EQ(screen.visibleFrame.size.height, 1050 - SimDisplays::menuBarHeight);
    EXPECT_EQ(screen.backingScale, 2);
    const QString line = QStringLiteral("显示器 1 切换到 1680×1050 60.000000Hz");
    EXPECT_EQ(log.count(line), 1);
    for (const auto& r : log.records())
        if (r.message == line) {
            EXPECT_EQ(r.level, Log::Level::notice);
            EXPECT_EQ(r.category, QStringLiteral("app"));
        }
    EXPECT_GT(refreshes(), before);
    ASSERT_TRUE(model().displays.value().front().currentOption());
    EXPECT_EQ(model().displays.value().front().currentOption()->id(), QStringLiteral("1680x1050"));
}

TEST_F(DisplayScalingModelTest, ModesNotListedEndTheSwitchSilently)
{
    const DisplayInfo builtIn = model().displays.value().front();
    DisplayInfo gone = builtIn;
    gone.id = 77;
    const struct {
        const char* name;
        std::optional<std::int32_t> modeID;
        const DisplayInfo& display;
    } cases[] = {
        {"no identifier", std::nullopt, builtIn},
        {"an identifier of no mode", 999, builtIn},
        {"a display not listed", builtIn.options.front().mode.modeID, gone},
    };
    for (const auto& c : cases) {
        model().apply(c.modeID, c.display);
        EXPECT_EQ(refreshes(), 0) << c.name;
    }
    EXPECT_TRUE(server().completions().empty());
    EXPECT_EQ(server().cancellations(), 0);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(server().display(1)->current, 5);
}

TEST_F(DisplayScalingModelTest, FailuresOfTheTransaction)
{
    const DisplayInfo builtIn = model().displays.value().front();
    const auto target = builtIn.options.front().mode.modeID;  // the native 2880 × 1800

    server().failBegin(DisplayConfiguration::failure);
    model().apply(target, builtIn);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(refreshes(), 0);
    server().failBegin(DisplayConfiguration::success);

    server().failConfigure(1001);
    model().apply(target, builtIn);
    EXPECT_EQ(server().cancellations(), 1);
    EXPECT_EQ(log.count(QStringLiteral("切换显示模式失败：1001")), 1);
    EXPECT_EQ(refreshes(), 1);
    server().failConfigure(DisplayConfiguration::success);

    server().failComplete(DisplayConfiguration::cannotComplete);
    model().apply(target, builtIn);
    EXPECT_EQ(log.count(QStringLiteral("切换显示模式失败：1004")), 1);
    EXPECT_EQ(refreshes(), 2);

    for (const auto& r : log.records()) EXPECT_EQ(r.level, Log::Level::error) << r.message.toStdString();
    EXPECT_EQ(server().display(1)->current, 5);
    EXPECT_TRUE(server().completions().empty());
}
