#include "Capture/CaptureToolButton.h"
#include "Capture/CaptureToolbar.h"
#include "Capture/CaptureToolbarTools.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <QList>
#include <QSize>
#include <gtest/gtest.h>

#include <variant>

using BarAction = CaptureToolbar::Action;
using BarCommand = BarAction::Command;
using BarKind = CaptureMark::Kind;
using BarState = CaptureToolbar::State;

// The widget under the toolbar: counts the presses that fall through.
class ToolbarUnderneath : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        e->accept();
    }
};

class CaptureToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        host.resize(1300, 400);
        below = new ToolbarUnderneath(&host);
        below->setGeometry(0, 0, 1300, 400);
    }
    CaptureToolbar* make(bool document = false)
    {
        auto* bar = new CaptureToolbar(document, canvasTools.tools(), &host);
        bar->move(20, 20);
        return bar;
    }
    static BarState styled()
    {
        BarState s;
        s.tool = BarKind::arrow;
        s.style = AnnotationStyle::stroke({AnnotationColor::red, AnnotationStroke::Width::medium});
        s.lineStyle = AnnotationLineStyle{};
        s.lineMode = AnnotationLineMode::straight;
        return s;
    }
    // Buttons shown in the rows of card `index` (by their frames lying inside it).
    static int buttonsIn(const CaptureToolbar& bar, int index)
    {
        int n = 0;
        for (const auto& group : bar.groups())
            for (const CaptureToolButton* b : group) n += !b->isHidden() && bar.cardFrame(index).contains(b->geometry());
        return n;
    }

    SimHost::Scope sim;
    CaptureToolbarTools canvasTools;
    QWidget host;
    ToolbarUnderneath* below = nullptr;
};

namespace {

QAction* itemTitled(QMenu& menu, const QString& title)
{
    for (QAction* a : menu.actions())
        if (a->text() == title && a->data().isValid()) return a;
    return nullptr;
}

}  // namespace

TEST_F(CaptureToolbarTest, CaptureModeRowsMoveAndWrapByWidth)
{
    CaptureToolbar* bar = make();
    bar->fit(1200);
    // Primary row: 5 groups, 14 buttons; secondary without the style buttons.
    EXPECT_EQ(bar->cardFrame(0), QRect(0, 0, 547, 44));
    EXPECT_EQ(buttonsIn(*bar, 0), 14);
    EXPECT_EQ(bar->cardFrame(1), QRect(0, 49, 336, 44));
    EXPECT_EQ(bar->size(), QSize(547, 93));
    EXPECT_EQ(std::count_if(bar->dividers().begin(), bar->dividers().end(), [](QWidget* d) { return !d->isHidden(); }), 5);
    // With every style button: 441.
    bar->update(styled());
    EXPECT_EQ(bar->cardFrame(1).width(), 441);
    EXPECT_EQ(buttonsIn(*bar, 1), 12);
    bar->update(BarState{});

    // At 500 the pin and save group moves; undo and redo stay.
    bar->fit(500);
    EXPECT_EQ(bar->cardFrame(0).width(), 465);
    EXPECT_EQ(bar->cardFrame(1).width(), 418);
    EXPECT_TRUE(bar->cardFrame(1).contains(bar->button(BarAction::of(BarCommand::pin))->geometry()));
    EXPECT_TRUE(bar->cardFrame(0).contains(bar->button(BarAction::of(BarCommand::undo))->geometry()));

    // At 400 nothing moves and the primary row wraps at 394: pin and save begin a second line.
    bar->fit(400);
    EXPECT_EQ(bar->cardFrame(0), QRect(0, 0, 383, 79));
    EXPECT_EQ(bar->button(BarAction::of(BarCommand::pin))->geometry(), QRect(6, 41, 32, 32));
    EXPECT_EQ(bar->button(BarAction::of(BarCommand::cancel))->geometry().top(), 41);
    EXPECT_EQ(bar->cardFrame(1).width(), 336);

    // Fitting again at the same width does nothing.
    bar->button(BarAction::of(BarCommand::pin))->move(300, 300);
    bar->fit(400);
    EXPECT_EQ(bar->button(BarAction::of(BarCommand::pin))->pos(), QPoint(300, 300));

    // The primary row below: the cards swap and the toolbar re-fits at once.
    bar->setPrimaryRowOnTop(false);
    EXPECT_EQ(bar->cardFrame(1).top(), 0);
    EXPECT_EQ(bar->cardFrame(0).top(), 44 + 5);
    EXPECT_EQ(bar->button(BarAction::of(BarCommand::pin))->geometry(), QRect(6, 49 + 41, 32, 32));
}

