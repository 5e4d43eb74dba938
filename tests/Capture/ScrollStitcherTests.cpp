#include "Capture/ScrollStitcher.h"

#include "support/ScrollDocument.h"

#include <QColorSpace>
#include <QRgb>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

// The stitcher's private steps, for the tests that check each on its own.
class ScrollStitcherTestAccess {
public:
    using Frame = ScrollStitcher::Frame;
    using Anchor = ScrollStitcher::Anchor;

    static ScrollStitcher over(Frame previous, std::int64_t start = 0)
    {
        ScrollStitcher stitcher;
        stitcher.m_width = previous.width;
        stitcher.m_height = previous.height - start;
        stitcher.m_maximumHeight = 30000;
        stitcher.m_start = start;
        stitcher.m_previous = std::move(previous);
        return stitcher;
    }
    static const Frame& previous(const ScrollStitcher& s) { return s.m_previous; }
    static std::int64_t start(const ScrollStitcher& s) { return s.m_start; }
    static std::vector<Anchor> anchors(const ScrollStitcher& s, const Frame& f) { return s.anchors(f); }
    static std::optional<std::pair<std::int64_t, std::int64_t>> alignment(const ScrollStitcher& s, const Frame& f,
                                                                          const std::vector<Anchor>& a)
    {
        return s.alignment(f, a);
    }
    static std::optional<std::int64_t> verify(const ScrollStitcher& s, const std::vector<std::int64_t>& shifts, const Frame& f,
                                              const std::vector<Anchor>& a, bool sparse)
    {
        return s.verify(shifts, f, a, sparse);
    }
};

namespace {

using Access = ScrollStitcherTestAccess;
using Progress = ScrollStitcher::Progress;
using Anchor = ScrollStitcher::Anchor;
using Frame = ScrollStitcher::Frame;
namespace sf = scroll_fixtures;

std::string progressName(Progress p)
{
    switch (p) {
    case Progress::appended: return "appended";
    case Progress::unchanged: return "unchanged";
    case Progress::backwards: return "backwards";
    case Progress::noMatch: return "noMatch";
    case Progress::overLimit: return "overLimit";
    }
    return "?";
}

// Columns left out of a comparison, as [first, end) ranges.
using Skip = std::vector<std::pair<int, int>>;

// The first row at which `rows` rows of `a` from `aTop` differ from those of `b` from `bTop`
// (outside the skipped columns); -1 when they are equal. Both are compared as opaque RGB.
int firstDifference(const QImage& a, int aTop, const QImage& b, int bTop, int rows, const Skip& skip = {})
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(aTop + y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(bTop + y));
        for (int x = 0; x < left.width(); ++x) {
            const bool skipped = std::any_of(skip.begin(), skip.end(),
                                             [x](const auto& range) { return x >= range.first && x < range.second; });
            if (!skipped && l[x] != r[x]) return y;
        }
    }
    return -1;
}

QImage solid(int width, int height, QColor colour = QColor(240, 240, 240))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

ScrollStitcher stitcherOver(const QImage& first, int maximumHeight = 30000)
{
    auto stitcher = ScrollStitcher::make(first, maximumHeight);
    if (!stitcher) ADD_FAILURE() << "the first frame was refused";
    return stitcher ? *stitcher : *ScrollStitcher::make(solid(32, 32), 30000);
}

}  // namespace

