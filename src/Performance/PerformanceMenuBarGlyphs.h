#pragma once

#include "Shared/Config/PerformanceMetric.h"

#include <optional>

class QPainter;

// The small gauge pictures of the read-out's icon style: a processor chip, a graphics card, a
// memory module and a thermometer, each filled in proportion to its value (percent; for memory
// the memory share; absent: no reading, drawn as a short dash), and a chip with two slots for
// processor and graphics load side by side. Each glyph fits an 18 × 18 point box whose top-left
// corner is the painter's origin, y downwards. Everything is drawn in black, the faint parts at
// alpha 0.26: the read-out is a template image, so only coverage counts. Every filled extent is
// rounded to whole device pixels of the painter. Main thread.
namespace PerformanceMenuBarGlyphs {

void draw(PerformanceMetric metric, std::optional<double> value, QPainter& painter);
void drawProcessors(std::optional<double> cpu, std::optional<double> gpu, QPainter& painter);

// The painter's device pixels per point (the length of the unit x vector in device space), at
// least 1.
double deviceScale(const QPainter& painter);

}  // namespace PerformanceMenuBarGlyphs