TEST_F(CaptureToolbarTest, DocumentModeAndStyleOnlyForms)
{
    CaptureToolbar* doc = make(true);
    doc->fit(2000);
    // One row: select and the twelve tools, then undo and redo; the style group once styled.
    EXPECT_EQ(doc->cardFrame(0), QRect(0, 0, 12 + 35 * 13 - 3 + 15 + 35 * 2 - 3, 44));
    EXPECT_FALSE(doc->cardShown(1));
    EXPECT_EQ(doc->button(BarAction::of(BarCommand::pin)), nullptr);
    doc->update(styled());
    EXPECT_EQ(doc->cardFrame(0).width(), 546 + 15 + 35 * 3 - 3);

    // Style-only: card 0 holds the style button and the status text.
    CaptureToolbar* bar = make();
    bar->fit(1200);
    int layoutChanges = 0;
    bar->onLayoutChanged = [&] { ++layoutChanges; };
    BarState s = styled();
    s.styleOnly = true;
    s.anchorStatus = QStringLiteral("点击添加锚点");
    bar->update(s);
    EXPECT_EQ(layoutChanges, 1);
    bar->update(s);
    EXPECT_EQ(layoutChanges, 1);
    const int textWidth = QFontMetrics(bar->statusLabel()->font()).horizontalAdvance(bar->statusLabel()->text());
    EXPECT_EQ(bar->cardFrame(0).width(), textWidth + 59);
    EXPECT_FALSE(bar->cardShown(1));
    EXPECT_EQ(bar->styleButton()->geometry(), QRect(6, 6, 32, 32));
    EXPECT_TRUE(bar->button(BarAction::of(BarCommand::copy))->isHidden());
    // An empty status: at least 44 wide.
    s.anchorStatus = QString();
    bar->update(s);
    EXPECT_EQ(bar->cardFrame(0).width(), 59);
    bar->fit(30);
    EXPECT_EQ(bar->cardFrame(0).width(), 44);

    // A status in the two-row form: under the last row, re-fitted at the cached width, once.
    CaptureToolbar* plain = make();
    plain->fit(1200);
    layoutChanges = 0;
    plain->onLayoutChanged = [&] { ++layoutChanges; };
    BarState withStatus;
    withStatus.redactionStatus = QStringLiteral("正在识别…");
    plain->update(withStatus);
    EXPECT_EQ(layoutChanges, 1);
    const QRect label = plain->statusLabel()->geometry();
    EXPECT_GT(plain->cardFrame(1).height(), 44 + label.height());
    EXPECT_EQ(plain->size().height(), plain->cardFrame(1).bottom() + 1);
}

