#include "Settings/SettingsPages.h"

#include "Clipboard/Controller/ClipboardController.h"
#include "Settings/ClipboardSettings.h"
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
    // The clipboard page needs the clipboard controller's history.
    pages[SettingsTab::clipboard] = [](SettingsView& view) -> QWidget* {
        const SettingsView::Services& s = view.services();
        if (!s.clipboard) return SettingsView::placeholderPage(SettingsTab::clipboard);
        auto guide = s.startPermissionGuide;
        return new ClipboardSettings(*s.configStore, s.clipboard->store(), *s.state, *ClipboardSettingsUIState::of(&view),
                                     [guide] {
                                         if (guide) guide(SettingsPermission::pasteboard);
                                     });
    };
}

} // namespace SettingsPages
