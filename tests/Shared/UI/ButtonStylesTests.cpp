#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/IconBadge.h"
#include "Shared/UI/SettingsPageHeader.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QPalette schemePalette(Theme::ColorScheme scheme)
{
    QPalette p;
    const bool dark = scheme == Theme::ColorScheme::dark;
    p.setColor(QPalette::Window, dark ? QColor(40, 40, 40) : QColor(240, 240, 240));
    p.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
    return p;
}

// Sets the hover state as the pointer would and lets the animation reach its end.
void setHoverAndSettle(StyledButton& b, bool hovered)
{
    b.hoverReader().state().setHovered(hovered);
    b.hoverReader().finishAnimation();
}

double alphaOf(const std::optional<QColor>& c) { return c ? c->alphaF() : -1; }

}  // namespace

TEST(ButtonStyles, ChipFillAndLabelForEveryState)
{
    SimHost::Scope sim;
    const QPalette palette = schemePalette(Theme::ColorScheme::light);
    const QColor primary = Theme::primaryLabel(palette), secondary = Theme::secondaryLabel(palette);
    struct Case {
        const char* name;
        bool destructive, enabled, hovered, pressed;
        double fill;
        QColor label;
    };
    const Case cases[] = {
        {"at rest", false, true, false, false, 0.08, secondary},
        {"hovered", false, true, true, false, 0.14, primary},
        {"pressed", false, true, false, true, 0.2, primary},
        {"pressed and hovered", false, true, true, true, 0.2, primary},
        {"disabled while hovered", false, false, true, false, 0.08, secondary},
        {"destructive at rest", true, true, false, false, 0.8, Qt::white},
        {"destructive hovered", true, true, true, false, 0.95, Qt::white},
        {"destructive pressed", true, true, false, true, 1.0, Qt::white},
        {"destructive pressed and hovered", true, true, true, true, 1.0, Qt::white},
        {"destructive disabled while hovered", true, false, true, false, 0.8, Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyledButton button(ChipButtonStyle{ButtonShape::capsuleShape(), c.destructive}, QStringLiteral("复制"));
        button.setPalette(palette);
        button.setEnabled(c.enabled);
        button.setDown(c.pressed);
        setHoverAndSettle(button, c.hovered);
        const ButtonLook look = button.look();
        EXPECT_NEAR(alphaOf(look.fill), c.fill, 0.005);
        ASSERT_TRUE(look.labelColor);
        EXPECT_EQ(look.labelColor->rgba(), c.label.rgba());
        // The fill is painted inside the shape: read it back at the centre.
        if (!c.destructive && c.enabled) {
            button.resize(80, 24);
            QImage image(button.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            button.render(&image, {}, {}, QWidget::DrawChildren);
            const int expected = int(std::lround(255 * (1 - c.fill)));
            EXPECT_NEAR(qRed(image.pixel(4, 12)), expected, 2);  // left cap, no label there
        }
    }
}

TEST(ButtonStyles, AChipEnabledWithItsHoverStateStillSetShowsTheHoverLookAtOnce)
{
    SimHost::Scope sim;
    StyledButton button(ChipButtonStyle{ButtonShape::rounded(6), false}, QStringLiteral("全部"));
    button.setEnabled(false);
    setHoverAndSettle(button, true);
    EXPECT_FALSE(button.hoverReader().isHovering());
    EXPECT_NEAR(alphaOf(button.look().fill), 0.08, 0.005);
    button.setEnabled(true);
    EXPECT_TRUE(button.hoverReader().isHovering());
    button.hoverReader().finishAnimation();
    EXPECT_NEAR(alphaOf(button.look().fill), 0.14, 0.005);
    EXPECT_EQ(button.look().labelColor, Theme::primaryLabel(button.palette()));
}

TEST(ButtonStyles, HoverTintByColourSchemeAndNativeShapeByControlSize)
{
    using Theme::ColorScheme;
    struct Case {
        ColorScheme scheme;
        bool hovered, pressed;
        QColor colour;
        double alpha;
    };
    const Case cases[] = {
        {ColorScheme::dark, false, false, Qt::white, 0.0},  {ColorScheme::dark, true, false, Qt::white, 0.1},
        {ColorScheme::dark, true, true, Qt::white, 0.2},    {ColorScheme::dark, false, true, Qt::white, 0.2},
        {ColorScheme::light, true, false, Qt::black, 0.06}, {ColorScheme::light, false, true, Qt::black, 0.12},
    };
    for (const Case& c : cases) {
        const QColor tint = buttonLook(HoverTintStyle{ButtonShape::circleShape()}, c.hovered ? 1 : 0, c.pressed,
                                       schemePalette(c.scheme))
                                .overlay.value();
        EXPECT_NEAR(tint.alphaF(), c.alpha, 0.005);
        if (c.alpha > 0) {
            EXPECT_EQ(tint.rgb(), c.colour.rgb());
        }
    }
    EXPECT_EQ(nativeHoverShape(ControlSize::mini), ButtonShape::rounded(4));
    EXPECT_EQ(nativeHoverShape(ControlSize::small), ButtonShape::rounded(5));
    EXPECT_EQ(nativeHoverShape(ControlSize::regular), ButtonShape::rounded(6));
    EXPECT_EQ(nativeHoverShape(ControlSize::large), ButtonShape::capsuleShape());
    EXPECT_EQ(nativeHoverShape(ControlSize::extraLarge), ButtonShape::capsuleShape());
    EXPECT_EQ(nativeHoverShape(static_cast<ControlSize>(42)), ButtonShape::rounded(6));
}

TEST(ButtonStyles, LinkAndIconStyles)
{
    SimHost::Scope sim;
    const QPalette palette = schemePalette(Theme::ColorScheme::light);
    const ButtonLook rest = buttonLook(HoverLinkStyle{}, 0, false, palette);
    EXPECT_EQ(rest.labelColor, std::nullopt);  // keeps the inherited colour
    EXPECT_FALSE(rest.underline);
    const ButtonLook hovered = buttonLook(HoverLinkStyle{}, 1, false, palette);
    EXPECT_TRUE(hovered.underline);
    EXPECT_EQ(hovered.labelColor, std::nullopt);
    EXPECT_EQ(buttonLook(HoverLinkStyle{}, 0, true, palette).opacity, 0.6);
    EXPECT_EQ(buttonLook(HoverLinkStyle{QColor(Qt::blue)}, 0, false, palette).labelColor, QColor(Qt::blue));

    const ButtonLook iconRest = buttonLook(HoverIconStyle{Qt::red}, 0, false, palette);
    EXPECT_EQ(iconRest.labelColor->rgba(), Theme::secondaryLabel(palette).rgba());
    EXPECT_EQ(buttonLook(HoverIconStyle{Qt::red}, 1, true, palette).labelColor, QColor(Qt::red));
    EXPECT_EQ(buttonLook(HoverIconStyle{Qt::red}, 1, true, palette).opacity, 0.6);

    // Links and icons take clicks on their whole frame; a capsule chip not in its corners.
    StyledButton chip(ChipButtonStyle{ButtonShape::capsuleShape(), false}, QStringLiteral("标签"));
    chip.resize(80, 24);
    int clicks = 0;
    QObject::connect(&chip, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_EQ(clicks, 1);
}

TEST(ButtonStyles, RepeatedEnterEventsPublishTheHoverOnce)
{
    SimHost::Scope sim;
    StyledButton button(HoverIconStyle{Qt::red}, QStringLiteral("x"));
    std::vector<bool> published;
    auto subscription = button.hoverReader().state().isHovered.subscribe([&](const bool& v) { published.push_back(v); });
    for (int i = 0; i < 3; ++i) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&button, &enter);
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(published, (std::vector<bool>{false, true, false}));  // the current value, then each change
}

TEST(ButtonStyles, TheHoverAnimationEasesOutOverAFewFrames)
{
    SimHost::Scope sim;
    StyledButton button(HoverIconStyle{Qt::red}, QStringLiteral("x"));
    std::vector<double> amounts;
    QObject::connect(&button.hoverReader(), &HoverReader::amountChanged, [&](double a) { amounts.push_back(a); });
    setHoverAndSettle(button, true);
    ASSERT_FALSE(amounts.empty());
    EXPECT_EQ(amounts.back(), 1.0);
    EXPECT_EQ(HoverReader::durationMs, 120);
}

TEST(ButtonStyles, AClickOnTheHoverTintReachesTheButtonUnderneath)
{
    SimHost::Scope sim;
    sim->simPermissions().setOperatingSystemVersion({26, 0, 0});
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("好"), &window);
    layout->addWidget(button);
    HoverTintOverlay* tint = nativeButtonHover(button, ControlSize::large);
    ASSERT_NE(tint, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(tint->geometry(), button->rect());
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // Through the window, as the window system delivers it: the widget under the point is found.
    const QPoint centre = button->geometry().center();
    EXPECT_EQ(window.childAt(centre), button);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicks, 1);

    // The gates follow the system version.
    sim->simPermissions().setOperatingSystemVersion({25, 0, 0});
    EXPECT_EQ(nativeButtonHover(button), nullptr);
    QPushButton link;
    linkCursor(&link);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    sim->simPermissions().setOperatingSystemVersion({14, 6, 0});
    QPushButton oldLink;
    linkCursor(&oldLink);
    EXPECT_EQ(oldLink.cursor().shape(), Qt::ArrowCursor);
}

TEST(SettingsPageHeaderLayout, ALongSubtitleWrapsAndTheAccessoryKeepsItsTrailingPlace)
{
    SimHost::Scope sim;
    const QString longSubtitle = QStringLiteral(
        "在任何应用里按下快捷键，就像在 Windows 上一样：Ctrl+C 复制、Ctrl+V 粘贴、Home 和 End 跳到行首行尾，"
        "还可以为截图和剪贴板历史录下你自己的组合键。");
    auto makeHeader = [](const QString& subtitle) {
        auto* accessory = new QPushButton(QStringLiteral("恢复默认"));
        auto header = std::make_unique<SettingsPageHeader>(SettingsTab::keyboard, subtitle, accessory);
        header->show();
        header->resize(460, header->heightForWidth(460));
        return header;
    };
    const auto shortHeader = makeHeader(QStringLiteral("像 Windows 一样"));
    const auto longHeader = makeHeader(longSubtitle);
    ASSERT_TRUE(longHeader->hasHeightForWidth());
    EXPECT_GT(longHeader->heightForWidth(460), shortHeader->heightForWidth(460));
    QLabel* subtitle = longHeader->subtitleLabel();
    const int lineHeight = QFontMetrics(subtitle->font()).lineSpacing();
    EXPECT_GE(subtitle->height(), 2 * lineHeight);
    // Nothing clipped: the label is as tall as its wrapped text.
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));

    QWidget* accessory = longHeader->accessory();
    EXPECT_EQ(accessory->geometry().right(), longHeader->rect().right());
    EXPECT_GE(accessory->geometry().left() - subtitle->geometry().right() - 1, 12);
    EXPECT_EQ(longHeader->badge()->size(), QSize(42, 42));
    EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(longHeader->headlineLabel()->text(), QStringLiteral("快捷键像 Windows"));
}

