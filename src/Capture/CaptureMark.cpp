#include "Capture/CaptureMark.h"

#include "Shared/Localization.h"

QString CaptureMark::Kind::title() const
{
    switch (m_case) {
    case arrow: return L("箭头");
    case line: return L("直线");
    case rectangle: return L("矩形");
    case ellipse: return L("椭圆");
    case pen: return L("画笔");
    case highlighter: return L("荧光笔");
    case polygon: return L("锚点标注");
    case mosaic: return L("马赛克");
    case cover: return L("实心遮挡");
    case spotlight: return L("聚光灯");
    case text: return L("文字标注");
    case number: break;
    }
    return L("步骤序号");
}

std::optional<AnnotationStyle> CaptureMark::style() const
{
    if (kind.usesStroke()) return AnnotationStyle::stroke(stroke);
    switch (kind.value()) {
    case Kind::mosaic: return AnnotationStyle::mosaic(mosaicStyle);
    case Kind::cover: return AnnotationStyle::fill(fillColor);
    case Kind::spotlight: return AnnotationStyle::spotlight(spotlightStyle);
    case Kind::text:
        return AnnotationStyle::lettering(letteringStyle.value_or(AnnotationLettering{AnnotationColor::black, AnnotationLettering::Size::regular}), textFormat);
    case Kind::number:
        return AnnotationStyle::lettering(letteringStyle.value_or(AnnotationLettering{AnnotationColor::red, AnnotationLettering::Size::regular}), std::nullopt);
    default: break;
    }
    return std::nullopt;
}
