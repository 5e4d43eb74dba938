#include "Shared/ScreenPinRecords.h"

#include "Platform/HostServices.h"

ScreenPinRecords& ScreenPinRecords::shared() { return *HostServices::current().service<ScreenPinRecords>(); }
