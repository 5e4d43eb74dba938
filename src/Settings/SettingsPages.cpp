#include "Settings/SettingsPages.h"

#include "Settings/KeyboardSettings.h"
#include "Settings/MouseSettings.h"

namespace SettingsPages {

void install(std::map<SettingsTab::Case, SettingsView::PageBuilder>& pages)
{
    pages[SettingsTab::keyboard] = [](SettingsView& view) -> QWidget* {
        const SettingsView::Services& s = view.services();
        return new KeyboardSettings(*s.configStore, *s.state);
    };
    pages[SettingsTab::mouse] = [](SettingsView& view) -> QWidget* {
        const SettingsView::Services& s = view.services();
        auto guide = s.startPermissionGuide;
        return new MouseSettings(*s.configStore, *s.state, [guide] {
            if (guide) guide(SettingsPermission::fullDiskAccess);
        });
    };
}

} // namespace SettingsPages
