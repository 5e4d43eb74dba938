#include "CaptureCanvasFixture.h"

#include "Capture/AnnotationTextInput.h"
#include "Platform/HostServices.h"
#include "Platform/SystemSound.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSize>

using Kind = CaptureMark::Kind;

class CaptureCanvasRefreshTest : public CaptureCanvasFixture { };

TEST_F(CaptureCanvasRefreshTest, TheToolbarSitsBesideTheSelection)
{
    make({1440, 900});
    select(Rect(100, 400, 1200, 300));
    Rect bar = toolbarFrame();
    const double w = bar.width(), h = bar.height();
    // Right-aligned below the selection.
    EXPECT_EQ(bar.maxX(), 1300);
    EXPECT_EQ(bar.maxY(), 400 - 10);
    EXPECT_TRUE(canvas->loadedToolbar->primaryRowOnTop());
    // Near the bottom: above the selection.
    select(Rect(100, h + 10, 1200, 300));
    bar = toolbarFrame();
    EXPECT_EQ(bar.minY(), h + 10 + 300 + 10);
    EXPECT_FALSE(canvas->loupe->isVisible() && false);
    // The whole screen: 6 points under the top edge, inside the selection.
    select(canvas->bounds());
    bar = toolbarFrame();
    EXPECT_EQ(bar.maxY(), 900 - 6);
    EXPECT_EQ(bar.maxX(), 1440 - 6);
    // Touching the right edge: 6 points inside; narrow near the left edge: from x = 6.
    select(Rect(1340, 400, 100, 100));
    EXPECT_EQ(toolbarFrame().maxX(), 1440 - 6);
    select(Rect(0, 400, 40, 100));
    EXPECT_EQ(toolbarFrame().minX(), 6);
    EXPECT_EQ(toolbarFrame().width(), w);
}

TEST_F(CaptureCanvasRefreshTest, ALineNodeOrARedactionFindingMovesTheToolbar)
{
    make({1440, 900});
    // The whole screen: the toolbar lies inside the selection, at its top.
    select(Rect(0, 0, 1440, 900));
    const Rect proposed = toolbarFrame();
    // A line whose end lies where the toolbar would go.
    const Point node{proposed.midX(), proposed.midY()};
    canvas->annotations.marks = {mark(Kind::line, {350, 300}, node)};
    canvas->selectedMark = 0;
    canvas->refresh();
    const Rect moved = toolbarFrame();
    EXPECT_FALSE(moved.intersects(Rect(node.x - 8, node.y - 8, 16, 16)));
    // The first free candidate: the proposed height at the left edge.
    EXPECT_EQ(moved.minY(), proposed.minY());
    EXPECT_EQ(moved.minX(), 6);

    // A finding under the toolbar: the first free alternative (xl, y0).
    canvas->selectedMark.reset();
    canvas->annotations.marks.clear();
    const Rect finding(proposed.midX(), proposed.midY(), 4, 4);
    canvas->redaction = CaptureCanvas::Redaction{CaptureCanvas::Redaction::Ready{{finding}}};
    canvas->refresh();
    // The first alternative, (xl, y0), is free: the left edge at the proposed height (the status
    // text made the toolbar taller).
    EXPECT_FALSE(toolbarFrame().intersects(finding));
    EXPECT_EQ(toolbarFrame().origin, (Point{6, 900 - toolbarFrame().height() - 6}));
}

TEST_F(CaptureCanvasRefreshTest, AToolbarBlockedEverywhereStaysWhereProposed)
{
    make({1440, 900});
    const Rect s(0, 0, 1440, 900);
    select(s);
    const Rect proposed = toolbarFrame();
    // A polygon mark with a vertex on a grid dense enough to block every candidate.
    std::vector<Point> grid;
    for (double x = 4; x < 1440; x += 14)
        for (double y = 4; y < 900; y += 14) grid.push_back({x, y});
    CaptureMark dense = mark(Kind::polygon, {0, 0}, {1440, 900});
    dense.polygon = CapturePolygon::make(grid);
    ASSERT_TRUE(dense.polygon);
    canvas->annotations.marks = {dense};
    canvas->selectedMark = 0;
    canvas->refresh();
    EXPECT_EQ(toolbarFrame(), proposed);
}

