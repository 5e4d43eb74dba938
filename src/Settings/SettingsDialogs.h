#pragma once

#include <memory>

class Alerts;
class ApplicationChooser;
class FolderChooser;
class OpenFileChooser;
class SaveChooser;

// The dialogs the settings pages run modally over the settings window: the host's services, the
// desktop's dialogs unless a test put scripted ones in their place first.
namespace SettingsDialogs {

std::shared_ptr<FolderChooser> folderChooser();
std::shared_ptr<SaveChooser> saveChooser();
std::shared_ptr<OpenFileChooser> openFileChooser();
std::shared_ptr<ApplicationChooser> applicationChooser();
std::shared_ptr<Alerts> alerts();

}  // namespace SettingsDialogs
