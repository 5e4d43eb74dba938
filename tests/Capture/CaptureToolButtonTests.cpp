#include "Capture/CaptureToolButton.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Action = CaptureToolbar::Action;
using Command = Action::Command;

// The button drawn on a transparent image: only what it paints itself.
QImage renderOf(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
QColor pixelOf(QWidget& w, QPoint at) { return renderOf(w).pixelColor(at); }

void useBundleSymbols() { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }

void enter(QWidget& w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&w, &e);
}

}  // namespace

TEST(CaptureToolButtonTest, StatesDrawTheirBackgroundAndInk)
{
    SimHost::Scope sim;
    useBundleSymbols();
    QWidget host;
    host.resize(200, 100);
    auto* copy = new CaptureToolButton(Action::of(Command::copy), QStringLiteral("复制"), QStringLiteral("checkmark"), &host);
    copy->setGeometry(10, 10, 32, 32);
    host.show();
    QCursor::setPos(host.mapToGlobal(QPoint(150, 80)));  // away from the button
    copy->updateHover();
    EXPECT_FALSE(copy->hovered());
    EXPECT_TRUE(copy->primary());
    EXPECT_FALSE(copy->isCheckable());
    EXPECT_EQ(copy->toolTip(), QStringLiteral("复制"));
    const QColor accent = Theme::tint(Theme::Tint::accent, copy->palette());
    // Filled with the accent, darker when hovered, darker still when pressed.
    const QPoint edge(3, 16);
    const QColor normal = pixelOf(*copy, edge);
    EXPECT_EQ(normal.rgb(), accent.rgb());
    enter(*copy);
    EXPECT_TRUE(copy->hovered());
    const QColor hovered = pixelOf(*copy, edge);
    copy->setDown(true);
    const QColor pressed = pixelOf(*copy, edge);
    EXPECT_LT(hovered.lightness(), normal.lightness());
    EXPECT_LT(pressed.lightness(), hovered.lightness());
    copy->setDown(false);
    // Disabled: no background, the glyph in the label colour at 0.45.
    copy->setEnabled(false);
    const QImage disabled = renderOf(*copy);
    EXPECT_EQ(disabled.pixelColor(edge).alpha(), 0);
    EXPECT_EQ(copy->colors().background.alpha(), 0);
    EXPECT_NEAR(copy->colors().ink.alphaF(), 0.45, 0.01);
    int inked = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x) inked += disabled.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(inked, 0);
    // The tools toggle; on and off at their alphas.
    CaptureToolButton tool(Action::tool(CaptureMark::Kind::arrow), QStringLiteral("箭头"), QStringLiteral("pencil"));
    EXPECT_TRUE(tool.isCheckable());
    tool.setChecked(true);
    EXPECT_NEAR(tool.colors().background.alphaF(), 0.17, 0.01);
    tool.setDown(true);
    EXPECT_NEAR(tool.colors().background.alphaF(), 0.34, 0.01);
    tool.setChecked(false);
    EXPECT_NEAR(tool.colors().background.alphaF(), 0.2, 0.01);
}

TEST(CaptureToolButtonTest, GlyphsAndPreviews)
{
    SimHost::Scope sim;
    useBundleSymbols();
    CaptureToolButton style(Action::of(Command::style), QStringLiteral("样式"), QStringLiteral("xmark"));
    style.resize(32, 32);
    const int loads = style.glyphLoads();
    style.setGlyph(QStringLiteral("xmark"));
    EXPECT_EQ(style.glyphLoads(), loads);
    style.setGlyph(QStringLiteral("plus"));
    EXPECT_EQ(style.glyphLoads(), loads + 1);
    // A fill preview: an 18 × 14 swatch of the colour and no glyph.
    style.setStylePreview(AnnotationStyle::fill(AnnotationColor::green));
    QImage shot = renderOf(style);
    EXPECT_EQ(shot.pixelColor(16, 16).rgb(), AnnotationColor(AnnotationColor::green).color().rgb());
    EXPECT_EQ(shot.pixelColor(8, 16).rgb(), AnnotationColor(AnnotationColor::green).color().rgb());
    EXPECT_EQ(shot.pixelColor(5, 16).alpha(), 0);
    EXPECT_EQ(shot.pixelColor(16, 7).alpha(), 0);
    // Cleared, the glyph returns.
    style.setStylePreview(std::nullopt);
    shot = renderOf(style);
    EXPECT_NE(shot.pixelColor(16, 16).alpha(), 0);
    // White lettering sits on its contrasting ink.
    style.setStylePreview(AnnotationStyle::lettering({AnnotationColor::white, AnnotationLettering::Size::regular}, std::nullopt));
    shot = renderOf(style);
    EXPECT_EQ(shot.pixelColor(7, 7).rgb(), QColor(Qt::black).rgb());
}

TEST(CaptureToolButtonTest, HoverFollowsShowHideAndMoves)
{
    SimHost::Scope sim;
    QWidget host;
    host.resize(200, 100);
    auto* button = new CaptureHoverButton(&host);
    button->setGeometry(10, 10, 32, 32);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QCursor::setPos(host.mapToGlobal(QPoint(20, 20)));
    button->hide();
    EXPECT_FALSE(button->hovered());
    button->show();
    EXPECT_TRUE(button->hovered());
    button->move(100, 50);
    EXPECT_FALSE(button->hovered());
    button->move(10, 10);
    EXPECT_TRUE(button->hovered());
    host.hide();
    EXPECT_FALSE(button->hovered());
    // Clicks reach the button (and only a card's buttons, never the card).
    host.show();
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    auto* card = new CaptureToolbarCard(&host);
    card->setGeometry(0, 0, 200, 100);
    card->stackUnder(button);
    card->show();
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(host.childAt(QPoint(150, 80)), nullptr);
}
