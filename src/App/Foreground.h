#pragma once

#include "Shared/Foreground.h"
