#pragma once

#include "Shared/AppVersion.h"