TEST_F(CaptureToolbarTest, ButtonStatesFollowTheReportedState)
{
    CaptureToolbar* bar = make();
    struct Expect {
        BarAction action;
        bool enabled;
        bool on;
        const char* tooltip;  // none: not checked
    };
    struct Case {
        const char* name;
        std::function<void(BarState&)> set;
        std::vector<Expect> expect;
    };
    const auto A = [](BarCommand c) { return BarAction::of(c); };
    const std::vector<Case> cases{
        {"anchors placed",
         [](BarState& s) {
             s.anchorStatus = QStringLiteral("a");
             s.canRemoveAnchor = true;
             s.canUndo = false;
             s.canRedo = true;
         },
         {{A(BarCommand::undo), true, false, "撤回锚点  ⌘Z"},
          {A(BarCommand::redo), false, false, "重做标注  ⇧⌘Z"},
          {A(BarCommand::ocr), false, false, nullptr},
          {A(BarCommand::pin), false, false, nullptr},
          {A(BarCommand::save), false, false, nullptr},
          {A(BarCommand::copy), false, false, nullptr},
          {A(BarCommand::anchors), false, false, nullptr},
          {A(BarCommand::cancel), true, false, nullptr}}},
        {"no anchor to take back",
         [](BarState& s) {
             s.anchorStatus = QStringLiteral("a");
             s.canUndo = true;
         },
         {{A(BarCommand::undo), false, false, "撤回锚点  ⌘Z"}}},
        {"polyline nodes",
         [](BarState& s) {
             s.pathStatus = QStringLiteral("p");
             s.canRemoveAnchor = true;
         },
         {{A(BarCommand::undo), true, false, "撤回节点  ⌘Z"},
          {A(BarCommand::ocr), true, false, nullptr},
          {A(BarCommand::redo), false, false, nullptr}}},
        {"polygon selection",
         [](BarState& s) {
             s.hasPolygon = true;
             s.hasMarks = true;
             s.canScroll = true;
             s.canUndo = true;
         },
         {{A(BarCommand::undo), true, false, "撤销  ⌘Z"},
          {A(BarCommand::redo), false, false, "重做  ⇧⌘Z"},
          {A(BarCommand::scroll), true, false, "长截图需要矩形选区"}}},
        {"marks",
         [](BarState& s) { s.hasMarks = true; },
         {{A(BarCommand::scroll), false, false, "先撤销标注，再开始长截图"}, {A(BarCommand::anchors), false, false, nullptr}}},
        {"scrolling possible", [](BarState& s) { s.canScroll = true; }, {{A(BarCommand::scroll), true, false, "长截图（⌘L）"}}},
        {"neither",
         [](BarState&) {},
         {{A(BarCommand::scroll), false, false, "请调整选区大小后再开始长截图"}, {A(BarCommand::select), true, true, nullptr}}},
        {"a tool",
         [](BarState& s) { s.tool = BarKind::mosaic; },
         {{A(BarCommand::select), true, false, nullptr},
          {BarAction::tool(BarKind::mosaic), true, true, "马赛克  9"},
          {BarAction::tool(BarKind::cover), true, false, "实心遮挡"}}},
        {"redaction on",
         [](BarState& s) { s.redactionStatus = QStringLiteral("r"); },
         {{A(BarCommand::select), true, false, nullptr}, {A(BarCommand::redact), true, true, "退出辅助打码"}}},
    };
    for (const Case& c : cases) {
        BarState s;
        c.set(s);
        bar->update(s);
        for (const Expect& e : c.expect) {
            const CaptureToolButton* b = bar->button(e.action);
            ASSERT_TRUE(b) << c.name;
            EXPECT_FALSE(b->isHidden()) << c.name;
            EXPECT_EQ(b->isEnabled(), e.enabled) << c.name << " " << int(e.action.command);
            EXPECT_EQ(b->isChecked(), e.on) << c.name << " " << int(e.action.command);
            if (e.tooltip) {
                EXPECT_EQ(b->toolTip(), QString::fromUtf8(e.tooltip)) << c.name;
            }
        }
    }
    // Undo's and redaction's accessibility labels follow their tooltips without the keys.
    BarState s;
    s.hasPolygon = true;
    s.redactionStatus = QStringLiteral("r");
    bar->update(s);
    EXPECT_EQ(bar->button(A(BarCommand::undo))->accessibleName(), QStringLiteral("撤销"));
    EXPECT_EQ(bar->button(A(BarCommand::redact))->accessibleName(), QStringLiteral("退出辅助打码"));
    EXPECT_EQ(bar->button(A(BarCommand::redact))->accessibleValue(), QStringLiteral("1"));

    // Style-only: only the style button shows.
    s = styled();
    s.styleOnly = true;
    bar->update(s);
    for (const auto& group : bar->groups())
        for (const CaptureToolButton* b : group) EXPECT_EQ(b->isHidden(), b != bar->styleButton()) << int(b->command().command);

    // The style controls: preview, description and the ends and head glyphs.
    s = styled();
    s.lineStyle = AnnotationLineStyle{AnnotationLineStyle::Ends::both, AnnotationLineStyle::Head::open};
    bar->update(s);
    EXPECT_EQ(bar->styleButton()->stylePreview(), s.style);
    EXPECT_EQ(bar->styleButton()->accessibleValue(), QStringLiteral("直线 · 红色 · 线宽 3 pt"));
    EXPECT_EQ(bar->endsButton()->glyph(), QStringLiteral("arrow.left.and.right"));
    EXPECT_EQ(bar->headButton()->glyph(), QStringLiteral("chevron.right"));
    EXPECT_EQ(bar->endsButton()->accessibleValue(), QStringLiteral("双向箭头"));
    s.lineMode.reset();
    s.style = AnnotationStyle::lettering({AnnotationColor::blue, AnnotationLettering::Size::large}, AnnotationTextFormat{});
    bar->update(s);
    EXPECT_EQ(bar->styleButton()->accessibleValue(), QStringLiteral("蓝色 · 字号 24 pt · 左对齐"));
    s.style.reset();
    bar->update(s);
    EXPECT_TRUE(bar->styleButton()->isHidden());
    EXPECT_EQ(bar->styleButton()->accessibleValue(), std::nullopt);
}

