#include "Works/WarmPalette.h"

#include "Shared/UI/Theme.h"

namespace {

QColor warmRgb(double r, double g, double b, double opacity = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(opacity));
}

WarmPalette makeDay()
{
    WarmPalette p;
    p.sky = {warmRgb(1.00, 0.96, 0.87), warmRgb(1.00, 0.86, 0.63), warmRgb(0.98, 0.70, 0.43)};
    p.glow = warmRgb(1, 1, 1, 0.7);
    p.ink = warmRgb(0.36, 0.19, 0.06);
    p.inkSoft = warmRgb(0.55, 0.34, 0.17);
    p.chip = warmRgb(1, 1, 1, 0.55);
    p.iconFill = warmRgb(1, 1, 1, 0.6);
    p.iconStroke = warmRgb(1, 1, 1, 0.9);
    p.wheatBack = warmRgb(0.92, 0.66, 0.32, 0.6);
    p.wheatFront = warmRgb(0.80, 0.50, 0.18, 0.85);
    p.mote = warmRgb(1, 1, 1);
    p.bird = warmRgb(0.36, 0.19, 0.06, 0.4);
    p.accent = warmRgb(0.93, 0.42, 0.22);
    p.halo = warmRgb(1.00, 0.90, 0.72);
    return p;
}

WarmPalette makeDusk()
{
    WarmPalette p;
    p.sky = {warmRgb(0.58, 0.23, 0.17), warmRgb(0.80, 0.36, 0.19), warmRgb(0.96, 0.58, 0.27)};
    p.glow = warmRgb(1.00, 0.70, 0.40, 0.6);
    p.ink = warmRgb(1.00, 0.96, 0.90);
    p.inkSoft = warmRgb(1.00, 0.86, 0.72);
    p.chip = warmRgb(1, 1, 1, 0.2);
    p.iconFill = warmRgb(1, 1, 1, 0.16);
    p.iconStroke = warmRgb(1, 1, 1, 0.35);
    p.wheatBack = warmRgb(1.00, 0.78, 0.46, 0.5);
    p.wheatFront = warmRgb(1.00, 0.86, 0.58, 0.85);
    p.mote = warmRgb(1.00, 0.95, 0.80);
    p.bird = warmRgb(1.00, 0.96, 0.90, 0.4);
    p.accent = warmRgb(0.95, 0.38, 0.22);
    p.halo = warmRgb(0.86, 0.42, 0.20);
    return p;
}

}  // namespace

const WarmPalette& WarmPalette::day()
{
    static const WarmPalette palette = makeDay();
    return palette;
}

const WarmPalette& WarmPalette::dusk()
{
    static const WarmPalette palette = makeDusk();
    return palette;
}

const WarmPalette& WarmPalette::forPalette(const QPalette& palette) { return Theme::isDark(palette) ? dusk() : day(); }
