#include "Shared/ScreenPinRecords.h"

#include "Platform/Host.h"

ScreenPinRecords& ScreenPinRecords::shared() { return *Host::current().service<ScreenPinRecords>(); }
