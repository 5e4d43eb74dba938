#include "Platform/ModifierKeys.h"

ModifierKeys::~ModifierKeys() = default;
