#include "Platform/FileManager.h"

FileManager::~FileManager() = default;

bool FileManager::mayHideFilesInOpenFolder(const QString& folder, int) const
{
    return mayHideFiles(folder);
}
