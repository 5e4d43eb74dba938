#include "Settings/WorksLook.h"

#include "Settings/SearchableForm.h"
#include "Shared/SettingsTab.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Works/AuthorMark.h"
#include "Works/AuthorMarkClock.h"
#include "Works/CorvelBackdrop.h"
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

QWidget* makePage(bool, QWidget* parent)
{
    auto* form = new SearchableForm(parent);
    form->addHeader(new SettingsPageHeader(SettingsTab::corvel, QString()));
    return form;
}

QWidget* makeBackdrop(bool animating, double leadingInset, QWidget* parent)
{
    return new CorvelBackdrop(animating, leadingInset, parent);
}

void setBackdropAnimating(QWidget* backdrop, bool animating)
{
    if (auto* corvel = dynamic_cast<CorvelBackdrop*>(backdrop)) corvel->setAnimating(animating);
}

} // namespace WorksLook
