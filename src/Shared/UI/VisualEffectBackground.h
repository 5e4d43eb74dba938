#pragma once

#include "Shared/UI/VisualEffect.h"

// The panels' translucent background: the popover material, the same whether or not the window
// has the keyboard.
class VisualEffectBackground : public VisualEffect {
    Q_OBJECT
public:
    explicit VisualEffectBackground(QWidget* parent = nullptr);
};
