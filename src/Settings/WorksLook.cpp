#include "Settings/WorksLook.h"

#include "Settings/SearchableForm.h"
#include "Shared/SettingsTab.h"
#include "Shared/UI/IconBadge.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/Theme.h"

namespace WorksLook {

Palette palette(const QPalette& system)
{
    return {Theme::primaryLabel(system), Theme::secondaryLabel(system), system.color(QPalette::Base),
            system.color(QPalette::Highlight)};
}

QWidget* makeEmblem(double size, QWidget* parent)
{
    const SettingsTab corvel(SettingsTab::corvel);
    auto* badge = new IconBadge(corvel.badgeSymbol(), corvel.badgeTint(parent ? parent->palette() : QPalette()), size, parent);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    return badge;
}

QWidget* makePage(bool, QWidget* parent)
{
    auto* form = new SearchableForm(parent);
    form->addHeader(new SettingsPageHeader(SettingsTab::corvel, QString()));
    return form;
}

QWidget* makeBackdrop(bool, double, QWidget*) { return nullptr; }

} // namespace WorksLook
