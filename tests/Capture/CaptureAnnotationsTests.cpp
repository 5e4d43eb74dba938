#include "Capture/CaptureAnnotations.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

CaptureMark numberMark(int number)
{
    CaptureMark mark;
    mark.kind = CaptureMark::Kind::number;
    mark.number = number;
    return mark;
}

CaptureMark rectangleMark(double x)
{
    CaptureMark mark;
    mark.kind = CaptureMark::Kind::rectangle;
    mark.start = {x, 0};
    mark.end = {x + 10, 10};
    return mark;
}

std::vector<int> numbersOf(const std::vector<CaptureMark>& marks)
{
    std::vector<int> numbers;
    for (const CaptureMark& mark : marks) numbers.push_back(mark.number);
    return numbers;
}

CapturePolygon annotationsTriangle(double size) { return *CapturePolygon::make({{0, 0}, {size, 0}, {0, size}}); }

void addMark(CaptureAnnotations& annotations, CaptureMark mark)
{
    annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(mark); });
}

}  // namespace

TEST(CaptureAnnotationsTest, ANewValueIsEmptyAndStepsBackAndForthThroughMarkEdits)
{
    CaptureAnnotations annotations;
    EXPECT_TRUE(annotations.marks.empty());
    EXPECT_TRUE(annotations.past.empty());
    EXPECT_TRUE(annotations.future.empty());
    EXPECT_EQ(annotations.undo(), std::nullopt);
    EXPECT_EQ(annotations.redo(), std::nullopt);
    EXPECT_EQ(annotations, CaptureAnnotations{});

    addMark(annotations, rectangleMark(0));
    addMark(annotations, rectangleMark(20));
    EXPECT_EQ(annotations.past.size(), 2u);
    EXPECT_EQ(annotations.undo(), std::nullopt);
    EXPECT_EQ(annotations.marks, std::vector<CaptureMark>{rectangleMark(0)});
    EXPECT_EQ(annotations.future,
              std::vector<CaptureAnnotations::Edit>{CaptureAnnotations::Edit::marks({rectangleMark(0), rectangleMark(20)})});
    EXPECT_EQ(annotations.redo(), std::nullopt);
    EXPECT_EQ(annotations.marks, (std::vector<CaptureMark>{rectangleMark(0), rectangleMark(20)}));
    EXPECT_EQ(annotations.past.size(), 2u);
    EXPECT_TRUE(annotations.future.empty());

    // A copy keeps its own history.
    CaptureAnnotations copy = annotations;
    copy.undo();
    EXPECT_EQ(annotations.marks.size(), 2u);
    EXPECT_EQ(copy.marks.size(), 1u);
}

TEST(CaptureAnnotationsTest, AChangeThatLeavesTheListEqualRecordsNothing)
{
    CaptureAnnotations annotations;
    addMark(annotations, rectangleMark(0));
    addMark(annotations, rectangleMark(20));
    annotations.undo();
    const CaptureAnnotations before = annotations;

    annotations.change([](std::vector<CaptureMark>& marks) {
        marks[0].start.x += 0;
        marks[0].end.x += 0;
    });
    EXPECT_EQ(annotations, before);
    EXPECT_EQ(annotations.future.size(), 1u);

    // A new edit after an undo empties the redo stack.
    addMark(annotations, numberMark(1));
    EXPECT_TRUE(annotations.future.empty());
    EXPECT_EQ(annotations.redo(), std::nullopt);
    EXPECT_EQ(annotations.marks.size(), 2u);
}