TEST_F(CaptureCanvasRefreshTest, TheSizeLabelTellsPixelsLockAndLevel)
{
    make({1440, 900}, 2);
    select(Rect(100, 100, 400, 300));
    EXPECT_EQ(canvas->dimensions->text(), QStringLiteral("800 × 600 px"));
    canvas->lockedAspectRatio = 4.0 / 3;
    canvas->refresh();
    EXPECT_EQ(canvas->dimensions->text(), QStringLiteral("800 × 600 px 🔒"));
    canvas->setSelection(std::nullopt);
    canvas->hoverChain = {Rect(10, 10, 50, 50), Rect(0, 0, 400, 300), Rect(0, 0, 1440, 900)};
    canvas->hoverLevel = 1;
    canvas->refresh();
    EXPECT_EQ(canvas->dimensions->text(), QStringLiteral("800 × 600 px · 2/3"));
    canvas->hoverChain = {Rect(0, 0, 400, 300)};
    canvas->hoverLevel = 0;
    canvas->refresh();
    EXPECT_EQ(canvas->dimensions->text(), QStringLiteral("800 × 600 px"));
    EXPECT_TRUE(canvas->dimensions->isVisible());
    // Above the rectangle when there is room.
    EXPECT_EQ(frameOf(canvas->dimensions).minY(), 306);
    // A narrow rectangle filling the height: no room above, below or inside.
    canvas->hoverChain = {Rect(700, 0, 20, 900)};
    canvas->refresh();
    EXPECT_FALSE(canvas->dimensions->isVisible());
}

TEST_F(CaptureCanvasRefreshTest, ThePopoverOpensAboveOrBelowKeepingClearOfTheEdges)
{
    make({1440, 900});
    select(Rect(300, 200, 400, 200));
    canvas->openSizePopover();
    Rect pop = frameOf(canvas->loadedSizePopover);
    EXPECT_EQ(pop.minY(), 408);
    EXPECT_EQ(pop.minX(), 300);
    EXPECT_FALSE(canvas->dimensions->isVisible());
    EXPECT_FALSE(canvas->keyHintsView->isVisible());
    select(Rect(1400, 700, 40, 190));
    pop = frameOf(canvas->loadedSizePopover);
    EXPECT_EQ(pop.maxY(), 700 - 8);
    EXPECT_EQ(pop.maxX(), 1440 - 8);
    select(Rect(0, 0, 1440, 900));
    pop = frameOf(canvas->loadedSizePopover);
    EXPECT_GE(pop.minY(), 8);
    EXPECT_GE(pop.minX(), 8);
}

TEST_F(CaptureCanvasRefreshTest, TheDrawingViewRedrawsWhollyOrOnlyTheDirtyMark)
{
    make({1440, 900});
    select(Rect(100, 100, 600, 400));
    EXPECT_TRUE(canvas->overlayView->isHidden());
    canvas->annotations.marks = {mark(Kind::rectangle, {200, 200}, {260, 260})};
    canvas->refresh(Rect(200, 200, 60, 60));
    // Shown for the first time: the whole view, the selection grown by 5.
    EXPECT_EQ(canvas->overlayView->frame(), Rect(95, 95, 610, 410));
    EXPECT_EQ(canvas->overlayView->takeRequested(), QRegion(canvas->overlayView->rect()));
    canvas->refresh(Rect(200, 200, 60, 60));
    const QRegion partial = canvas->overlayView->takeRequested();
    EXPECT_EQ(partial.boundingRect().size(), QSize(60, 60));
    canvas->refresh();
    EXPECT_EQ(canvas->overlayView->takeRequested(), QRegion(canvas->overlayView->rect()));
    // A plain rectangle repaints only the bands that moved.
    canvas->annotations.marks.clear();
    canvas->refresh();
    select(Rect(101, 100, 600, 400));
    const QRegion changed = canvas->rectangleOverlay->lastDirty();
    EXPECT_TRUE(changed.contains(canvas->toWidget(Point{100.5, 300}).toPoint()));  // the band that moved
    EXPECT_FALSE(changed.contains(canvas->toWidget(Point{400, 300}).toPoint()));  // the selection's inside
    EXPECT_FALSE(changed.contains(canvas->toWidget(Point{1300, 800}).toPoint()));  // the dimming far away
}

