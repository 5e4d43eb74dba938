#include "Capture/AnnotationStyle.h"

#include "Shared/Localization.h"

#include <cmath>

namespace {

// One sRGB component on the linear scale.
double linearComponent(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

QString AnnotationColor::title() const
{
    switch (m_case) {
    case red: return L("红色");
    case orange: return L("橙色");
    case green: return L("绿色");
    case blue: return L("蓝色");
    case black: return L("黑色");
    case white: break;
    }
    return L("白色");
}

AnnotationColor::Components AnnotationColor::components() const
{
    switch (m_case) {
    case red: return {1.0, 0.22, 0.14};
    case orange: return {1.0, 0.56, 0.0};
    case green: return {0.0, 0.66, 0.32};
    case blue: return {0.05, 0.44, 0.96};
    case black: return {0.0, 0.0, 0.0};
    case white: break;
    }
    return {1.0, 1.0, 1.0};
}

QColor AnnotationColor::color() const
{
    const Components c = components();
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), 1.0f);
}

double AnnotationColor::luminance() const
{
    const Components c = components();
    return 0.2126 * linearComponent(c.red) + 0.7152 * linearComponent(c.green) + 0.0722 * linearComponent(c.blue);
}

QColor AnnotationColor::contrastingInk() const
{
    const float grey = luminance() > 0.179 ? 0.0f : 1.0f;
    return QColor::fromRgbF(grey, grey, grey, 1.0f);
}

int AnnotationStroke::Width::rawValue() const
{
    switch (m_case) {
    case thin: return 1;
    case medium: return 3;
    case thick: return 5;
    case heavy: break;
    }
    return 8;
}

std::optional<AnnotationStroke::Width> AnnotationStroke::Width::fromRawValue(int raw)
{
    for (Case c : allCases)
        if (Width(c).rawValue() == raw) return Width(c);
    return std::nullopt;
}

double AnnotationStroke::Width::highlighterLineWidth() const
{
    switch (m_case) {
    case thin: return 9.4;
    case medium: return 16.2;
    case thick: return 23.0;
    case heavy: break;
    }
    return 33.2;
}

double AnnotationStroke::Width::hitTolerance(bool highlighter) const
{
    return (highlighter ? highlighterLineWidth() : lineWidth()) / 2 + 4;
}

double AnnotationStroke::Width::selectionOutset(bool highlighter) const
{
    return (highlighter ? highlighterLineWidth() : lineWidth()) / 2 + 2;
}

double AnnotationStroke::Width::longestArrowHead() const
{
    switch (m_case) {
    case thin: return 10;
    case medium: return 14;
    case thick: return 18;
    case heavy: break;
    }
    return 24;
}

int AnnotationLettering::Size::rawValue() const
{
    switch (m_case) {
    case small: return 12;
    case regular: return 18;
    case large: return 24;
    case extraLarge: return 32;
    case largest: break;
    }
    return 48;
}

std::optional<AnnotationLettering::Size> AnnotationLettering::Size::fromRawValue(int raw)
{
    for (Case c : allCases)
        if (Size(c).rawValue() == raw) return Size(c);
    return std::nullopt;
}

double AnnotationLettering::Size::minimumLineHeight() const { return fontSize() * 1.22; }
double AnnotationLettering::Size::badgeHeight() const { return fontSize() * 1.44; }
double AnnotationLettering::Size::badgePadding() const { return fontSize() * 0.65; }

QString AnnotationMosaicStyle::Mode::title() const { return m_case == pixelate ? L("像素马赛克") : L("高斯模糊"); }

int AnnotationMosaicStyle::Level::rawValue() const
{
    switch (m_case) {
    case fine: return 6;
    case medium: return 10;
    case coarse: return 16;
    case heavy: break;
    }
    return 24;
}

std::optional<AnnotationMosaicStyle::Level> AnnotationMosaicStyle::Level::fromRawValue(int raw)
{
    for (Case c : allCases)
        if (Level(c).rawValue() == raw) return Level(c);
    return std::nullopt;
}

int AnnotationSpotlightStyle::Shade::rawValue() const
{
    switch (m_case) {
    case light: return 35;
    case medium: return 50;
    case dark: return 65;
    case deep: break;
    }
    return 80;
}

std::optional<AnnotationSpotlightStyle::Shade> AnnotationSpotlightStyle::Shade::fromRawValue(int raw)
{
    for (Case c : allCases)
        if (Shade(c).rawValue() == raw) return Shade(c);
    return std::nullopt;
}

QString AnnotationLineStyle::Ends::title() const
{
    switch (m_case) {
    case none: return L("无箭头");
    case start: return L("起点箭头");
    case end: return L("终点箭头");
    case both: break;
    }
    return L("双向箭头");
}

QString AnnotationLineStyle::Head::title() const
{
    switch (m_case) {
    case filled: return L("实心箭头");
    case outline: return L("空心箭头");
    case open: break;
    }
    return L("开口箭头");
}

QString AnnotationTextFormat::Alignment::title() const
{
    switch (m_case) {
    case left: return L("左对齐");
    case center: return L("居中对齐");
    case right: break;
    }
    return L("右对齐");
}

std::optional<QString> AnnotationStyle::sizeTitle() const
{
    switch (kind()) {
    case Case::stroke: return L("线宽 %ld pt", std::get<AnnotationStroke>(m_value).width.rawValue());
    case Case::lettering: return L("字号 %ld pt", std::get<Lettering>(m_value).lettering.size.rawValue());
    case Case::fill: return std::nullopt;
    case Case::mosaic: {
        const AnnotationMosaicStyle& mosaic = std::get<AnnotationMosaicStyle>(m_value);
        return mosaic.mode.title() + QStringLiteral(" · ") + L("强度 %ld", mosaic.level.rawValue());
    }
    case Case::spotlight: break;
    }
    return L("遮罩 %ld%%", std::get<AnnotationSpotlightStyle>(m_value).shade.rawValue());
}

QString AnnotationLineMode::title() const
{
    switch (m_case) {
    case straight: return L("直线");
    case polyline: return L("折线");
    case curve: break;
    }
    return L("曲线");
}
