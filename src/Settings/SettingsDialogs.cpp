#include "Settings/SettingsDialogs.h"

#include "Platform/Alerts.h"
#include "Platform/ApplicationChooser.h"
#include "Platform/FolderChooser.h"
#include "Platform/HostServices.h"
#include "Platform/OpenFileChooser.h"
#include "Platform/SaveChooser.h"

namespace SettingsDialogs {

std::shared_ptr<FolderChooser> folderChooser()
{
    return HostServices::current().service<FolderChooser>([] { return std::make_shared<DialogFolderChooser>(); });
}

std::shared_ptr<SaveChooser> saveChooser()
{
    return HostServices::current().service<SaveChooser>([] { return std::make_shared<DialogSaveChooser>(); });
}

std::shared_ptr<OpenFileChooser> openFileChooser()
{
    return HostServices::current().service<OpenFileChooser>([] { return std::make_shared<DialogOpenFileChooser>(); });
}

std::shared_ptr<ApplicationChooser> applicationChooser()
{
    return HostServices::current().service<ApplicationChooser>([] { return std::make_shared<DialogApplicationChooser>(); });
}

std::shared_ptr<Alerts> alerts()
{
    return HostServices::current().service<Alerts>([] { return std::make_shared<DialogAlerts>(); });
}

}  // namespace SettingsDialogs