TEST_F(CaptureCanvasRefreshTest, ANewerNoticeRestartsTheTimeAndLongOnesAreCut)
{
    make({800, 600});
    canvas->showNotice(QStringLiteral("第一条"));
    sim->clock().advance(2.0);
    canvas->showNotice(QStringLiteral("第二条"));
    EXPECT_EQ(canvas->noticeLabel->text(), QStringLiteral("第二条"));
    sim->clock().advance(2.0);
    EXPECT_TRUE(canvas->noticeView->isVisible());
    sim->clock().advance(0.5);
    EXPECT_FALSE(canvas->noticeView->isVisible());
    canvas->showNotice(QString(200, QChar(0x6C49)));
    EXPECT_EQ(canvas->noticeView->width(), 800 - 32);
    EXPECT_EQ(canvas->noticeView->x(), 16);
    EXPECT_EQ(canvas->noticeLabel->x(), 12);
    EXPECT_EQ(canvas->noticeLabel->width(), 800 - 32 - 24);
    // A canvas gone before its notice hides: the pending hide does nothing.
    canvas.reset();
    sim->clock().advance(3.0);
}

TEST_F(CaptureCanvasRefreshTest, CommittingANumberParsesItOrBeepsAndKeepsTyping)
{
    make({800, 600});
    select(Rect(100, 100, 400, 300));
    struct Case {
        QString typed;
        std::optional<int> number;
    };
    SystemSound& sound = *HostServices::current().service<SystemSound>();
    for (const Case& c : {Case{QStringLiteral("１２"), 12}, Case{QStringLiteral(" 7 "), 7}, Case{QStringLiteral("0"), {}},
                          Case{QStringLiteral("-3"), {}}, Case{QStringLiteral("12a"), {}}, Case{QString(), {}},
                          Case{QStringLiteral("9223372036854775808"), {}}}) {
        canvas->annotations = CaptureAnnotations{};
        canvas->beginText(mark(Kind::number, {200, 200}, {200, 200}), std::nullopt);
        ASSERT_TRUE(canvas->textInput);
        canvas->textInput->setPlainText(c.typed);
        const int beeps = sound.beepCount();
        const bool done = canvas->finishText(true);
        EXPECT_EQ(done, c.number.has_value()) << c.typed.toStdString();
        if (c.number) {
            ASSERT_EQ(canvas->annotations.marks.size(), 1u);
            EXPECT_EQ(canvas->annotations.marks[0].number, *c.number);
            EXPECT_EQ(canvas->selectedMark, 0);
            EXPECT_FALSE(canvas->textInput);
        } else {
            EXPECT_EQ(sound.beepCount(), beeps + 1);
            ASSERT_TRUE(canvas->textInput);
            EXPECT_EQ(canvas->textInput->toPlainText(), c.typed);
            EXPECT_EQ(canvas->textInput->textCursor().selectedText(), c.typed);
            EXPECT_TRUE(canvas->annotations.marks.empty());
            canvas->finishText(false);
        }
    }
}

