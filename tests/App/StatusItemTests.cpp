#include "StatusMenuFixture.h"

#include "Platform/Sim/SimDisplays.h"
#include "Shared/UI/BrandMark.h"

#include <gtest/gtest.h>

namespace {

using Kind = SimStatusItem::Change::Kind;

// What the item was told since the last look, as short lines.
QStringList drawn(SimStatusItem& item)
{
    QStringList lines;
    for (const auto& c : item.takeChanges()) {
        switch (c.kind) {
        case Kind::length:
            lines << QStringLiteral("length ")
                         + (c.length == StatusItem::squareLength     ? QStringLiteral("square")
                            : c.length == StatusItem::variableLength ? QStringLiteral("variable")
                                                                     : QString::number(c.length));
            break;
        case Kind::image: lines << QStringLiteral("image %1").arg(c.image.width()); break;
        case Kind::label: lines << QStringLiteral("label ") + c.text; break;
        case Kind::value: lines << QStringLiteral("value ") + c.text; break;
        case Kind::toolTipAdded: lines << QStringLiteral("tip+"); break;
        case Kind::toolTipRemoved: lines << QStringLiteral("tip-"); break;
        case Kind::visible:
        case Kind::menu: break;
        }
    }
    return lines;
}

void setReadout(StatusMenuFixture& f, bool enabled, bool cpu, bool memory)
{
    f.config().editConfig([&](AppConfig& c) {
        c.performance.enabled = enabled;
        c.performance.cpu = cpu;
        c.performance.gpu = false;
        c.performance.memory = memory;
        c.performance.temperature = false;
    });
}

QString firstToolTipLine(SimStatusItem& item) { return item.hover().value_or(QString()).split(QLatin1Char('\n')).first(); }

}  // namespace