TEST(CaptureAnnotationsTest, OnlyTheLastHundredEditsCanBeUndone)
{
    CaptureAnnotations annotations;
    for (int i = 0; i < 101; ++i) addMark(annotations, numberMark(i + 1));
    EXPECT_EQ(annotations.past.size(), 100u);

    int undone = 0;
    while (!annotations.past.empty()) {
        annotations.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(numbersOf(annotations.marks), std::vector<int>{1});
    EXPECT_EQ(annotations.future.size(), 100u);
    annotations.undo();
    EXPECT_EQ(numbersOf(annotations.marks), std::vector<int>{1});

    // Redo does not trim the undo stack it refills, nor undo the redo stack.
    while (!annotations.future.empty()) annotations.redo();
    EXPECT_EQ(annotations.past.size(), 100u);
    EXPECT_EQ(annotations.marks.size(), 101u);
}

TEST(CaptureAnnotationsTest, APolygonStepUndoesToBeforeAndRedoesToAfterWithoutTouchingTheMarks)
{
    CaptureAnnotations annotations;
    addMark(annotations, rectangleMark(0));
    const CapturePolygon before = annotationsTriangle(10);
    const CapturePolygon after = annotationsTriangle(20);

    annotations.recordPolygonChange(before, annotationsTriangle(10));
    EXPECT_EQ(annotations.past.size(), 1u);

    annotations.recordPolygonChange(before, after);
    EXPECT_EQ(annotations.past.back(), CaptureAnnotations::Edit::polygon(before, after));
    EXPECT_EQ(annotations.undo(), before);
    EXPECT_EQ(annotations.marks, std::vector<CaptureMark>{rectangleMark(0)});
    EXPECT_EQ(annotations.future, std::vector<CaptureAnnotations::Edit>{CaptureAnnotations::Edit::polygon(before, after)});
    EXPECT_EQ(annotations.redo(), after);
    EXPECT_EQ(annotations.marks, std::vector<CaptureMark>{rectangleMark(0)});

    // Mark and polygon steps interleave in one history.
    EXPECT_EQ(annotations.undo(), before);
    EXPECT_EQ(annotations.undo(), std::nullopt);
    EXPECT_TRUE(annotations.marks.empty());
    EXPECT_EQ(annotations.redo(), std::nullopt);
    EXPECT_EQ(annotations.redo(), after);
}

TEST(CaptureAnnotationsTest, RemovingANumberMarkKeepsTheNumbersContiguous)
{
    struct Row {
        const char* name;
        std::vector<CaptureMark> marks;
        int index;
        std::vector<CaptureMark> left;
    };
    CaptureMark numberedRectangle = rectangleMark(0);
    numberedRectangle.number = 7;
    const Row rows[] = {
        {"number 2 of 1, 2, 3, 4",
         {numberMark(1), numberMark(2), numberMark(3), numberMark(4)},
         1,
         {numberMark(1), numberMark(2), numberMark(3)}},
        {"one of two 2s",
         {numberMark(1), numberMark(2), numberMark(2), numberMark(3)},
         2,
         {numberMark(1), numberMark(2), numberMark(3)}},
        {"other kinds keep their number field",
         {numberMark(1), numberedRectangle, numberMark(2), numberMark(3)},
         0,
         {numberedRectangle, numberMark(1), numberMark(2)}},
        {"a rectangle among numbers", {numberMark(1), rectangleMark(0), numberMark(2)}, 1, {numberMark(1), numberMark(2)}},
        {"the only mark", {numberMark(3)}, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureAnnotations annotations;
        annotations.marks = row.marks;
        annotations.removeMark(row.index);
        EXPECT_EQ(annotations.marks, row.left);
        ASSERT_EQ(annotations.past.size(), 1u);
        annotations.undo();
        EXPECT_EQ(annotations.marks, row.marks);
    }

    // An index outside the list changes and records nothing.
    for (int index : {-1, 4, 100}) {
        CaptureAnnotations annotations;
        annotations.marks = {numberMark(1), numberMark(2), numberMark(3), numberMark(4)};
        annotations.future = {CaptureAnnotations::Edit::marks({})};
        const CaptureAnnotations before = annotations;
        annotations.removeMark(index);
        EXPECT_EQ(annotations, before) << index;
    }
}

TEST(CaptureAnnotationsTest, TheNextNumberFollowsTheLargestNumberMark)
{
    CaptureMark numberedRectangle = rectangleMark(0);
    numberedRectangle.number = 9;
    struct Row {
        std::vector<CaptureMark> marks;
        int next;
    };
    const Row rows[] = {
        {{numberMark(1), numberMark(2), numberMark(5)}, 6},
        {{numberMark(5), numberMark(2)}, 6},
        {{}, 1},
        {{numberedRectangle}, 1},
        {{numberedRectangle, numberMark(3)}, 4},
    };
    for (const Row& row : rows) {
        CaptureAnnotations annotations;
        annotations.marks = row.marks;
        EXPECT_EQ(annotations.nextNumber(), row.next);
    }
}
