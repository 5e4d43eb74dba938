#pragma once

#include "Shared/AppState.h"
