#include "FileSearchControllerFixture.h"

// The compact panel's presentation and the fade of its file-type strip, on the fake clock.
class FileSearchPresentationTest : public FileSearchControllerTest {
protected:
    const CompactSearchPresentation& presentation() { return *model().compactPresentation.value(); }
    // Moves to the scope and lets the controller's resize run.
    void scope(FileSearchScope s)
    {
        model().setScope(s);
        deliver();
    }
    // Shows the panel and lets the strip's first fade finish.
    void shownAndSettled()
    {
        make();
        showOnLeft();
        advance(0.2);
        ASSERT_FALSE(controller->fadeRunning());
        ASSERT_EQ(presentation(), (CompactSearchPresentation{{44, 0}, {44, 0}, 1}));
    }
};

TEST_F(FileSearchPresentationTest, EveryShowFadesTheStripIn)
{
    make();
    showOnLeft();
    EXPECT_TRUE(controller->fadeRunning());
    EXPECT_EQ(presentation(), (CompactSearchPresentation{{44, 0}, {44, 0}, 0}));
    EXPECT_EQ(panel().frame().height(), 124);
    advance(0.05);
    EXPECT_GT(presentation().fileTypesOpacity, 0.5);
    EXPECT_LT(presentation().fileTypesOpacity, 1);
    advance(0.07);
    EXPECT_FALSE(controller->fadeRunning());
    EXPECT_EQ(presentation().fileTypesOpacity, 1);
}

TEST_F(FileSearchPresentationTest, LeavingTheFilesScopeFadesTheStripOutBeforeTheHeightGoes)
{
    shownAndSettled();
    const Rect before = panel().frame();
    scope(FileSearchScope::all);
    EXPECT_TRUE(controller->fadeRunning());
    EXPECT_EQ(presentation(), (CompactSearchPresentation{{44, 0}, {0, 0}, 1}));
    advance(0.064);
    EXPECT_EQ(presentation().visible.fileTypes, 44);
    EXPECT_GT(presentation().fileTypesOpacity, 0);
    EXPECT_EQ(panel().frame(), before);  // the strip's 44 points stay while it fades
    advance(0.05);
    EXPECT_FALSE(controller->fadeRunning());
    EXPECT_EQ(presentation(), (CompactSearchPresentation{{0, 0}, {0, 0}, 0}));
    EXPECT_EQ(panel().frame().height(), before.height() - 44);
    EXPECT_EQ(panel().frame().maxY(), before.maxY());  // it hangs from the same anchor

    // Coming back adds the height at once and fades the strip in.
    scope(FileSearchScope::files);
    EXPECT_EQ(presentation(), (CompactSearchPresentation{{44, 0}, {44, 0}, 0}));
    EXPECT_EQ(panel().frame(), before);
}

TEST_F(FileSearchPresentationTest, AReversalHalfWayFadesBackForTheShorterTime)
{
    shownAndSettled();
    scope(FileSearchScope::all);
    advance(0.055);  // about half way; the last tick was at 0.048
    const double reached = presentation().fileTypesOpacity;
    ASSERT_GT(reached, 0.1);
    ASSERT_LT(reached, 0.9);
    scope(FileSearchScope::files);
    EXPECT_EQ(presentation().fileTypesOpacity, reached);
    EXPECT_TRUE(controller->fadeRunning());
    // Back from where it got, for max(|1 − reached| × 0.11, 0.04) s: shorter than the full 0.11 s.
    const double duration = std::max((1 - reached) * 0.11, 0.04);
    ASSERT_LT(duration, 0.09);
    advance(duration - 0.017);
    EXPECT_TRUE(controller->fadeRunning());
    EXPECT_GT(presentation().fileTypesOpacity, reached);
    advance(0.034);
    EXPECT_FALSE(controller->fadeRunning());
    EXPECT_EQ(presentation(), (CompactSearchPresentation{{44, 0}, {44, 0}, 1}));
}

TEST_F(FileSearchPresentationTest, NoFadeWhereMotionMustNotShowOrTheStripIsNotCompact)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool selfTest = false;
    };
    const std::vector<Case> cases{
        {"reduced motion", [this] { sim->simWorkspace().setReduceMotion(true); }},
        {"self-test", [] {}, true},
        {"in a folder", [this] { model().folder = std::make_shared<const FileSearchFolder>(QStringLiteral("/tmp")); }},
        {"in Quick Look", [this] { model().isPreviewing = true; }},
        {"expanded", [this] { model().toggleExpanded(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->simWorkspace().setReduceMotion(false);
        make(c.selfTest);
        showOnLeft();
        advance(0.2);
        c.arrange();
        // The strip is to go (scope all), from a shown strip.
        model().changingFolder = true;
        model().setScope(FileSearchScope::all);
        model().changingFolder = false;
        model().compactPresentation = CompactSearchPresentation{{44, 0}, {44, 0}, 1};
        controller->resize();
        EXPECT_FALSE(controller->fadeRunning());
        EXPECT_EQ(presentation().visible, presentation().target);
        EXPECT_EQ(presentation().fileTypesOpacity, presentation().target.fileTypes > 0 ? 1 : 0);
        controller->hide();
    }
}

TEST_F(FileSearchPresentationTest, AnUnchangedPresentationIsNotAssignedAgain)
{
    shownAndSettled();
    int assignments = 0;
    const Subscription counting = model().compactPresentation.subscribe([&](const auto&) { ++assignments; });
    assignments = 0;
    controller->resize();
    controller->resize();
    EXPECT_EQ(assignments, 0);
    scope(FileSearchScope::all);
    EXPECT_EQ(assignments, 1);
}

TEST_F(FileSearchPresentationTest, AFadeStopsWhenThePanelIsHidden)
{
    make();
    showOnLeft();
    ASSERT_TRUE(controller->fadeRunning());
    controller->hide();
    EXPECT_FALSE(controller->fadeRunning());
    const CompactSearchPresentation left = presentation();
    advance(0.2);
    EXPECT_EQ(presentation(), left);
}
