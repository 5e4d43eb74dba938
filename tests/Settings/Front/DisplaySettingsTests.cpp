// The display page over a scripted model in the real settings window: the sections per display,
// the scale and refresh pickers with their extra current entries and anchors, the resolution row,
// the footer of a display that is not high-resolution, and the modes a choice applies.

#include "Display/DisplayScaling.h"
#include "Settings/DisplaySettings.h"
#include "SettingsPageFixture.h"
#include "Shared/UI/SettingsAnchor.h"

#include <QComboBox>
#include <QLabel>

namespace {

using DisplayScaling::ModeSpec;

ModeSpec mode(std::int64_t w, std::int64_t h, bool hiDPI, double rate, std::int32_t id)
{
    ModeSpec m;
    m.width = w;
    m.height = h;
    m.pixelWidth = hiDPI ? w * 2 : w;
    m.pixelHeight = hiDPI ? h * 2 : h;
    m.refreshRate = rate;
    m.modeID = id;
    return m;
}

DisplayScaling::Option option(int percent, ModeSpec m) { return {percent, m, 0}; }

// A built-in high-resolution panel: 2880 × 1800, three sharp choices, one rate.
DisplayInfo laptop()
{
    DisplayInfo d;
    d.id = 1;
    d.name = QStringLiteral("内建显示器");
    d.isMain = true;
    d.nativeWidth = 2880;
    d.nativeHeight = 1800;
    d.options = {option(167, mode(1728, 1080, true, 60, 11)), option(200, mode(1440, 900, true, 60, 12)),
                 option(240, mode(1200, 750, true, 60, 13))};
    d.refreshOptions = {{60, 0, 12}};
    d.current = mode(1440, 900, true, 60, 12);
    return d;
}

// An external 1080p screen that is not high-resolution, with several rates.
DisplayInfo external()
{
    DisplayInfo d;
    d.id = 2;
    d.name = QStringLiteral("DELL P2419H");
    d.nativeWidth = 1920;
    d.nativeHeight = 1080;
    d.options = {option(100, mode(1920, 1080, false, 60, 21)), option(200, mode(960, 540, true, 60, 22))};
    d.refreshOptions = {{75, 0, 23}, {60, 1, 21}, {50, 2, 24}};
    d.current = mode(1920, 1080, false, 60, 21);
    return d;
}

QStringList entries(QComboBox* picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
    return texts;
}

}  // namespace

// A display model that lists what the test sets and records what is applied.
class ScriptedDisplays final : public DisplayModelSource {
public:
    Published<std::vector<DisplayInfo>>& displays() override { return m_displays; }
    void refresh() override { ++refreshes; }
    void apply(std::optional<std::int32_t> modeID, const DisplayInfo& display) override
    {
        applied.emplace_back(modeID, display.id);
    }

    int refreshes = 0;
    std::vector<std::pair<std::optional<std::int32_t>, std::uint32_t>> applied;

private:
    Published<std::vector<DisplayInfo>> m_displays;
};

class DisplaySettingsTest : public SettingsPageTest {
protected:
    DisplaySettingsTest() { controller->displays = model; }
    DisplaySettings* page() { return open<DisplaySettings>(SettingsTab::display); }
    // Chooses an entry of a picker with the keyboard, as a user does.
    void choose(QComboBox* picker, int index)
    {
        picker->setFocus();
        while (picker->currentIndex() < index) QTest::keyClick(picker, Qt::Key_Down);
        while (picker->currentIndex() > index) QTest::keyClick(picker, Qt::Key_Up);
        settle();
    }

    std::shared_ptr<ScriptedDisplays> model = std::make_shared<ScriptedDisplays>();
};

TEST_F(DisplaySettingsTest, NoDisplayLeavesTheMessageAndTheInfoRow)
{
    DisplaySettings* p = page();
    EXPECT_TRUE(p->noDisplayLabel()->isVisible());
    EXPECT_TRUE(p->displaySections().empty());
    EXPECT_GE(model->refreshes, 1) << "the model is read again when the page shows";
}

