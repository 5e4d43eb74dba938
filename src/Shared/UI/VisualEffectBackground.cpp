#include "Shared/UI/VisualEffectBackground.h"

VisualEffectBackground::VisualEffectBackground(QWidget* parent) : VisualEffect(Material::popover, parent) { }
