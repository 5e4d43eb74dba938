#include "Platform/HapticFeedback.h"

HapticFeedback::~HapticFeedback() = default;
