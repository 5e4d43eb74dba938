#include "Platform/Linux/LinuxFacilities.h"

#include "Platform/ModifierKeys.h"
#include "Platform/QtKeyMap.h"

#include <QGuiApplication>

namespace {

// The real keyboard, asked through Qt (Alt stands for Option, Ctrl for Command, Meta for Control).
class LinuxModifierKeys final : public ModifierKeys {
public:
    EventFlags currentFlags() const override { return QtKeyMap::flags(QGuiApplication::queryKeyboardModifiers()); }
};

}  // namespace

std::unique_ptr<ModifierKeys> makeLinuxModifierKeys() { return std::make_unique<LinuxModifierKeys>(); }