TEST_F(CaptureToolbarTest, ClicksOutsideTheCardsReachTheWidgetBelow)
{
    CaptureToolbar* bar = make();
    bar->fit(1200);
    std::vector<BarAction> performed;
    bar->perform = [&](BarAction a) { performed.push_back(a); };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QPoint origin = bar->pos();
    const auto click = [&](QPoint inToolbar) { QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, origin + inToolbar); };
    // Beside the narrower secondary card and in the gap between the cards: below.
    for (const QPoint p : {QPoint(500, 60), QPoint(100, 46)}) {
        const int before = below->presses;
        EXPECT_EQ(bar->hitTest(origin + p), nullptr);
        click(p);
        EXPECT_EQ(below->presses, before + 1) << p.x() << "," << p.y();
    }
    // A button: its action. The card's own margin: swallowed.
    const QRect copy = bar->button(BarAction::of(BarCommand::copy))->geometry();
    EXPECT_EQ(bar->hitTest(origin + copy.center()), bar->button(BarAction::of(BarCommand::copy)));
    click(copy.center());
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0], BarAction::of(BarCommand::copy));
    const int before = below->presses;
    EXPECT_EQ(bar->hitTest(origin + QPoint(3, 3)), bar);
    click(QPoint(3, 3));
    EXPECT_EQ(below->presses, before);
    EXPECT_EQ(performed.size(), 1u);

    // Style-only: the status text falls through, the style button opens its menu.
    BarState s = styled();
    s.styleOnly = true;
    s.anchorStatus = QStringLiteral("点击添加锚点 · Enter 闭合");
    bar->update(s);
    const QPoint onText = bar->statusLabel()->geometry().center() - QPoint(8, 8);
    EXPECT_EQ(bar->hitTest(origin + onText), nullptr);
    click(onText);
    EXPECT_EQ(below->presses, before + 1);
    click(bar->styleButton()->geometry().center());
    ASSERT_TRUE(bar->openMenu());
    EXPECT_EQ(bar->openMenu()->activeAction(), nullptr);
    EXPECT_EQ(bar->openMenu()->title(), QStringLiteral("标注样式"));
    bar->openMenu()->close();
    EXPECT_EQ(performed.size(), 1u);

    // Frames in the parent's coordinates; none while hidden.
    EXPECT_EQ(bar->visibleCardFrames(), std::vector<QRect>{bar->cardFrame(0).translated(origin)});
    bar->hide();
    EXPECT_TRUE(bar->visibleCardFrames().empty());
    EXPECT_EQ(bar->hitTest(origin + bar->styleButton()->geometry().center()), nullptr);
}