TEST_F(DisplaySettingsTest, TwoDisplaysMainFirstWithTheirPickersAnchorsAndResolutions)
{
    model->displays().set({laptop(), external()});
    DisplaySettings* p = page();
    EXPECT_FALSE(p->noDisplayLabel()->isVisible());
    ASSERT_EQ(p->displaySections().size(), 2u);
    DisplaySection* main = p->displaySections()[0];
    DisplaySection* second = p->displaySections()[1];
    EXPECT_EQ(main->section()->headerLabel()->text(), QStringLiteral("内建显示器（主显示器）"));
    EXPECT_EQ(second->section()->headerLabel()->text(), QStringLiteral("DELL P2419H"));

    EXPECT_EQ(entries(main->scalePicker()),
              (QStringList{QStringLiteral("167%（看起来像 1728 × 1080）"), QStringLiteral("200%（看起来像 1440 × 900）"),
                           QStringLiteral("240%（看起来像 1200 × 750）")}));
    EXPECT_EQ(main->scalePicker()->currentIndex(), 1);
    EXPECT_EQ(main->refreshPicker(), nullptr) << "one rate: no picker";
    EXPECT_EQ(main->resolutionLabel()->text(), QStringLiteral("2880 × 1800，60 Hz"));
    EXPECT_FALSE(main->section()->footerLabel()->isVisible());

    ASSERT_NE(second->refreshPicker(), nullptr);
    EXPECT_EQ(entries(second->refreshPicker()),
              (QStringList{QStringLiteral("75 Hz"), QStringLiteral("60 Hz"), QStringLiteral("50 Hz")}));
    EXPECT_EQ(second->refreshPicker()->currentIndex(), 1);
    EXPECT_EQ(second->resolutionLabel()->text(), QStringLiteral("1920 × 1080"));
    EXPECT_TRUE(second->section()->footerLabel()->isVisible()) << "100 % and 200 % only, not high-resolution";

    // The scale anchor on the first display, the refresh anchor on the first with several rates.
    QWidget* scale = p->anchoredWidget(SettingsItem::ID::displayScale);
    ASSERT_NE(scale, nullptr);
    EXPECT_TRUE(scale->isAncestorOf(main->scalePicker()));
    QWidget* refresh = p->anchoredWidget(SettingsItem::ID::refreshRate);
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->isAncestorOf(second->refreshPicker()));

    // Choices apply the chosen option's mode to that display.
    choose(main->scalePicker(), 2);
    choose(second->refreshPicker(), 0);
    EXPECT_EQ(model->applied, (std::vector<std::pair<std::optional<std::int32_t>, std::uint32_t>>{{13, 1}, {23, 2}}));
}

TEST_F(DisplaySettingsTest, ABlurryModeAndAnUnlistedRateComeFirstAndChoosingThemDoesNothing)
{
    DisplayInfo blurry = external();
    blurry.isMain = true;
    blurry.current = mode(1600, 900, false, 59.5, 31);
    DisplayInfo stopped = external();
    stopped.id = 3;
    stopped.current.refreshRate = 0;
    model->displays().set({blurry, stopped});
    DisplaySettings* p = page();
    ASSERT_EQ(p->displaySections().size(), 2u);
    DisplaySection* first = p->displaySections()[0];
    EXPECT_EQ(entries(first->scalePicker()),
              (QStringList{QStringLiteral("现在：看起来像 1600 × 900（不清晰）"), QStringLiteral("100%（看起来像 1920 × 1080）"),
                           QStringLiteral("200%（看起来像 960 × 540）")}));
    EXPECT_EQ(first->scalePicker()->currentIndex(), 0);
    EXPECT_EQ(entries(first->refreshPicker()).front(), QStringLiteral("59.50 Hz"));
    EXPECT_EQ(first->refreshPicker()->currentIndex(), 0);
    EXPECT_EQ(p->displaySections()[1]->refreshPicker()->itemText(0), QStringLiteral("—"));

    choose(first->scalePicker(), 1);
    choose(first->scalePicker(), 0);
    choose(first->refreshPicker(), 1);
    choose(first->refreshPicker(), 0);
    EXPECT_EQ(model->applied, (std::vector<std::pair<std::optional<std::int32_t>, std::uint32_t>>{{21, 2}, {23, 2}}))
        << "the current placeholders apply nothing";
}

TEST_F(DisplaySettingsTest, OnlyTheSecondDisplayWithSeveralRatesCarriesTheRefreshAnchorAndThePageFollowsTheModel)
{
    DisplayInfo single = external();
    single.isMain = true;
    single.refreshOptions = {{60, 0, 21}};
    model->displays().set({single});
    DisplaySettings* p = page();
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::refreshRate), nullptr);
    model->displays().set({single, external()});
    settle();
    ASSERT_EQ(p->displaySections().size(), 2u);
    QWidget* refresh = p->anchoredWidget(SettingsItem::ID::refreshRate);
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->isAncestorOf(p->displaySections()[1]->refreshPicker()));
}

TEST_F(DisplaySettingsTest, TheResolutionRowTellsTheRateTheDisplayRunsAndNoneForAModeWithoutTimings)
{
    // An X server's 1280 × 1024: the mode in use has no timings (0 Hz), another of its size has some.
    DisplayInfo xvfb;
    xvfb.id = 4;
    xvfb.isMain = true;
    xvfb.name = QStringLiteral("screen");
    xvfb.nativeWidth = 1280;
    xvfb.nativeHeight = 1024;
    xvfb.options = {option(100, mode(1280, 1024, false, 0, 41))};
    xvfb.current = mode(1280, 1024, false, 0, 41);
    const struct {
        const char* name;
        std::vector<DisplayScaling::RefreshOption> refreshOptions;
        double currentRate;
        const char* shown;
    } cases[] = {
        {"another mode has a rate", {{59.81, 1, 42}}, 0, "1280 × 1024"},
        {"no mode has a rate", {}, 0, "1280 × 1024"},
        {"the mode in use has one", {{59.81, 1, 41}}, 59.81, "1280 × 1024，59.81 Hz"},
        {"unlisted but running", {}, 75, "1280 × 1024，75 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayInfo d = xvfb;
        d.refreshOptions = c.refreshOptions;
        d.current.refreshRate = c.currentRate;
        model->displays().set({d});
        DisplaySettings* p = page();
        settle();
        ASSERT_EQ(p->displaySections().size(), 1u);
        EXPECT_EQ(p->displaySections()[0]->resolutionLabel()->text(), QString::fromUtf8(c.shown));
    }
}