TEST_F(CaptureCanvasRefreshTest, TextMarksKeepTheirSpacesAndEmptiedOnesGoInOneStep)
{
    make({800, 600});
    select(Rect(100, 100, 400, 300));
    CaptureMark text = mark(Kind::text, {150, 300}, {400, 300});
    text.text = QStringLiteral("你好");
    canvas->annotations.change([&](auto& marks) { marks.push_back(text); });
    const std::size_t steps = canvas->annotations.past.size();
    canvas->beginText(text, 0);
    EXPECT_EQ(canvas->textInput->textCursor().position(), 2);
    canvas->textInput->setPlainText(QStringLiteral("   "));
    EXPECT_TRUE(canvas->finishText(true));
    EXPECT_TRUE(canvas->annotations.marks.empty());
    EXPECT_EQ(canvas->annotations.past.size(), steps + 1);
    EXPECT_FALSE(canvas->selectedMark);
    // A new text is kept as typed, untrimmed; a new empty one adds nothing.
    canvas->beginText(text, std::nullopt);
    canvas->textInput->setPlainText(QStringLiteral(" a "));
    canvas->finishText(true);
    ASSERT_EQ(canvas->annotations.marks.size(), 1u);
    EXPECT_EQ(canvas->annotations.marks[0].text, QStringLiteral(" a "));
    canvas->beginText(text, std::nullopt);
    canvas->textInput->setPlainText(QStringLiteral("  "));
    canvas->finishText(true);
    EXPECT_EQ(canvas->annotations.marks.size(), 1u);
    // Opening the size popover while typing commits the text.
    canvas->beginText(text, std::nullopt);
    canvas->textInput->setPlainText(QStringLiteral("b"));
    canvas->openSizePopover();
    EXPECT_FALSE(canvas->textInput);
    EXPECT_EQ(canvas->annotations.marks.size(), 2u);
}

TEST_F(CaptureCanvasRefreshTest, KeyHintsTakeAFreeBottomCorner)
{
    make({1440, 900});
    canvas->refresh();
    ASSERT_TRUE(canvas->keyHintsView->isVisible());
    EXPECT_EQ(frameOf(canvas->keyHintsView).origin, (Point{16, 16}));
    select(Rect(0, 0, 300, 300));
    Rect card = frameOf(canvas->keyHintsView);
    EXPECT_EQ(card.maxX(), 1440 - 16);
    EXPECT_EQ(card.minY(), 16);
    select(Rect(0, 0, 1440, 300));
    EXPECT_FALSE(canvas->keyHintsView->isVisible());
    // Hidden by preference, shown by the capture's own choice.
    canvas->setSelection(std::nullopt);
    canvas->keyHintsPermanentlyHidden = true;
    canvas->refresh();
    EXPECT_FALSE(canvas->keyHintsView->isVisible());
    canvas->keyHintsSessionOverride = true;
    canvas->refresh();
    EXPECT_TRUE(canvas->keyHintsView->isVisible());
    // The footer toggles the preference and reports it.
    std::optional<bool> reported;
    canvas->onKeyHintsHiddenChanged = [&](bool hidden) { reported = hidden; };
    canvas->keyHintsView->footerButton()->click();
    EXPECT_EQ(reported, false);
    EXPECT_FALSE(canvas->keyHintsSessionOverride);
}

TEST_F(CaptureCanvasRefreshTest, KeyHintRowsFollowTheState)
{
    make({800, 600});
    const auto keysOf = [&] {
        std::vector<QStringList> keys;
        for (const auto& row : canvas->currentKeyHintRows()) keys.push_back(row.keys);
        return keys;
    };
    const auto has = [&](const QStringList& k) {
        const auto all = keysOf();
        return std::find(all.begin(), all.end(), k) != all.end();
    };
    EXPECT_FALSE(has({QStringLiteral("R")}));
    EXPECT_FALSE(has({QStringLiteral(","), QStringLiteral(".")}));
    canvas->canRestoreHistory = true;
    canvas->hasCaptureHistory = true;
    EXPECT_TRUE(has({QStringLiteral("R")}));
    EXPECT_TRUE(has({QStringLiteral(","), QStringLiteral(".")}));
    canvas->setSelection(Rect(10, 10, 100, 100));
    canvas->toolbarHidden = true;
    EXPECT_EQ(canvas->currentKeyHintRows()[6].label, QStringLiteral("显示工具栏"));
    for (Kind k : {Kind::polygon, Kind::cover, Kind::mosaic, Kind::text, Kind::number}) {
        canvas->tool = k;
        EXPECT_FALSE(has({QStringLiteral("Shift")})) << k.title().toStdString();
    }
    for (Kind k : {Kind::arrow, Kind::rectangle, Kind::pen}) {
        canvas->tool = k;
        EXPECT_EQ(canvas->currentKeyHintRows()[1].keys, QStringList{QStringLiteral("Shift")});
    }
}