TEST(ScrollStitcherTest, FirstFrameSizesAndTheEffectiveLimit)
{
    struct Case {
        const char* name;
        int width;
        int height;
        int requested;
        std::optional<std::int64_t> limit;  // none: refused
    };
    const std::vector<Case> cases{
        {"31 wide", 31, 32, 30000, std::nullopt},
        {"31 high", 32, 31, 30000, std::nullopt},
        {"32 × 32 is the smallest", 32, 32, 30000, 30000},
        {"30001 rows", 32, 30001, 30000, std::nullopt},
        {"above 32,000,000 pixels", 3201, 10000, 30000, std::nullopt},
        {"width 2000 limits the result to 16,000 rows", 2000, 32, 30000, 16000},
        {"width 1000 keeps 30000", 1000, 32, 30000, 30000},
        {"the requested height limits too", 100, 40, 500, 500},
        {"a first frame taller than the limit", 100, 40, 39, std::nullopt},
        {"exactly at the limit", 100, 40, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Large images are never filled: a refused size is refused before its pixels are read.
        QImage image(c.width, c.height, QImage::Format_RGB32);
        if (std::int64_t(c.width) * c.height <= 1'000'000) image.fill(Qt::white);
        const auto stitcher = ScrollStitcher::make(image, c.requested);
        ASSERT_EQ(stitcher.has_value(), c.limit.has_value());
        if (!stitcher) continue;
        EXPECT_EQ(stitcher->maximumHeight(), *c.limit);
        EXPECT_EQ(stitcher->height(), c.height);
        EXPECT_EQ(stitcher->width(), c.width);
    }
}

TEST(ScrollStitcherTest, FrameHoldsPremultipliedSrgbRowsAndTheStripCentreLumas)
{
    // Column x carries (x, 2x, 255 − x); row 5 is half transparent.
    QImage image(100, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) image.setPixel(x, y, qRgba(x, 2 * x, 255 - x, y == 5 ? 128 : 255));
    const auto frame = Frame::make(image);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->pixels.size(), std::size_t(4 * 100 * 40));
    ASSERT_EQ(frame->rows.size(), std::size_t(96 * 40));
    const auto pixel = [&](int x, int y) { return frame->pixels.data() + (y * 100 + x) * 4; };
    EXPECT_EQ(std::vector<int>(pixel(10, 0), pixel(11, 0)), (std::vector<int>{10, 20, 245, 255}));
    EXPECT_EQ(std::vector<int>(pixel(10, 5), pixel(11, 5)), (std::vector<int>{5, 10, 123, 128}));
    for (int k : {0, 1, 47, 95}) {
        const int x = std::min(100 * (2 * k + 1) / 192, 99);
        for (int y : {0, 5}) {
            SCOPED_TRACE(testing::Message() << "strip " << k << " row " << y);
            const std::uint8_t* p = pixel(x, y);
            EXPECT_EQ(frame->rows[std::size_t(y * 96 + k)], (3 * p[0] + 6 * p[1] + p[2]) / 10);
        }
    }
    EXPECT_EQ(frame->rows[0], (3 * 0 + 6 * 0 + 255) / 10);  // strip 0 samples column 0

    // The screen's own formats take a shorter way that must give the same bytes.
    const auto premultiplied = Frame::make(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    ASSERT_TRUE(premultiplied);
    EXPECT_TRUE(*premultiplied == *frame);
    const QImage page = sf::frame(sf::document({240, 600, 9}), 100, {180});
    const auto opaque = Frame::make(page);
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(*opaque == *Frame::make(page.convertToFormat(QImage::Format_RGBA8888_Premultiplied)));
    EXPECT_TRUE(*opaque == *Frame::make(page.convertToFormat(QImage::Format_RGBA8888)));

    // Another colour space is converted to sRGB; none is taken as sRGB.
    QImage wide = solid(40, 40, QColor(200, 30, 30));
    wide.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto converted = Frame::make(wide);
    ASSERT_TRUE(converted);
    const QImage expected = wide.convertedToColorSpace(ScrollStitcher::colorSpace())
                                .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(0, std::memcmp(converted->pixels.data(), expected.constBits(), converted->pixels.size()));
    EXPECT_NE(converted->pixels[0], 200);
    EXPECT_EQ(Frame::make(solid(40, 40, QColor(200, 30, 30)))->pixels[0], 200);
}

TEST(ScrollStitcherTest, FramesThatAddNothingLeaveTheWholeStateAsItWas)
{
    const QImage document = sf::document({240, 1200, 3});
    const QImage base = sf::frame(document, 340, {180});
    const auto changed = [&](const std::vector<int>& columns, int fromRow, int toRow) {
        QImage image = base.copy();
        for (int y = fromRow; y < toRow; ++y)
            for (int x : columns) image.setPixel(x, y, qGray(image.pixel(x, y)) > 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        return image;
    };
    // Width 240: strips 0, 1, 2 sample columns 1, 3 and 6; columns 0, 2, 4 carry no sample.
    struct Case {
        const char* name;
        QImage frame;
        Progress expected;
    };
    const std::vector<Case> cases{
        {"the same frame", base.copy(), Progress::unchanged},
        {"changes only in columns without a signature sample", changed({0, 2, 4}, 0, 180), Progress::unchanged},
        {"one changed row (one anchor) within the 4-column budget", changed({80, 81, 82, 83}, 90, 91), Progress::unchanged},
        {"one changed row over the budget", changed({80, 81, 82, 83, 84}, 90, 91), Progress::noMatch},
        {"another width", sf::frame(sf::document({241, 1200, 3}), 340, {180}), Progress::noMatch},
        {"another height", sf::frame(document, 340, {181}), Progress::noMatch},
        {"unrelated content", sf::frame(sf::document({240, 1200, 99}), 340, {180}), Progress::noMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollStitcher stitcher = stitcherOver(sf::frame(document, 300, {180}));
        ASSERT_EQ(stitcher.append(base), Progress::appended);
        const ScrollStitcher before = stitcher;
        EXPECT_EQ(progressName(stitcher.append(c.frame)), progressName(c.expected));
        EXPECT_TRUE(stitcher == before);
    }
}

TEST(ScrollStitcherTest, ColumnBudgetAtWidth1300Is24)
{
    const QImage first = sf::frame(sf::document({1300, 400, 5}), 100, {64});
    for (const auto& [columns, expected] :
         std::vector<std::pair<int, Progress>>{{24, Progress::unchanged}, {25, Progress::noMatch}}) {
        SCOPED_TRACE(columns);
        ScrollStitcher stitcher = stitcherOver(first);
        const ScrollStitcher before = stitcher;
        // Every changed column in one row: at most one anchor, so only the budget decides.
        QImage next = first.copy();
        for (int i = 0; i < columns; ++i) {
            const int x = 7 + i * 53;
            next.setPixel(x, 30, qGray(first.pixel(x, 30)) > 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
        EXPECT_EQ(progressName(stitcher.append(next)), progressName(expected));
        EXPECT_TRUE(stitcher == before);
    }
}

TEST(ScrollStitcherTest, UniformRepeatingPatternIsNoMatchUnlessItsChangesAreNarrow)
{
    // Stripes repeating every 6 rows over the whole region: a shift of 3 rows matches at every
    // sixth shift, far more than 100 equally good candidates.
    const QImage pattern = sf::document({240, 2000, 8, 0, 2000, 6});
    ScrollStitcher stitcher = stitcherOver(sf::frame(pattern, 600, {600}));
    const ScrollStitcher before = stitcher;
    EXPECT_EQ(progressName(stitcher.append(sf::frame(pattern, 603, {600}))), "noMatch");
    EXPECT_TRUE(stitcher == before);
    // A longer period leaves fewer candidates for the pixel check, which cannot tell them apart.
    const QImage longer = sf::document({240, 2000, 8, 0, 2000, 40});
    stitcher = stitcherOver(sf::frame(longer, 600, {600}));
    EXPECT_EQ(progressName(stitcher.append(sf::frame(longer, 620, {600}))), "noMatch");
}

TEST(ScrollStitcherTest, ShiftPastTheLimitIsOverLimitAndOneReachingItIsAppended)
{
    const QImage document = sf::document({240, 1200, 4});
    const QImage first = sf::frame(document, 100, {180});
    ScrollStitcher over = stitcherOver(first, 180 + 119);
    const ScrollStitcher before = over;
    EXPECT_EQ(progressName(over.append(sf::frame(document, 220, {180}))), "overLimit");
    EXPECT_TRUE(over == before);
    EXPECT_EQ(over.height(), 180);

    ScrollStitcher exact = stitcherOver(first, 180 + 120);
    EXPECT_EQ(progressName(exact.append(sf::frame(document, 220, {180}))), "appended");
    EXPECT_EQ(exact.height(), 300);
    const auto result = exact.takeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(firstDifference(*result, 0, document, 100, 300), -1);
}

TEST(ScrollStitcherTest, TakeResultGivesTheFirstFrameUntouchedOnceOnly)
{
    QImage first = sf::frame(sf::document({240, 600, 6}), 0, {180});
    ScrollStitcher stitcher = stitcherOver(first);
    const auto result = stitcher.takeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(result->colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(result->size(), first.size());
    EXPECT_EQ(firstDifference(*result, 0, first, 0, 180), -1);
    EXPECT_EQ(stitcher.height(), 0);
    EXPECT_FALSE(stitcher.takeResult());
    // A spent stitcher takes no more frames.
    EXPECT_EQ(progressName(stitcher.append(sf::frame(sf::document({240, 600, 6}), 40, {180}))), "noMatch");
    EXPECT_FALSE(stitcher.takeResult());
}

TEST(ScrollStitcherTest, ScrollingDown120RowsOf600AppendsThemAndCutsAtAMatchingAnchor)
{
    const QImage document = sf::document({320, 2000, 11});
    ScrollStitcher stitcher = stitcherOver(sf::frame(document, 200, {600}));
    ASSERT_EQ(stitcher.append(sf::frame(document, 260, {600})), Progress::appended);
    const std::int64_t start = Access::start(stitcher);
    const auto next = Frame::make(sf::frame(document, 380, {600}));
    ASSERT_TRUE(next);
    const std::vector<Anchor> anchors = Access::anchors(stitcher, *next);
    const std::int64_t height = stitcher.height();
    const Frame previous = Access::previous(stitcher);
    ASSERT_EQ(progressName(stitcher.append(sf::frame(document, 380, {600}))), "appended");
    EXPECT_EQ(stitcher.height(), height + 120);

    const std::int64_t seam = Access::start(stitcher);
    const auto anchor = std::find_if(anchors.begin(), anchors.end(), [&](const Anchor& a) { return a.row == seam; });
    ASSERT_NE(anchor, anchors.end()) << "the seam " << seam << " is no anchor row";
    EXPECT_GE(seam + 120, start);
    int sad = 0;
    for (int c = 0; c < 8; ++c)
        sad += std::abs(int(next->rows[std::size_t(seam * 96 + anchor->column + c)])
                        - int(previous.rows[std::size_t((seam + 120) * 96 + anchor->column + c)]));
    EXPECT_LE(sad, 48);
    const auto result = stitcher.takeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->height(), 780);
    EXPECT_EQ(firstDifference(*result, 0, document, 200, 780), -1);
}

namespace {

struct Step {
    int offset;
    Progress expected;
};

// Runs `steps` over frames of `document` and checks every outcome.
ScrollStitcher runSteps(const QImage& document, int firstOffset, const std::vector<Step>& steps, const sf::FrameLayout& layout,
                        bool decorate = false)
{
    sf::FrameLayout frameLayout = layout;
    int phase = 0;
    const auto cut = [&](int offset) {
        if (decorate) {
            frameLayout.caretOn = phase % 2 == 0;
            frameLayout.phase = phase;
            ++phase;
        }
        return sf::frame(document, offset, frameLayout);
    };
    ScrollStitcher stitcher = stitcherOver(cut(firstOffset));
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "offset " << step.offset);
        const QImage frame = step.offset < 0 ? sf::frame(sf::document({document.width(), 2000, 777}), 0, frameLayout)
                                             : cut(step.offset);
        EXPECT_EQ(progressName(stitcher.append(frame)), progressName(step.expected));
    }
    return stitcher;
}

std::vector<Step> downwards(int from, const std::vector<int>& shifts)
{
    std::vector<Step> steps;
    for (int shift : shifts) steps.push_back({from += shift, Progress::appended});
    return steps;
}

}  // namespace

TEST(ScrollStitcherTest, WholeRunsGiveTheDocumentWithoutGapOrRepetition)
{
    const QImage document = sf::document({480, 6000, 21});
    const int height = 720;
    const std::vector<int> shifts{20, 400, 37, 260, 120, 333, 55, 400, 21, 180};
    const int last = 500 + 20 + 400 + 37 + 260 + 120 + 333 + 55 + 400 + 21 + 180;

    {
        SCOPED_TRACE("plain downward shifts");
        ScrollStitcher stitcher = runSteps(document, 500, downwards(500, shifts), {height});
        const auto result = stitcher.takeResult();
        ASSERT_TRUE(result);
        ASSERT_EQ(result->height(), last - 500 + height);
        EXPECT_EQ(firstDifference(*result, 0, document, 500, result->height()), -1);
    }
    {
        SCOPED_TRACE("a fixed header and footer");
        // Anchors that a long shift carries onto the footer do not match: beyond about 20 % of
        // them the frame does not align, so the shifts stay below 300 here.
        const std::vector<int> shorter{20, 280, 37, 260, 120, 299, 55, 21, 180};
        const sf::FrameLayout layout{height, 64, 40};
        ScrollStitcher stitcher = runSteps(document, 500, downwards(500, shorter), layout);
        const auto result = stitcher.takeResult();
        ASSERT_TRUE(result);
        ASSERT_EQ(result->height(), 20 + 280 + 37 + 260 + 120 + 299 + 55 + 21 + 180 + height);
        EXPECT_EQ(firstDifference(*result, 0, sf::header(480, 64), 0, 64), -1);
        EXPECT_EQ(firstDifference(*result, 64, document, 500 + 64, result->height() - 64 - 40), -1);
        EXPECT_EQ(firstDifference(*result, result->height() - 40, sf::footer(480, 40), 0, 40), -1);
    }
    {
        SCOPED_TRACE("a blinking caret, a moving scroll-bar thumb and a small animation");
        sf::FrameLayout layout{height};
        layout.caret = layout.thumb = layout.animation = true;
        ScrollStitcher stitcher = runSteps(document, 500, downwards(500, shifts), layout, true);
        const auto result = stitcher.takeResult();
        ASSERT_TRUE(result);
        ASSERT_EQ(result->height(), last - 500 + height);
        const sf::Decorations d = sf::decorations(480, layout);
        const Skip skip{{d.caretColumn, d.caretColumn + 2}, {d.thumbColumn, 480}, {d.square.left(), d.square.right() + 1}};
        EXPECT_EQ(firstDifference(*result, 0, document, 500, result->height(), skip), -1);
    }
}

TEST(ScrollStitcherTest, BackwardsAndUnrelatedFramesKeepTheResultAndTheRunContinues)
{
    const QImage document = sf::document({480, 4000, 23});
    const int height = 600;
    const std::vector<Step> steps{
        {700, Progress::appended},  {900, Progress::appended},  {750, Progress::backwards},  {600, Progress::backwards},
        {1000, Progress::appended}, {-1, Progress::noMatch},    {1000, Progress::unchanged}, {1240, Progress::appended},
        {-1, Progress::noMatch},    {1300, Progress::appended},
    };
    ScrollStitcher stitcher = runSteps(document, 500, steps, {height});
    const auto result = stitcher.takeResult();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->height(), 1300 - 500 + height);
    EXPECT_EQ(firstDifference(*result, 0, document, 500, result->height()), -1);
}

TEST(ScrollStitcherTest, RandomRunsAlwaysGiveOneContiguousSliceOfTheDocument)
{
    int appended = 0;
    int goodFrames = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const QImage document = sf::document({240, 3000, seed});
        const QImage unrelated = sf::document({240, 400, seed + 1000});
        std::mt19937 random(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const sf::FrameLayout layout{180};
        const int first = pick(0, 400);
        int accepted = first;
        ScrollStitcher stitcher = stitcherOver(sf::frame(document, first, layout));
        for (int step = 0; step < 30; ++step) {
            const int kind = pick(0, 9);
            QImage frame;
            int offset = accepted;
            if (kind < 6) {
                offset = accepted + pick(1, 120);
                ++goodFrames;
            } else if (kind < 8) {
                offset = std::max(0, accepted - pick(1, 120));
            } else if (kind == 8) {
                frame = sf::frame(unrelated, pick(0, 220), layout);
            }
            if (offset + 180 > document.height()) break;
            if (frame.isNull()) frame = sf::frame(document, offset, layout);
            const Progress progress = stitcher.append(frame);
            SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind << " offset " << offset);
            if (progress == Progress::appended) {
                ASSERT_GT(offset, accepted) << "appended a frame that did not move down";
                accepted = offset;
                ++appended;
            }
            if (offset == accepted && kind == 9) {
                EXPECT_EQ(progressName(progress), "unchanged");
            }
            if (offset < accepted) {
                EXPECT_NE(progressName(progress), "appended");
            }
            ASSERT_EQ(stitcher.height(), accepted - first + 180);
        }
        const auto result = stitcher.takeResult();
        ASSERT_TRUE(result);
        EXPECT_EQ(firstDifference(*result, 0, document, first, result->height()), -1);
    }
    // Not a vacuous run: most downward frames were taken.
    EXPECT_GT(appended * 10, goodFrames * 9) << appended << " of " << goodFrames;
}

TEST(ScrollStitcherTest, AnchorsOfHandMadeFrames)
{
    // Eight rows of 96 signature bytes, the previous frame all 100; bands [1, 3), [3, 5), [5, 7).
    struct Patch {
        int row;
        int column;
        std::array<int, 8> bytes;
    };
    const auto uniform = [](int v) { return std::array<int, 8>{v, v, v, v, v, v, v, v}; };
    struct Case {
        const char* name;
        std::vector<Patch> patches;
        std::vector<Anchor> expected;
    };
    const std::vector<Case> cases{
        {"a changed patch with an edge", {{3, 16, uniform(140)}}, {{3, 16}}},
        {"a change of 24 is no change", {{3, 16, {103, 103, 103, 103, 103, 103, 103, 103}}}, {}},
        {"a change of 25 is one", {{3, 16, {104, 103, 103, 103, 103, 103, 103, 103}}}, {{3, 16}}},
        {"the first and last rows are never examined", {{0, 0, uniform(200)}, {7, 88, uniform(200)}}, {}},
        {"a change without an edge above or below",
         {{0, 16, uniform(104)},
          {1, 16, uniform(104)},
          {2, 16, uniform(104)},
          {3, 16, uniform(104)},
          {4, 16, uniform(104)},
          {5, 16, uniform(104)},
          {6, 16, uniform(104)},
          {7, 16, uniform(104)}},
         {}},
        {"an edge of 5 scores 15, not above 16",
         {{0, 16, uniform(104)},
          {1, 16, uniform(104)},
          {2, 16, uniform(104)},
          {3, 16, {109, 104, 104, 104, 104, 104, 104, 104}},
          {4, 16, uniform(104)},
          {5, 16, uniform(104)},
          {6, 16, uniform(104)},
          {7, 16, uniform(104)}},
         {}},
        {"an edge of 6 scores 18",
         {{0, 16, uniform(104)},
          {1, 16, uniform(104)},
          {2, 16, uniform(104)},
          {3, 16, {110, 104, 104, 104, 104, 104, 104, 104}},
          {4, 16, uniform(104)},
          {5, 16, uniform(104)},
          {6, 16, uniform(104)},
          {7, 16, uniform(104)}},
         {{2, 16}, {3, 16}}},
        {"of equal scores the first found stays", {{3, 40, uniform(140)}, {3, 8, uniform(140)}}, {{3, 8}}},
        {"a higher score later in the band wins", {{3, 8, uniform(140)}, {4, 0, uniform(160)}}, {{4, 0}}},
        {"one anchor per band in row order",
         {{6, 24, uniform(120)}, {5, 88, uniform(160)}, {1, 0, uniform(130)}, {2, 8, uniform(40)}},
         {{2, 8}, {5, 88}}},
    };
    Frame previous;
    previous.width = 96;
    previous.height = 8;
    previous.rows.assign(8 * 96, 100);
    previous.pixels.assign(8 * 96 * 4, 0);
    const ScrollStitcher stitcher = Access::over(previous);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame next = previous;
        for (const Patch& p : c.patches)
            for (int i = 0; i < 8; ++i) next.rows[std::size_t(p.row * 96 + p.column + i)] = std::uint8_t(p.bytes[std::size_t(i)]);
        EXPECT_EQ(Access::anchors(stitcher, next), c.expected);
    }
}