TEST(StatusItem, WithoutAMetricTheReadoutShowsTheBrandGlyphAtTheSquareLengthAsWhenItIsOff)
{
    const struct {
        const char* name;
        bool enabled;
    } cases[] = {{"read-out on, no metric", true}, {"read-out off", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuFixture f;
        setReadout(f, c.enabled, false, false);
        f.make();
        EXPECT_EQ(drawn(f.item()), (QStringList{"length square", "image 18", "tip+", "label Tovrane", "value "}));
        EXPECT_EQ(f.item().image(), BrandMark::normalMenuBarImage());
        EXPECT_EQ(f.performance.imagesMade, 0);
        EXPECT_EQ(f.item().hover(), QStringLiteral("Tovrane"));
    }
}

// The item is in the tray with its first picture before the launch goes on: drawn while the menu
// is made, not by the calls it queues, which then draw nothing more.
TEST(StatusItem, TheFirstPictureIsDrawnWhileTheMenuIsMade)
{
    const struct {
        const char* name;
        bool readout;
        QStringList drawn;
    } cases[] = {
        {"read-out on", true, {"length variable", "image 78", "length 78", "tip+", "label Tovrane", "value CPU：10%, 内存：40%"}},
        {"read-out off", false, {"length square", "image 18", "tip+", "label Tovrane", "value "}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuFixture f;
        setReadout(f, c.readout, true, true);
        f.performance.publish({{PerformanceMetric::cpu, "10%"}, {PerformanceMetric::memory, "40%"}});
        f.make(nullptr, false);
        EXPECT_EQ(drawn(f.item()), c.drawn);
        const int made = f.performance.imagesMade;
        f.settle();
        EXPECT_EQ(drawn(f.item()), QStringList());
        EXPECT_EQ(f.performance.imagesMade, made);
    }
}

TEST(StatusItem, LosingAPermissionOrTheTapShowsAttentionInImageLabelAndToolTipAndRegainingRevertsAll)
{
    const struct {
        const char* name;
        Published<bool> AppState::*flag;
    } flags[] = {{"accessibility", &AppState::accessibilityGranted},
                 {"input monitoring", &AppState::inputMonitoringGranted},
                 {"event tap", &AppState::eventTapRunning}};
    for (bool readout : {false, true})
        for (const auto& flag : flags) {
            SCOPED_TRACE(std::string(flag.name) + (readout ? ", read-out on" : ", read-out off"));
            StatusMenuFixture f;
            setReadout(f, readout, true, true);
            f.make();
            const double length = f.item().length();
            const auto tips = f.item().toolTipTags();
            drawn(f.item());

            ((*f.state).*(flag.flag)).set(false);
            f.settle();
            const QString image = readout ? QStringLiteral("image 78") : QStringLiteral("image 18");
            EXPECT_EQ(drawn(f.item()), (QStringList{image, "label Tovrane：需要授权"}));
            if (readout) {
                EXPECT_EQ(qRed(f.item().image().image.pixel(0, 0)), 255);  // drawn with attention
            } else {
                EXPECT_EQ(f.item().image(), BrandMark::attentionMenuBarImage());
            }
            EXPECT_EQ(firstToolTipLine(f.item()), QStringLiteral("Tovrane：需要授权"));
            EXPECT_EQ(f.item().length(), length);
            EXPECT_EQ(f.item().toolTipTags(), tips);

            ((*f.state).*(flag.flag)).set(true);
            f.settle();
            EXPECT_EQ(drawn(f.item()), (QStringList{image, "label Tovrane"}));
            if (!readout) {
                EXPECT_EQ(f.item().image(), BrandMark::normalMenuBarImage());
            }
            EXPECT_EQ(firstToolTipLine(f.item()), QStringLiteral("Tovrane"));
        }
}

TEST(StatusItem, ReadingsRedrawOnlyWhatTheyChange)
{
    StatusMenuFixture f;
    setReadout(f, true, true, true);
    f.performance.publish({{PerformanceMetric::cpu, "10%"}, {PerformanceMetric::memory, "40%"}});
    f.make();
    // First drawing: the read-out at the variable length, then fixed at the button's width.
    EXPECT_EQ(drawn(f.item()),
              (QStringList{"length variable", "image 78", "length 78", "tip+", "label Tovrane", "value CPU：10%, 内存：40%"}));
    const auto tips = f.item().toolTipTags();

    // The same numbers: nothing is drawn.
    const int made = f.performance.imagesMade;
    f.performance.publish({{PerformanceMetric::cpu, "10%"}, {PerformanceMetric::memory, "40%"}});
    f.settle();
    EXPECT_EQ(drawn(f.item()), QStringList());
    EXPECT_EQ(f.performance.imagesMade, made);

    // New numbers: a new image only; the length, the tool-tip area and (without a screen reader)
    // the accessibility value stay; the tool tip reads the new numbers when asked.
    f.performance.publish({{PerformanceMetric::cpu, "20%"}, {PerformanceMetric::memory, "40%"}});
    f.settle();
    EXPECT_EQ(drawn(f.item()), QStringList{"image 78"});
    EXPECT_EQ(f.item().toolTipTags(), tips);
    EXPECT_EQ(f.item().accessibilityValue(), QStringLiteral("CPU：10%, 内存：40%"));
    EXPECT_EQ(f.item().hover(), QStringLiteral("Tovrane\nCPU：20%\n内存：40%"));

    // With a screen reader running the value follows each reading.
    f.sim->simStatusBar().setVoiceOverRunning(true);
    f.performance.publish({{PerformanceMetric::cpu, "30%"}, {PerformanceMetric::memory, "41%"}});
    f.settle();
    EXPECT_EQ(drawn(f.item()), (QStringList{"image 78", "value CPU：30%, 内存：41%"}));

    // A change outside the performance section is not handed on; one of the refresh interval alone
    // is, but changes no key.
    const auto appliedBefore = f.performance.applied.size();
    f.config().editConfig([](AppConfig& c) { c.keyboard.enabled = !c.keyboard.enabled; });
    f.settle();
    EXPECT_EQ(f.performance.applied.size(), appliedBefore);
    f.config().editConfig([](AppConfig& c) { c.performance.refreshInterval = PerformanceRefreshInterval::twoSeconds; });
    f.settle();
    EXPECT_EQ(drawn(f.item()), QStringList());
    EXPECT_EQ(f.performance.applied.back().refreshInterval, PerformanceRefreshInterval::twoSeconds);

    // After a display change the next update redraws fully, with a new tool-tip area.
    auto& displays = f.sim->simDisplays();
    displays.setDisplays({SimDisplays::make(1, {0, 0, 1440, 900}, true), SimDisplays::make(2, {1440, 0, 1920, 1080})});
    f.settle();
    EXPECT_EQ(drawn(f.item()), (QStringList{"length variable", "image 78", "length 78", "tip-", "tip+"}));
}

TEST(StatusItem, AReadingWhileTheReadoutIsOffDrawsNothing)
{
    StatusMenuFixture f;
    setReadout(f, false, true, true);
    f.make();
    drawn(f.item());
    f.performance.publish({{PerformanceMetric::cpu, "99%"}});
    f.settle();
    EXPECT_EQ(drawn(f.item()), QStringList());
    EXPECT_EQ(f.item().hover(), QStringLiteral("Tovrane"));
}

TEST(StatusItem, TheLengthIsTheButtonsWidthRoundedUpOrTheImagePlusSixteenWhenTheButtonIsNarrower)
{
    const struct {
        double buttonWidth;
        double length;
    } cases[] = {{50, 94}, {78, 78}, {100.2, 101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttonWidth);
        StatusMenuFixture f;
        setReadout(f, true, true, true);
        f.make();
        f.item().setScriptedButtonWidth(c.buttonWidth);
        // Switching a metric off and on again forces two full redraws; the last one counts.
        setReadout(f, true, true, false);
        f.settle();
        setReadout(f, true, true, true);
        f.settle();
        EXPECT_EQ(f.item().length(), c.length);
    }
}
