#pragma once

#include "Capture/AnnotationStyle.h"

// The styles the annotation tools draw with, as the toolbar's controls and the [ and ] keys last
// chose them: the stroke the stroked tools share, the highlighter's own, the mosaic's and the
// spotlight's (for every mark of their kind), the line ends and line modes of the line and the
// arrow, the text's and the number's lettering and the cover's fill. One per canvas; its tools
// read and keep them (CaptureTool::style and keepStyle), nobody else.
struct CaptureToolStyles {
    AnnotationStroke drawingStroke{AnnotationColor::red, AnnotationStroke::Width::medium};
    AnnotationStroke highlighterStroke{AnnotationColor::orange, AnnotationStroke::Width::medium};
    AnnotationMosaicStyle mosaicStyle;
    AnnotationSpotlightStyle spotlightStyle;
    AnnotationLineStyle lineStyle{AnnotationLineStyle::Ends::none, AnnotationLineStyle::Head::filled};
    AnnotationLineStyle arrowStyle{AnnotationLineStyle::Ends::end, AnnotationLineStyle::Head::filled};
    AnnotationLineMode lineMode = AnnotationLineMode::straight;
    AnnotationLineMode arrowMode = AnnotationLineMode::straight;
    AnnotationLettering textStyle{AnnotationColor::black, AnnotationLettering::Size::regular};
    AnnotationTextFormat textFormat;
    AnnotationLettering numberStyle{AnnotationColor::red, AnnotationLettering::Size::regular};
    AnnotationColor coverColor = AnnotationColor::black;
};