TEST(ScrollStitcherTest, SparseMatchNeedsEveryInRangeAnchorToMatch)
{
    const QImage document = sf::document({240, 1200, 31});
    const ScrollStitcher stitcher = stitcherOver(sf::frame(document, 300, {180}));
    const auto next = Frame::make(sf::frame(document, 340, {180}));
    ASSERT_TRUE(next);
    const std::vector<Anchor> all = Access::anchors(stitcher, *next);
    // Three anchors that all show content still in view of the previous frame (row + 40 < 180).
    std::vector<Anchor> three;
    for (const Anchor& a : all)
        if (a.row + 40 < 180 && three.size() < 3 && (three.empty() || a.row > three.back().row + 20)) three.push_back(a);
    ASSERT_EQ(three.size(), 3u);
    ASSERT_LT(three.back().row - three.front().row, 180);

    const auto aligned = Access::alignment(stitcher, *next, three);
    ASSERT_TRUE(aligned);
    EXPECT_EQ(aligned->first, 40);
    EXPECT_EQ(aligned->second, three[1].row);  // the middle of the matching rows

    // An anchor past the bottom at that shift does not count against it.
    std::vector<Anchor> withOutOfRange = three;
    Anchor low = all.back();
    ASSERT_GE(low.row + 40, 180);
    withOutOfRange.push_back(low);
    Frame spoiled = *next;
    for (int c = 0; c < 8; ++c) spoiled.rows[std::size_t(low.row * 96 + low.column + c)] ^= 0x55;
    const auto stillAligned = Access::alignment(stitcher, spoiled, withOutOfRange);
    ASSERT_TRUE(stillAligned);
    EXPECT_EQ(stillAligned->first, 40);

    // One in-range anchor that does not match is enough to refuse it.
    spoiled = *next;
    for (int c = 0; c < 8; ++c) spoiled.rows[std::size_t(three[2].row * 96 + three[2].column + c)] ^= 0x55;
    EXPECT_FALSE(Access::alignment(stitcher, spoiled, three));
}

