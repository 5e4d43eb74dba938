#include "ClipboardSync/SyncFileToastController.h"

SyncFileToastController::~SyncFileToastController() = default;