// The search panel's filter and tool buttons: pressed before hovered, selected fills that neither
// changes, no hover fill while disabled, and a click anywhere in the rectangle.
TEST(ButtonStyles, SearchFilterAndToolStyles)
{
    SimHost::Scope sim;
    const QPalette palette = schemePalette(Theme::ColorScheme::light);
    const QColor accent = Theme::tint(Theme::Tint::accent, palette);
    const QColor primary = Theme::primaryLabel(palette);
    struct Case {
        const char* name;
        ButtonStyle style;
        bool enabled, hovered, pressed;
        QColor fillBase;
        double fill;
    };
    const Case cases[] = {
        {"filter at rest", SearchFilterStyle{false, true, 6}, true, false, false, primary, 0},
        {"filter hovered", SearchFilterStyle{false, true, 6}, true, true, false, primary, 0.07},
        {"filter pressed and hovered", SearchFilterStyle{false, true, 6}, true, true, true, primary, 0.12},
        {"filter disabled while hovered", SearchFilterStyle{false, false, 6}, false, true, false, primary, 0},
        {"selected tinted", SearchFilterStyle{true, true, 6}, true, false, false, accent, 0.19},
        {"selected tinted, pressed and hovered", SearchFilterStyle{true, true, 6}, true, true, true, accent, 0.19},
        {"selected untinted hovered", SearchFilterStyle{true, false, 6}, true, true, false, primary, 0.1},
        {"tool at rest", SearchPanelToolStyle{false}, true, false, false, primary, 0},
        {"tool hovered", SearchPanelToolStyle{false}, true, true, false, primary, 0.08},
        {"tool pressed and hovered", SearchPanelToolStyle{false}, true, true, true, primary, 0.13},
        {"tool disabled while hovered", SearchPanelToolStyle{false}, false, true, false, primary, 0},
        {"active tool", SearchPanelToolStyle{true}, true, true, true, accent, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyledButton button(c.style, QStringLiteral("文档"));
        button.setPalette(palette);
        button.setEnabled(c.enabled);
        button.setDown(c.pressed);
        setHoverAndSettle(button, c.hovered);
        const ButtonLook look = button.look();
        ASSERT_TRUE(look.fill);
        EXPECT_NEAR(look.fill->alphaF(), c.fill, 0.005);
        if (c.fill > 0) {
            EXPECT_EQ(QColor(look.fill->rgb()), QColor(c.fillBase.rgb()));
        }
    }
    // Label colour and font of the filter style; the tool's accent label.
    const ButtonLook selected = buttonLook(SearchFilterStyle{true, true, 6}, 0, false, palette);
    ASSERT_TRUE(selected.font);
    EXPECT_EQ(selected.font->weight(), QFont::Medium);
    EXPECT_EQ(selected.labelColor, primary);
    const ButtonLook plain = buttonLook(SearchFilterStyle{false, true, 6}, 1, false, palette);
    EXPECT_EQ(plain.font->weight(), QFont::Normal);
    EXPECT_EQ(plain.labelColor, Theme::secondaryLabel(palette));
    EXPECT_EQ(buttonLook(SearchPanelToolStyle{true}, 0, false, palette).labelColor, accent);
    // A capsule when the radius is half the height.
    EXPECT_EQ(fillShape(SearchFilterStyle{false, true, 12}), ButtonShape::rounded(12));

    // The whole rectangle takes clicks, also its empty corners.
    StyledButton row(SearchFilterStyle{false, false, 5}, QStringLiteral("文档"));
    row.resize(160, 25);
    int clicks = 0;
    QObject::connect(&row, &QAbstractButton::clicked, [&] { ++clicks; });
    row.show();
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(158, 1));
    EXPECT_EQ(clicks, 1);
}