TEST(ScrollStitcherTest, VerificationTakesOnlyAClearlyBestCandidate)
{
    // 32 × 32 grey frames, equal but for rows 0 and 1, which the new frame changed from 100 to 200:
    // they are the changed points (30 a row, the first and last columns unsampled). The previous frame shows
    // 200 − a at rows 5 and 6 and 200 − b at rows 9 and 10: shift 5 scores a mean of 3a, shift 9
    // one of 3b.
    const auto frameOf = [](const std::vector<int>& levels) {
        Frame f;
        f.width = 32;
        f.height = 32;
        f.rows.assign(32 * 96, 0);
        f.pixels.resize(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                std::uint8_t* p = f.pixels.data() + (y * 32 + x) * 4;
                p[0] = p[1] = p[2] = std::uint8_t(levels[std::size_t(y)]);
                p[3] = 255;
            }
        return f;
    };
    struct Case {
        const char* name;
        int a;
        int b;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> cases{
        {"a clear best", 2, 4, 5},  // 6 against 12 > 1.5 × 6 + 0.4
        {"a close runner-up", 2, 3, std::nullopt},  // 9 is not above 9.4
        {"equal means", 3, 3, std::nullopt},
        {"the runner-up first in order", 4, 2, 9},
        {"a best mean above 22", 8, 40, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> last(32, 100);
        last[5] = last[6] = 200 - c.a;
        last[9] = last[10] = 200 - c.b;
        std::vector<int> next = last;
        next[0] = next[1] = 200;
        const ScrollStitcher stitcher = Access::over(frameOf(last));
        const std::vector<Anchor> range{{0, 0}, {31, 0}};
        EXPECT_EQ(Access::verify(stitcher, {5, 9}, frameOf(next), range, false), c.expected);
    }
}
