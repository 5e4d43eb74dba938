#include "ClipboardSync/ClipboardSyncService.h"

ClipboardSyncService::~ClipboardSyncService() = default;
