#include "Shared/UI/Theme.h"

#include <QApplication>

#include <algorithm>

Theme::ColorScheme Theme::colorScheme(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

QColor Theme::primaryLabel(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor Theme::secondaryLabel(const QPalette& palette)
{
    QColor c = primaryLabel(palette);
    c.setAlphaF(0.55f);
    return c;
}

QColor Theme::tint(Tint which, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    switch (which) {
    case Tint::blue: return dark ? QColor(24, 138, 255) : QColor(10, 118, 250);
    case Tint::indigo: return dark ? QColor(96, 92, 228) : QColor(86, 84, 212);
    case Tint::orange: return dark ? QColor(255, 160, 20) : QColor(255, 148, 0);
    case Tint::green: return dark ? QColor(50, 212, 90) : QColor(48, 196, 84);
    case Tint::purple: return dark ? QColor(190, 90, 240) : QColor(172, 80, 220);
    case Tint::teal: return dark ? QColor(70, 196, 214) : QColor(56, 174, 196);
    case Tint::cyan: return dark ? QColor(96, 208, 255) : QColor(46, 176, 230);
    case Tint::gray: return dark ? QColor(150, 150, 156) : QColor(140, 140, 146);
    case Tint::red: return dark ? QColor(255, 70, 60) : QColor(255, 58, 48);
    case Tint::accent: break;
    }
    return QApplication::palette().color(QPalette::Highlight);
}

QColor Theme::tint(Tint which, const QPalette& palette)
{
    if (which == Tint::accent) return palette.color(QPalette::Highlight);
    return tint(which, colorScheme(palette));
}

QFont Theme::pixelFont(int pixels, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont Theme::systemFont(double pixels, QFont::Weight weight) { return pixelFont(std::max(1, qRound(pixels)), weight); }

QFont Theme::font(TextStyle style)
{
    switch (style) {
    case TextStyle::headline: return pixelFont(13, QFont::DemiBold);
    case TextStyle::body: return pixelFont(13);
    case TextStyle::callout: return pixelFont(12);
    case TextStyle::subheadline: return pixelFont(11);
    case TextStyle::footnote: return pixelFont(10);
    case TextStyle::caption: return pixelFont(10);
    }
    return pixelFont(13);
}

QFont Theme::title3() { return pixelFont(15); }
QFont Theme::callout() { return font(TextStyle::callout); }
QFont Theme::caption() { return font(TextStyle::caption); }

QFont Theme::semibold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont Theme::monospacedDigits(QFont font)
{
    font.setKerning(false);
    return font;
}