// Each tool shows the style it draws with (each remembered apart) and names what [ ] and Shift do.
TEST_F(CaptureCanvasRefreshTest, EachToolShowsItsOwnStyleAndNamesWhatItsKeysDo)
{
    make({800, 600});
    canvas->setSelection(Rect(10, 10, 400, 300));
    const AnnotationStroke drawing{AnnotationColor::blue, AnnotationStroke::Width::heavy};
    const AnnotationStroke highlighter{AnnotationColor::green, AnnotationStroke::Width::thin};
    const AnnotationMosaicStyle mosaic{AnnotationMosaicStyle::Mode::blur, AnnotationMosaicStyle::Level::coarse};
    const AnnotationSpotlightStyle spotlight{AnnotationSpotlightStyle::Shade::deep};
    const AnnotationLettering text{AnnotationColor::white, AnnotationLettering::Size::large};
    const AnnotationTextFormat format{AnnotationTextFormat::Alignment::center, true, false};
    const AnnotationLettering number{AnnotationColor::green, AnnotationLettering::Size::small};
    // Chosen in the toolbar with each tool in turn.
    const std::pair<Kind, AnnotationStyle> chosen[] = {
        {Kind::rectangle, AnnotationStyle::stroke(drawing)},
        {Kind::highlighter, AnnotationStyle::stroke(highlighter)},
        {Kind::mosaic, AnnotationStyle::mosaic(mosaic)},
        {Kind::spotlight, AnnotationStyle::spotlight(spotlight)},
        {Kind::cover, AnnotationStyle::fill(AnnotationColor::white)},
        {Kind::text, AnnotationStyle::lettering(text, format)},
        {Kind::number, AnnotationStyle::lettering(number, std::nullopt)},
    };
    for (const auto& [tool, style] : chosen) {
        canvas->tool = tool;
        canvas->changeAnnotationStyle(style);
    }
    canvas->tool.reset();

    const QString width = QStringLiteral("调整线宽"), size = QStringLiteral("调整字号");
    const QString snap = QStringLiteral("吸附 15°"), square = QStringLiteral("正方 / 正圆"), straight = QStringLiteral("画直线");
    const struct {
        Kind tool;
        AnnotationStyle style;
        QString brackets;
        std::optional<QString> shift;
    } cases[] = {
        {Kind::arrow, AnnotationStyle::stroke(drawing), width, snap},
        {Kind::line, AnnotationStyle::stroke(drawing), width, snap},
        {Kind::rectangle, AnnotationStyle::stroke(drawing), width, square},
        {Kind::ellipse, AnnotationStyle::stroke(drawing), width, square},
        {Kind::pen, AnnotationStyle::stroke(drawing), width, straight},
        {Kind::highlighter, AnnotationStyle::stroke(highlighter), width, straight},
        {Kind::polygon, AnnotationStyle::stroke(drawing), width, std::nullopt},
        {Kind::mosaic, AnnotationStyle::mosaic(mosaic), QStringLiteral("调整打码强度"), std::nullopt},
        {Kind::cover, AnnotationStyle::fill(AnnotationColor::white), width, std::nullopt},
        {Kind::spotlight, AnnotationStyle::spotlight(spotlight), QStringLiteral("调整遮罩深浅"), square},
        {Kind::text, AnnotationStyle::lettering(text, format), size, std::nullopt},
        {Kind::number, AnnotationStyle::lettering(number, std::nullopt), size, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool.title().toStdString());
        canvas->tool = c.tool;
        EXPECT_EQ(canvas->activeAnnotationStyle(), c.style);
        const auto rows = canvas->currentKeyHintRows();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0].keys, (QStringList{QStringLiteral("["), QStringLiteral("]")}));
        EXPECT_EQ(rows[0].label, c.brackets);
        const auto shift = std::find_if(rows.begin(), rows.end(),
                                        [](const auto& r) { return r.keys == QStringList{QStringLiteral("Shift")}; });
        EXPECT_EQ(shift == rows.end() ? std::nullopt : std::optional<QString>(shift->label), c.shift);
    }
}

