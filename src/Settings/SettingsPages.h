#pragma once

#include "Settings/SettingsView.h"

#include <map>

// The finished settings pages, as the settings window builds them each time one is shown.
namespace SettingsPages {

void install(std::map<SettingsTab::Case, SettingsView::PageBuilder>& pages);

}  // namespace SettingsPages
