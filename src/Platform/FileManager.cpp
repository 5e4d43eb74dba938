#include "Platform/FileManager.h"

FileManager::~FileManager() = default;
