#include "Window/WindowLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

using namespace WindowLayout;

namespace WindowLayoutFixtures {

std::string describe(const std::optional<Position>& p) { return p ? std::string(rawValue(*p)) : "none"; }

std::string describe(const std::optional<DragTarget>& t)
{
    if (!t) return "none";
    return std::string(rawValue(t->position)) + " on " + std::to_string(t->screen) + (t->isShared ? " shared" : "");
}

std::string describe(const Command& c)
{
    switch (c.kind) {
    case Command::Case::snap: return std::string(rawValue(c.position)) + " on " + std::to_string(c.screen);
    case Command::Case::restore: return "restore";
    case Command::Case::minimize: return "minimize";
    case Command::Case::none: return "none";
    }
    return "?";
}

}  // namespace WindowLayoutFixtures

using namespace WindowLayoutFixtures;

TEST(WindowLayoutPositions, RawValuesRoundTripInDeclarationOrderAndHashAsTheirNames)
{
    const std::vector<std::string> names = {"leftHalf",   "rightHalf",   "topLeft",  "topRight",
                                            "bottomLeft", "bottomRight", "maximized"};
    ASSERT_EQ(allCases.size(), names.size());
    std::unordered_set<Position> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rawValue(allCases[i]), names[i]);
        EXPECT_EQ(positionFromRawValue(names[i]), allCases[i]);
        EXPECT_EQ(std::hash<Position>{}(allCases[i]), std::hash<std::string_view>{}(names[i]));
        seen.insert(allCases[i]);
    }
    EXPECT_EQ(seen.size(), names.size());
    EXPECT_EQ(positionFromRawValue("LeftHalf"), std::nullopt);
    EXPECT_EQ(positionFromRawValue(""), std::nullopt);
}

TEST(WindowLayoutPositions, FramesSplitAnOddAreaWithTheRemainderToTheRightAndBottom)
{
    const Rect area(0, 25, 1511, 945);
    const struct {
        Position position;
        Rect expected;
    } cases[] = {
        {Position::leftHalf, {0, 25, 755, 945}},    {Position::rightHalf, {755, 25, 756, 945}},
        {Position::topLeft, {0, 25, 755, 472}},     {Position::topRight, {755, 25, 756, 472}},
        {Position::bottomLeft, {0, 497, 755, 473}}, {Position::bottomRight, {755, 497, 756, 473}},
        {Position::maximized, {0, 25, 1511, 945}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame(c.position, area), c.expected) << rawValue(c.position);
        // A fractional area passes through unchanged; a flipped one is read standardised.
        EXPECT_EQ(frame(c.position, Rect(0.5, 25, 1511, 945)), c.expected.offsetBy(0.5, 0)) << rawValue(c.position);
        EXPECT_EQ(frame(c.position, Rect(1511, 970, -1511, -945)), c.expected) << rawValue(c.position);
    }
}

TEST(WindowLayoutPositions, RecognitionIsInclusiveOfTheToleranceAndNeverMatchesNaN)
{
    const Rect area(0, 25, 1511, 945);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Rect frame;
        double tolerance;
        std::optional<Position> expected;
    } cases[] = {
        {"exact left half", {0, 25, 755, 945}, 16, Position::leftHalf},
        {"right edge 16 off", {0, 25, 771, 945}, 16, Position::leftHalf},
        {"right edge 16.5 off", {0, 25, 771.5, 945}, 16, std::nullopt},
        {"top 16 off, bottom kept", {755, 41, 756, 929}, 16, Position::rightHalf},
        {"a top-left a little off", {3, 28, 750, 470}, 16, Position::topLeft},
        {"full area", {0, 25, 1511, 945}, 16, Position::maximized},
        {"full area, tolerance 1, two off", {2, 25, 1509, 945}, 1, std::nullopt},
        {"a half at tolerance 1", {1, 24, 754, 946}, 1, Position::leftHalf},
        {"NaN origin", {nan, 25, 755, 945}, 16, std::nullopt},
        {"NaN tolerance", {0, 25, 755, 945}, nan, std::nullopt},
        {"centred window", {300, 200, 800, 500}, 16, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(position(c.frame, area, c.tolerance)), describe(c.expected)) << c.name;
    // Declaration order decides between overlapping matches: a frame that is both (within a huge
    // tolerance) is the left half.
    EXPECT_EQ(position(area, area, 1e6), Position::leftHalf);
}