TEST_F(CaptureToolbarTest, MenusOfferTheStyleAndReportChoices)
{
    CaptureToolbar* bar = make();
    const auto count = [](QMenu& m, auto type) {
        const QList<QAction*> items = m.actions();
        return std::count_if(items.begin(), items.end(),
                             [&](QAction* a) { return a->data().metaType() == QMetaType::fromType<decltype(type)>(); });
    };
    // Line modes: three for the line tool with polyline, two for the arrow tool.
    BarState s = styled();
    s.allowsPolyline = true;
    bar->update(s);
    EXPECT_EQ(count(*bar->makeStyleMenu(), AnnotationLineMode{}), 3);
    s.allowsPolyline = false;
    bar->update(s);
    EXPECT_EQ(count(*bar->makeStyleMenu(), AnnotationLineMode{}), 2);
    // The spotlight shades, the current one checked.
    s = BarState{};
    s.style = AnnotationStyle::spotlight({AnnotationSpotlightStyle::Shade::dark});
    bar->update(s);
    {
        auto menu = bar->makeStyleMenu();
        QStringList titles, checked;
        for (QAction* a : menu->actions())
            if (a->data().isValid()) {
                titles << a->text();
                if (a->isChecked()) checked << a->text();
            }
        EXPECT_EQ(titles, (QStringList{"遮罩 35%", "遮罩 50%", "遮罩 65%", "遮罩 80%"}));
        EXPECT_EQ(checked, QStringList{"遮罩 65%"});
    }

    // Every handler: a choice reports the value built from the stored state.
    using Reported = std::variant<std::monostate, AnnotationStyle, AnnotationLineStyle, AnnotationLineMode>;
    Reported reported;
    bar->changeStyle = [&](AnnotationStyle v) { reported = v; };
    bar->changeLineStyle = [&](AnnotationLineStyle v) { reported = v; };
    bar->changeLineMode = [&](AnnotationLineMode v) { reported = v; };
    const AnnotationStroke stroke{AnnotationColor::red, AnnotationStroke::Width::medium};
    const AnnotationTextFormat format{AnnotationTextFormat::Alignment::left, false, true};
    const AnnotationLettering lettering{AnnotationColor::red, AnnotationLettering::Size::regular};
    const AnnotationMosaicStyle mosaic{AnnotationMosaicStyle::Mode::pixelate, AnnotationMosaicStyle::Level::medium};
    const AnnotationLineStyle line{AnnotationLineStyle::Ends::end, AnnotationLineStyle::Head::filled};
    enum MenuOf { style, ends, head };
    struct Case {
        std::optional<AnnotationStyle> style;
        MenuOf menu;
        const char* item;
        Reported expected;
    };
    const std::vector<Case> cases{
        {AnnotationStyle::stroke(stroke), style, "蓝色", AnnotationStyle::stroke({AnnotationColor::blue, stroke.width})},
        {AnnotationStyle::stroke(stroke), style, "线宽 8 pt",
         AnnotationStyle::stroke({stroke.color, AnnotationStroke::Width::heavy})},
        {AnnotationStyle::stroke(stroke), style, "曲线", AnnotationLineMode(AnnotationLineMode::curve)},
        {AnnotationStyle::lettering(lettering, format), style, "白色",
         AnnotationStyle::lettering({AnnotationColor::white, lettering.size}, format)},
        {AnnotationStyle::lettering(lettering, format), style, "字号 32 pt",
         AnnotationStyle::lettering({lettering.color, AnnotationLettering::Size::extraLarge}, format)},
        {AnnotationStyle::lettering(lettering, format), style, "居中对齐",
         AnnotationStyle::lettering(lettering, AnnotationTextFormat{AnnotationTextFormat::Alignment::center, false, true})},
        {AnnotationStyle::lettering(lettering, format), style, "粗体",
         AnnotationStyle::lettering(lettering, AnnotationTextFormat{AnnotationTextFormat::Alignment::left, true, true})},
        {AnnotationStyle::lettering(lettering, format), style, "文字底框",
         AnnotationStyle::lettering(lettering, AnnotationTextFormat{AnnotationTextFormat::Alignment::left, false, false})},
        {AnnotationStyle::fill(AnnotationColor::red), style, "绿色", AnnotationStyle::fill(AnnotationColor::green)},
        {AnnotationStyle::mosaic(mosaic), style, "高斯模糊",
         AnnotationStyle::mosaic({AnnotationMosaicStyle::Mode::blur, mosaic.level})},
        {AnnotationStyle::mosaic(mosaic), style, "强度 24",
         AnnotationStyle::mosaic({mosaic.mode, AnnotationMosaicStyle::Level::heavy})},
        {AnnotationStyle::spotlight({}), style, "遮罩 80%", AnnotationStyle::spotlight({AnnotationSpotlightStyle::Shade::deep})},
        {std::nullopt, ends, "双向箭头", AnnotationLineStyle{AnnotationLineStyle::Ends::both, line.head}},
        {std::nullopt, head, "开口箭头", AnnotationLineStyle{line.ends, AnnotationLineStyle::Head::open}},
    };
    for (const Case& c : cases) {
        s = BarState{};
        s.style = c.style;
        s.lineStyle = line;
        s.lineMode = AnnotationLineMode::straight;
        bar->update(s);
        auto menu = c.menu == style ? bar->makeStyleMenu() : c.menu == ends ? bar->makeLineEndsMenu() : bar->makeArrowHeadMenu();
        QAction* item = itemTitled(*menu, QString::fromUtf8(c.item));
        ASSERT_TRUE(item) << c.item;
        reported = std::monostate{};
        item->trigger();
        EXPECT_TRUE(reported == c.expected) << c.item;
    }

    // A width chosen after the style turned into a fill with the menu still open: nothing.
    s = BarState{};
    s.style = AnnotationStyle::stroke(stroke);
    bar->update(s);
    auto menu = bar->makeStyleMenu();
    s.style = AnnotationStyle::fill(AnnotationColor::red);
    bar->update(s);
    reported = std::monostate{};
    itemTitled(*menu, QStringLiteral("线宽 8 pt"))->trigger();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(reported));
    // Without a callback: nothing either.
    bar->changeStyle = nullptr;
    itemTitled(*menu, QStringLiteral("蓝色"))->trigger();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(reported));
}
