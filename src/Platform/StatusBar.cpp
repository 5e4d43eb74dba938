#include "Platform/StatusBar.h"

StatusItem::~StatusItem() = default;
StatusBar::~StatusBar() = default;
