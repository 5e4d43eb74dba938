#include "Display/DisplayInfo.h"
#include "Display/DisplayScaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using DisplayScaling::ModeSpec;

namespace ScalingFixtures {

ModeSpec hiDPI(std::int64_t w, std::int64_t h, double rate = 60, std::int32_t id = 0)
{
    ModeSpec m;
    m.width = w;
    m.height = h;
    m.pixelWidth = w * 2;
    m.pixelHeight = h * 2;
    m.refreshRate = rate;
    if (id) m.modeID = id;
    return m;
}
ModeSpec oneToOne(std::int64_t w, std::int64_t h, double rate = 60, std::int32_t id = 0)
{
    ModeSpec m = hiDPI(w, h, rate, id);
    m.pixelWidth = w;
    m.pixelHeight = h;
    return m;
}
ModeSpec native(ModeSpec m)
{
    m.isNative = true;
    return m;
}
ModeSpec byDefault(ModeSpec m)
{
    m.isDefault = true;
    return m;
}
ModeSpec unusual(ModeSpec m)
{
    m.isUnusual = true;
    return m;
}

// The percent offered for a point width on a panel, or -1 when that width is not offered.
int percentOf(const std::vector<DisplayScaling::Option>& options, std::int64_t width)
{
    for (const auto& o : options)
        if (o.mode.width == width) return o.percent;
    return -1;
}

}  // namespace ScalingFixtures

using namespace ScalingFixtures;

TEST(DisplayScaling, NativeSizeByTheFirstRuleThatApplies)
{
    using Size = DisplayScaling::NativeSize;
    const struct {
        const char* name;
        std::vector<ModeSpec> modes;
        std::optional<Size> expected;
    } cases[] = {
        {"native one-to-one", {hiDPI(1440, 900), native(oneToOne(2880, 1800))}, Size{2880, 1800}},
        {"only native mark on a HiDPI mode", {oneToOne(1280, 800), native(hiDPI(1440, 900))}, Size{2880, 1800}},
        {"a native one-to-one beats an earlier native HiDPI",
         {native(hiDPI(1280, 800)), native(oneToOne(2880, 1800))},
         Size{2880, 1800}},
        {"no marks: largest one-to-one", {oneToOne(1280, 720), hiDPI(1920, 1080), oneToOne(1920, 1080)}, Size{1920, 1080}},
        {"no marks, equal areas: the earlier", {oneToOne(1600, 900), oneToOne(1200, 1200)}, Size{1600, 900}},
        {"no marks, no one-to-one: largest of all", {hiDPI(1280, 800), hiDPI(1440, 900)}, Size{2880, 1800}},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayScaling::nativeSize(c.modes), c.expected) << c.name;
}

TEST(DisplayScaling, PercentIsNativeWidthOverPointWidthRoundedHalfAwayFromZero)
{
    const auto panel2880 = DisplayScaling::options(
        {hiDPI(1440, 900), hiDPI(1680, 1050), hiDPI(1920, 1200), native(oneToOne(2880, 1800))}, 60);
    EXPECT_EQ(percentOf(panel2880, 1440), 200);
    EXPECT_EQ(percentOf(panel2880, 1680), 171);
    EXPECT_EQ(percentOf(panel2880, 1920), 150);
    EXPECT_EQ(percentOf(panel2880, 2880), 100);
    // Ascending by percent whatever the list's order.
    std::vector<int> percents;
    for (const auto& o : panel2880) percents.push_back(o.percent);
    EXPECT_EQ(percents, (std::vector<int>{100, 150, 171, 200}));

    const auto panel3000 = DisplayScaling::options({native(oneToOne(3000, 2000)), hiDPI(1600, 1067)}, 60);
    EXPECT_EQ(percentOf(panel3000, 1600), 188);  // 187.5
}

TEST(DisplayScaling, OnlySharpModesOfThePanelsProportionsAreOffered)
{
    const std::vector<ModeSpec> modes = {
        native(oneToOne(2880, 1800)),
        hiDPI(1920, 1080),  // other proportions
        hiDPI(1280, 800),  // 2560 pixels: magnified
        oneToOne(1440, 900),  // low-resolution twin
        hiDPI(1680, 1050),  // 3360 pixels: offered
        unusual(hiDPI(1920, 1200)),  // interlaced, never shown or stretched
        hiDPI(0, 0),
    };
    const auto options = DisplayScaling::options(modes, 60);
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].percent, 100);
    EXPECT_EQ(options[0].index, 0);
    EXPECT_EQ(options[1].percent, 171);
    EXPECT_EQ(options[1].index, 4);
    EXPECT_EQ(options[1].id(), QStringLiteral("1680x1050"));
    EXPECT_TRUE(DisplayScaling::options({}, 60).empty());
}

TEST(DisplayScaling, OnePointSizeIsOneChoiceOfTheModeClosestToTheRunningRate)
{
    const struct {
        const char* name;
        std::vector<ModeSpec> modes;
        double preferred;
        std::int32_t expectedID;
    } cases[] = {
        {"on the running rate", {hiDPI(1440, 900, 60, 1), hiDPI(1440, 900, 120, 2)}, 120, 2},
        {"on the running rate, listed first", {hiDPI(1440, 900, 120, 2), hiDPI(1440, 900, 60, 1)}, 120, 2},
        {"within half a hertz", {hiDPI(1440, 900, 59.94, 1), hiDPI(1440, 900, 50, 2)}, 60, 1},
        {"both far off: the higher rate", {hiDPI(1440, 900, 50, 1), hiDPI(1440, 900, 60, 2)}, 100, 2},
        {"same rate: the default mode", {byDefault(hiDPI(1440, 900, 60, 1)), hiDPI(1440, 900, 60, 2)}, 60, 1},
        {"same rate, neither default: the later", {hiDPI(1440, 900, 60, 1), hiDPI(1440, 900, 60, 2)}, 60, 2},
        {"a HiDPI mode and its twin of one size", {hiDPI(2880, 1800, 60, 1), native(oneToOne(2880, 1800, 60, 2))}, 60, 2},
    };
    for (const auto& c : cases) {
        std::vector<ModeSpec> modes = c.modes;
        modes.push_back(native(oneToOne(2880, 1800, 30, 99)));  // the panel, at a rate of its own
        const auto options = DisplayScaling::options(modes, c.preferred);
        std::optional<std::int32_t> chosen;
        for (const auto& o : options)
            if (o.mode.width == modes.front().width) chosen = o.mode.modeID;
        EXPECT_EQ(chosen, c.expectedID) << c.name;
    }
}

