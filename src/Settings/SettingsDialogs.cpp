#include "Settings/SettingsDialogs.h"

#include "Platform/Alerts.h"
#include "Platform/ApplicationChooser.h"
#include "Platform/FolderChooser.h"
#include "Platform/Host.h"
#include "Platform/OpenFileChooser.h"
#include "Platform/SaveChooser.h"

namespace SettingsDialogs {

std::shared_ptr<FolderChooser> folderChooser()
{
    return Host::current().service<FolderChooser>([] { return std::make_shared<DialogFolderChooser>(); });
}

std::shared_ptr<SaveChooser> saveChooser()
{
    return Host::current().service<SaveChooser>([] { return std::make_shared<DialogSaveChooser>(); });
}

std::shared_ptr<OpenFileChooser> openFileChooser()
{
    return Host::current().service<OpenFileChooser>([] { return std::make_shared<DialogOpenFileChooser>(); });
}

std::shared_ptr<ApplicationChooser> applicationChooser()
{
    return Host::current().service<ApplicationChooser>([] { return std::make_shared<DialogApplicationChooser>(); });
}

std::shared_ptr<Alerts> alerts()
{
    return Host::current().service<Alerts>([] { return std::make_shared<DialogAlerts>(); });
}

}  // namespace SettingsDialogs