TEST(WindowLayoutPositions, ClampingMovesWithoutResizingLeftAndTopWinning)
{
    const Rect area(100, 25, 1000, 800);
    const struct {
        const char* name;
        Rect frame;
        Rect expected;
    } cases[] = {
        {"inside stays", {200, 100, 300, 200}, {200, 100, 300, 200}},
        {"over the right", {900, 100, 300, 200}, {800, 100, 300, 200}},
        {"over the left", {50, 100, 300, 200}, {100, 100, 300, 200}},
        {"below the bottom", {200, 700, 300, 200}, {200, 625, 300, 200}},
        {"above the top", {200, 0, 300, 200}, {200, 25, 300, 200}},
        {"wider than the area", {500, 100, 1200, 200}, {100, 100, 1200, 200}},
        {"larger than the area", {-50, 900, 1200, 900}, {100, 25, 1200, 900}},
        {"flush right edge untouched", {800, 625, 300, 200}, {800, 625, 300, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(clamped(c.frame, area), c.expected) << c.name;
}

TEST(WindowLayoutCommands, TheWholeTableOnTheFirstMiddleAndLastOfThreeScreens)
{
    // Each row: the answer for left, right, up, down; "L"/"R" marks a step to the screen on the
    // left/right, which is none at the first/last screen.
    const struct {
        std::optional<Position> current;
        const char* answers[4];
    } table[] = {
        {Position::leftHalf, {"rightHalf L", "restore", "topLeft", "bottomLeft"}},
        {Position::rightHalf, {"restore", "leftHalf R", "topRight", "bottomRight"}},
        {Position::topLeft, {"topRight L", "topRight", "maximized", "leftHalf"}},
        {Position::topRight, {"topLeft", "topLeft R", "maximized", "rightHalf"}},
        {Position::bottomLeft, {"bottomRight L", "bottomRight", "leftHalf", "minimize"}},
        {Position::bottomRight, {"bottomLeft", "bottomLeft R", "rightHalf", "minimize"}},
        {Position::maximized, {"leftHalf", "rightHalf", "none", "restore"}},
        {std::nullopt, {"leftHalf", "rightHalf", "maximized", "minimize"}},
    };
    const Key keys[] = {Key::left, Key::right, Key::up, Key::down};
    for (int screen : {0, 1, 2}) {
        for (const auto& row : table) {
            for (int k = 0; k < 4; ++k) {
                std::string expected = row.answers[k];
                if (expected == "restore" || expected == "minimize" || expected == "none") {
                } else if (expected.ends_with(" L")) {
                    expected = screen > 0 ? expected.substr(0, expected.size() - 2) + " on " + std::to_string(screen - 1)
                                          : "none";
                } else if (expected.ends_with(" R")) {
                    expected = screen < 2 ? expected.substr(0, expected.size() - 2) + " on " + std::to_string(screen + 1)
                                          : "none";
                } else {
                    expected += " on " + std::to_string(screen);
                }
                EXPECT_EQ(describe(command(keys[k], row.current, screen, 3)), expected)
                    << describe(row.current) << " key " << k << " screen " << screen;
            }
        }
    }
    // A lone screen never steps sideways.
    EXPECT_EQ(command(Key::left, Position::leftHalf, 0, 1), Command::none());
    EXPECT_EQ(command(Key::right, Position::rightHalf, 0, 1), Command::none());
}

TEST(WindowLayoutRestore, TheThreeRules)
{
    const Rect area(0, 25, 1512, 945);
    // No remembered frame: two thirds, centred on a half point, made integral.
    EXPECT_EQ(restoredFrame(std::nullopt, area), Rect(252, 182, 1008, 631));
    // Two thirds of 1000 is 666.67 → 667, centred on a half point (one wider); of 601 is 400.67 → 401.
    EXPECT_EQ(restoredFrame(std::nullopt, Rect(0, 0, 1000, 601)), Rect(166, 100, 668, 401));
    // A remembered frame whose centre lies inside the area comes back unchanged, fractions and all.
    EXPECT_EQ(restoredFrame(Rect(1000.5, 700, 900, 400), area), Rect(1000.5, 700, 900, 400));
    // Its centre on another screen: shrunk to the area, centred with origins rounded down.
    EXPECT_EQ(restoredFrame(Rect(1600, 100, 2000, 500), area), Rect(0, 247, 1512, 500));
    EXPECT_EQ(restoredFrame(Rect(1600, 100, 601, 301), area), Rect(455, 347, 601, 301));
    // Centre exactly on the area's max edge counts as outside (half-open).
    EXPECT_EQ(restoredFrame(Rect(1412, 100, 200, 100), area), Rect(656, 447, 200, 100));
}

TEST(WindowLayoutMove, KeepsTheRelativePlaceAndNeverGrows)
{
    const struct {
        const char* name;
        Rect frame, from, to, expected;
    } cases[] = {
        {"flush right, same vertical fraction",
         {1012, 225, 500, 400},
         {0, 25, 1512, 945},
         {1512, 0, 1920, 1055},
         {2932, 240, 500, 401}},
        {"full area to a smaller screen", {0, 25, 1920, 1055}, {0, 25, 1920, 1055}, {1920, 0, 1280, 800}, {1920, 0, 1280, 800}},
        {"centred stays centred", {500, 300, 920, 455}, {0, 0, 1920, 1055}, {1920, 0, 1280, 800}, {2100, 172, 920, 456}},
        {"left of the source edge limits to the target's edge",
         {-100, 0, 500, 400},
         {0, 0, 1000, 800},
         {1000, 0, 800, 600},
         {1000, 0, 500, 400}},
        {"beyond the far edge limits to flush",
         {700, 500, 500, 400},
         {0, 0, 1000, 800},
         {1000, 0, 800, 600},
         {1300, 200, 500, 400}},
    };
    for (const auto& c : cases) EXPECT_EQ(moved(c.frame, c.from, c.to), c.expected) << c.name;
}

TEST(WindowLayoutScreens, IndexIsHalfOpenThenGrownByOnePoint)
{
    const std::vector<Rect> screens = {{0, 0, 1512, 982}, {1512, 0, 1920, 1080}};
    const struct {
        Point point;
        std::optional<int> expected;
    } cases[] = {
        {{0, 0}, 0},
        {{1511, 500}, 0},
        {{1512, 500}, 1},
        {{3432, 500}, 1},  // maxX of the rightmost: only the grown pass holds it
        {{3433, 500}, std::nullopt},
        {{1000, 982}, 0},  // the bottom line of the short screen
        {{1000, 983}, std::nullopt},
        {{-1, 10}, 0},
        {{-1.5, 10}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(screenIndex(c.point, screens), c.expected) << c.point.x << "," << c.point.y;
    EXPECT_EQ(screenIndex({0, 0}, {}), std::nullopt);
}

TEST(WindowLayoutScreens, SharedEdgesOnlyWhereTheNeighbourLies)
{
    // A short display left of a tall one, and one above the tall one.
    const Rect shortScreen(0, 300, 1000, 600), tall(1000, 0, 1000, 1200), above(1000, -800, 1000, 800);
    const std::vector<Rect> all = {shortScreen, tall, above};
    const struct {
        const char* name;
        Point point;
        Rect screen;
        int expected;
    } cases[] = {
        {"short screen at mid height", {990, 600}, shortScreen, Edges::right},
        {"short screen, pointer above it pulled inside", {990, 0}, shortScreen, Edges::right},
        {"tall screen along the common stretch", {1005, 600}, tall, Edges::left | Edges::top},
        {"tall screen above the common stretch", {1005, 100}, tall, Edges::top},
        {"tall screen below the common stretch", {1005, 1000}, tall, Edges::top},
        {"tall screen on the last common line", {1005, 899}, tall, Edges::left | Edges::top},
        {"screen above", {1500, -5}, above, Edges::bottom},
    };
    for (const auto& c : cases) EXPECT_EQ(sharedEdges(c.point, c.screen, all).rawValue, c.expected) << c.name;
    // A duplicate of the screen itself is no neighbour.
    EXPECT_EQ(sharedEdges({10, 10}, shortScreen, {shortScreen, shortScreen}).rawValue, 0);
}

TEST(WindowLayoutDrag, CandidatesOnOneAndTwoScreens)
{
    const Rect lone(0, 0, 1512, 982);
    const std::vector<Rect> one = {lone};
    const std::vector<Rect> two = {lone, {1512, 0, 1920, 1080}};
    const struct {
        const char* name;
        const std::vector<Rect>* screens;
        Point cursor;
        double margin;
        std::optional<DragTarget> expected;
    } cases[] = {
        {"left band edge", &one, {5, 500}, 8, DragTarget{Position::leftHalf, 0, false}},
        {"just past the left band", &one, {6, 500}, 8, std::nullopt},
        {"right band with its inset", &one, {1506, 500}, 8, DragTarget{Position::rightHalf, 0, false}},
        {"just before the right band", &one, {1505, 500}, 8, std::nullopt},
        {"bottom middle has no target", &one, {700, 976}, 8, std::nullopt},
        {"bottom left corner zone", &one, {30, 976}, 8, DragTarget{Position::bottomLeft, 0, false}},
        {"bottom right corner zone", &one, {1452, 976}, 8, DragTarget{Position::bottomRight, 0, false}},
        {"top middle", &one, {700, 3}, 8, DragTarget{Position::maximized, 0, false}},
        {"top band, right corner zone", &one, {1460, 3}, 8, DragTarget{Position::topRight, 0, false}},
        {"left band, top corner", &one, {3, 40}, 8, DragTarget{Position::topLeft, 0, false}},
        {"left band, corner zone ends at 60", &one, {3, 61}, 8, DragTarget{Position::leftHalf, 0, false}},
        {"left band, bottom corner from maxY", &one, {3, 922}, 8, DragTarget{Position::bottomLeft, 0, false}},
        {"lone screen, shared margin unused", &one, {1504, 500}, 8, std::nullopt},
        {"shared right edge uses the margin", &two, {1504, 500}, 8, DragTarget{Position::rightHalf, 0, true}},
        {"shared right edge past the margin", &two, {1502, 500}, 8, std::nullopt},
        {"shared left edge of the second", &two, {1520, 500}, 8, DragTarget{Position::leftHalf, 1, true}},
        {"wider keep margin", &two, {1524, 500}, 12, DragTarget{Position::leftHalf, 1, true}},
        {"top corner within the side band takes the side's sharing", &two, {1514, 2}, 8, DragTarget{Position::topLeft, 1, true}},
        {"below the short screen the tall one's left is outer",
         &two,
         {1514, 1030},
         8,
         DragTarget{Position::bottomLeft, 1, false}},
        {"below the short screen, beyond the outer band", &two, {1520, 500 + 500}, 8, std::nullopt},
        {"off every screen", &two, {700, 1000}, 8, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(dragCandidate(c.cursor, *c.screens, c.margin)), describe(c.expected)) << c.name;
}
