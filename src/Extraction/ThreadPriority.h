#pragma once

// The thread priorities live in Base, where the queues use them.
#include "Base/ThreadPriority.h"
