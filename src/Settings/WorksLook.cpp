#include "Settings/WorksLook.h"

#include "Works/AuthorMark.h"
#include "Works/AuthorMarkClock.h"
#include "Works/CorvelBackdrop.h"
#include "Works/CorvelPage.h"
#include "Works/WarmPalette.h"

namespace WorksLook {

Palette palette(const QPalette& system)
{
    const WarmPalette& warm = WarmPalette::forPalette(system);
    return {warm.ink, warm.inkSoft, warm.chip, warm.accent};
}

QWidget* makeEmblem(double size, QWidget* parent)
{
    // The row takes the click (it selects the tab); the emblem plays when the row's tab is shown.
    auto* mark = new AuthorMark(size, true, AuthorMarkArt::warmStartInk, AuthorMarkClock::shared(), parent);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    return mark;
}

QWidget* makePage(bool windowVisible, QWidget* parent) { return new CorvelPage(windowVisible, parent); }

void setPageWindowVisible(QWidget* page, bool visible)
{
    if (auto* corvel = dynamic_cast<CorvelPage*>(page)) corvel->setWindowVisible(visible);
}

QWidget* makeBackdrop(bool animating, double leadingInset, QWidget* parent)
{
    return new CorvelBackdrop(animating, leadingInset, parent);
}

void setBackdropAnimating(QWidget* backdrop, bool animating)
{
    if (auto* corvel = dynamic_cast<CorvelBackdrop*>(backdrop)) corvel->setAnimating(animating);
}

}  // namespace WorksLook