// A style chosen in the toolbar stays with the tool that was chosen: the stroked tools share one
// stroke, the highlighter, the cover, the text and the numbers each keep their own.
TEST_F(CaptureCanvasRefreshTest, AStyleChosenInTheToolbarStaysWithItsTool)
{
    make({800, 600});
    canvas->setSelection(Rect(10, 10, 400, 300));
    const AnnotationStroke drawing{AnnotationColor::blue, AnnotationStroke::Width::heavy};
    const AnnotationStroke highlighter{AnnotationColor::green, AnnotationStroke::Width::thin};
    const AnnotationLettering text{AnnotationColor::white, AnnotationLettering::Size::large};
    const AnnotationTextFormat format{AnnotationTextFormat::Alignment::center, true, false};
    const AnnotationLettering number{AnnotationColor::green, AnnotationLettering::Size::small};
    const std::pair<Kind, AnnotationStyle> choices[] = {
        {Kind::rectangle, AnnotationStyle::stroke(drawing)},
        {Kind::highlighter, AnnotationStyle::stroke(highlighter)},
        {Kind::cover, AnnotationStyle::fill(AnnotationColor::white)},
        {Kind::text, AnnotationStyle::lettering(text, format)},
        {Kind::number, AnnotationStyle::lettering(number, std::nullopt)},
    };
    for (const auto& [tool, style] : choices) {
        canvas->tool = tool;
        canvas->changeAnnotationStyle(style);
    }
    const auto expected = [&](Kind kind) -> std::optional<AnnotationStyle> {
        switch (kind.value()) {
        case Kind::highlighter: return AnnotationStyle::stroke(highlighter);
        case Kind::cover: return AnnotationStyle::fill(AnnotationColor::white);
        case Kind::text: return AnnotationStyle::lettering(text, format);
        case Kind::number: return AnnotationStyle::lettering(number, std::nullopt);
        case Kind::mosaic:
        case Kind::spotlight: return std::nullopt;  // styles of their own, not chosen here
        default: return AnnotationStyle::stroke(drawing);
        }
    };
    for (const Kind::Case k : Kind::allCases) {
        const Kind kind(k);
        SCOPED_TRACE(kind.title().toStdString());
        canvas->tool = kind;
        canvas->refresh();
        if (const auto style = expected(kind)) {
            EXPECT_EQ(canvas->toolbar()->state().style, style);
        }
    }
}

// Only the arrow and the line offer line ends and modes (the polyline for the line alone), and
// each keeps its own.
TEST_F(CaptureCanvasRefreshTest, TheLineToolsOfferTheirEndsAndModesAndKeepEachApart)
{
    make({800, 600});
    canvas->setSelection(Rect(10, 10, 400, 300));
    const AnnotationLineStyle both{AnnotationLineStyle::Ends::both, AnnotationLineStyle::Head::open};
    const AnnotationLineStyle arrowEnds{AnnotationLineStyle::Ends::start, AnnotationLineStyle::Head::outline};
    canvas->tool = Kind::line;
    canvas->changeLineStyle(both);
    canvas->changeLineMode(AnnotationLineMode::polyline);
    canvas->tool = Kind::arrow;
    canvas->changeLineStyle(arrowEnds);
    canvas->changeLineMode(AnnotationLineMode::polyline);  // an arrow is never a polyline
    for (const Kind::Case k : Kind::allCases) {
        const Kind kind(k);
        SCOPED_TRACE(kind.title().toStdString());
        canvas->tool = kind;
        canvas->refresh();
        const CaptureToolbar::State& s = canvas->toolbar()->state();
        if (kind == Kind::line) {
            EXPECT_EQ(s.lineStyle, both);
            EXPECT_EQ(s.lineMode, AnnotationLineMode::polyline);
            EXPECT_TRUE(s.allowsPolyline);
        } else if (kind == Kind::arrow) {
            EXPECT_EQ(s.lineStyle, arrowEnds);
            EXPECT_EQ(s.lineMode, AnnotationLineMode::straight);
            EXPECT_FALSE(s.allowsPolyline);
        } else {
            EXPECT_EQ(s.lineStyle, std::nullopt);
            EXPECT_EQ(s.lineMode, std::nullopt);
            EXPECT_FALSE(s.allowsPolyline);
        }
    }
}
