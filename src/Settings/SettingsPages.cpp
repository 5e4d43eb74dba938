#include "Settings/SettingsPages.h"

#include "Clipboard/Controller/ClipboardController.h"
#include "Performance/PerformanceMonitor.h"
#include "Settings/ClipboardSettings.h"
#include "Settings/FileSearchSettings.h"
#include "Settings/KeyboardSettings.h"
#include "Settings/MouseSettings.h"
#include "Settings/PerformanceSettings.h"
#include "Settings/SyncSettingsSections.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/WindowSettings.h"
#include "Settings/DisplaySettings.h"
#include "Settings/GeneralSettings.h"
#include "Platform/UserDefaults.h"
#include "Shared/UpdaterLink.h"
#include "Display/DisplayScalingModel.h"
#include "Shared/UI/SettingsSelection.h"

#include <memory>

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
        if (!s.clipboard) return SettingsView::emptyPage(SettingsTab::clipboard);
        auto guide = s.startPermissionGuide;
        ClipboardController* clipboard = s.clipboard;
        return new ClipboardSettings(
            *s.configStore, clipboard->store(), *s.state, *ClipboardSettingsUIState::of(&view),
            [guide] {
                if (guide) guide(SettingsPermission::pasteboard);
            },
            &clipboard->sync(), SyncSettingsUIState::of(&view),
            [clipboard](const QString& code) { return clipboard->copySensitiveTextLocally(code); });
    };
    pages[SettingsTab::performance] = [](SettingsView& view) -> QWidget* {
        const SettingsView::Services& s = view.services();
        PerformanceMonitor& monitor = s.performance ? *s.performance : *PerformanceMonitor::shared();
        return new PerformanceSettings(*s.configStore, monitor, s.selection->windowVisible);
    };
    pages[SettingsTab::window] = [](SettingsView& view) -> QWidget* {
        const SettingsView::Services& s = view.services();
        NativeTilingStatus& tiling = s.tiling ? *s.tiling : *NativeTilingStatus::shared();
        return new WindowSettings(*s.configStore, tiling, *s.selection);
    };
    pages[SettingsTab::display] = [](SettingsView& view) -> QWidget* {
        const SettingsView::Services& s = view.services();
        if (s.displays) return new DisplaySettings(*s.displays);
        return new DisplaySettings(std::make_unique<DisplayModelLink>(DisplayScalingModel::shared()));
    };
    pages[SettingsTab::general] = [](SettingsView& view) -> QWidget* {
        const SettingsView::Services& s = view.services();
        NativeTilingStatus& tiling = s.tiling ? *s.tiling : *NativeTilingStatus::shared();
        // Without an updater the row has nothing to tell and its check does nothing.
        class Silent final : public UpdaterLink {
        public:
            std::optional<UpdateRelease> available() const override { return std::nullopt; }
            Activity activity() const override { return Activity::none; }
            bool isSkipped(const UpdateRelease&) const override { return false; }
            void check(bool) override { }
            void showUpdateWindow(bool, Point) override { }
            bool isUpdateWindowVisible() const override { return false; }
        };
        static Silent silent;
        GeneralSettings::Links links{s.startPermissionGuides, s.relaunch};
        return new GeneralSettings(
            *s.configStore, *s.state, s.updater ? *s.updater : silent, tiling, [&view] { return view.dragToSnap(); },
            UserDefaults::current(), std::move(links));
    };
    // The file search page needs the program's indexes.
    pages[SettingsTab::fileSearch] = [](SettingsView& view) -> QWidget* {
        const SettingsView::Services& s = view.services();
        if (!s.fileIndex || !s.contentIndex) return SettingsView::emptyPage(SettingsTab::fileSearch);
        return new FileSearchSettings(*s.configStore, *s.fileIndex, *s.contentIndex);
    };
}

}  // namespace SettingsPages
