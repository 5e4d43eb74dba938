#pragma once

#include <QColor>
#include <QPalette>

#include <array>

// The works tab's warm colours, in a day and a dusk variant. Users choose the variant at every
// repaint from the colour scheme of their palette, so a change of the desktop's palette shows at
// once.
struct WarmPalette {
    std::array<QColor, 3> sky;  // the backdrop's gradient: top, middle, bottom
    QColor glow;  // soft shadow behind the works page's title
    QColor ink;  // main text and icons
    QColor inkSoft;  // secondary text
    QColor chip;  // fill of chips and tags
    QColor iconFill;  // fill of icon tiles
    QColor iconStroke;  // border of icon tiles
    QColor wheatBack;  // back wheat row
    QColor wheatFront;  // front wheat row
    QColor mote;  // rising motes
    QColor bird;  // birds
    QColor accent;  // badge and button of the feedback card
    QColor halo;  // glow behind the feedback card's texts

    static const WarmPalette& day();
    static const WarmPalette& dusk();
    // dusk for a dark palette, day otherwise.
    static const WarmPalette& forPalette(const QPalette& palette);

    bool operator==(const WarmPalette&) const = default;
};