TEST(DisplayScaling, RefreshOptionsAreTheRatesOfTheCurrentSizeHighestFirst)
{
    const ModeSpec current = hiDPI(1440, 900, 120, 4);
    const std::vector<ModeSpec> modes = {
        hiDPI(1440, 900, 50, 1),           hiDPI(1440, 900, 59.94, 2), hiDPI(1440, 900, 60, 3), current,
        oneToOne(1440, 900, 144, 5),  // other pixel size
        hiDPI(1680, 1050, 144, 6),  // other point size
        unusual(hiDPI(1440, 900, 100, 7)), hiDPI(1440, 900, 0, 8),
    };
    const auto refresh = DisplayScaling::refreshOptions(modes, current);
    std::vector<QString> ids;
    for (const auto& r : refresh) ids.push_back(r.id());
    EXPECT_EQ(ids, (std::vector<QString>{"120.00", "60.00", "59.94", "50.00"}));
    EXPECT_EQ(refresh[0].index, 3);
    EXPECT_EQ(refresh[0].modeID, 4);

    // Two modes at 60.00: the current one stands for the rate, before or after the other, default or not.
    const ModeSpec running = hiDPI(1440, 900, 60, 2);
    for (const auto& modes60 : {std::vector<ModeSpec>{running, byDefault(hiDPI(1440, 900, 60.001, 1))},
                                std::vector<ModeSpec>{byDefault(hiDPI(1440, 900, 60.001, 1)), running}}) {
        const auto options = DisplayScaling::refreshOptions(modes60, running);
        ASSERT_EQ(options.size(), 1u);
        EXPECT_EQ(options[0].modeID, 2);
    }
    // Without the current mode among them: a default mode, else the later.
    const ModeSpec elsewhere = hiDPI(1440, 900, 75, 9);
    EXPECT_EQ(DisplayScaling::refreshOptions({byDefault(hiDPI(1440, 900, 60, 1)), hiDPI(1440, 900, 60, 2)}, elsewhere)[0].modeID,
              1);
    EXPECT_EQ(DisplayScaling::refreshOptions({hiDPI(1440, 900, 60, 1), hiDPI(1440, 900, 60, 2)}, elsewhere)[0].modeID, 2);
}

TEST(DisplayScaling, RefreshLabels)
{
    const struct {
        double rate;
        const char* label;
    } cases[] = {{60, "60 Hz"}, {119.999, "120 Hz"}, {59.94, "59.94 Hz"}, {47.952, "47.95 Hz"}, {0, "0 Hz"}};
    for (const auto& c : cases) EXPECT_EQ(DisplayScaling::label(c.rate), QString::fromUtf8(c.label)) << c.rate;
}

TEST(DisplayInfo, CurrentChoices)
{
    DisplayInfo info;
    const std::vector<ModeSpec> modes = {hiDPI(1440, 900, 60, 1), oneToOne(1440, 900, 60, 2),
                                         native(oneToOne(2880, 1800, 60, 3))};
    info.options = DisplayScaling::options(modes, 60);
    info.current = modes[1];  // the one-to-one twin: not a sharp choice
    info.refreshOptions = DisplayScaling::refreshOptions(modes, info.current);
    EXPECT_FALSE(info.currentOption());
    info.current = modes[0];
    ASSERT_TRUE(info.currentOption());
    EXPECT_EQ(info.currentOption()->mode.modeID, 1);

    info.refreshOptions = {{60, 0, 1}};
    info.current.refreshRate = 59.9999;
    ASSERT_TRUE(info.currentRefresh());
    EXPECT_EQ(info.currentRefresh()->modeID, 1);
    info.current.refreshRate = 59.94;
    EXPECT_FALSE(info.currentRefresh());
}

TEST(DisplayInfo, NonRetinaLimited)
{
    auto option = [](int percent, bool isHiDPI) {
        DisplayScaling::Option o;
        o.percent = percent;
        o.mode = isHiDPI ? hiDPI(1000, 500) : oneToOne(1000, 500);
        return o;
    };
    const struct {
        const char* name;
        std::vector<DisplayScaling::Option> options;
        bool expected;
    } cases[] = {
        {"100 one-to-one, 200 HiDPI", {option(100, false), option(200, true)}, true},
        {"100 one-to-one", {option(100, false)}, true},
        {"100 and 200 both HiDPI", {option(100, true), option(200, true)}, false},
        {"100 one-to-one, 150 HiDPI", {option(100, false), option(150, true)}, false},
        {"three", {option(100, false), option(150, true), option(200, true)}, false},
        {"none", {}, false},
    };
    for (const auto& c : cases) {
        DisplayInfo info;
        info.options = c.options;
        EXPECT_EQ(info.isNonRetinaLimited(), c.expected) << c.name;
    }
}
