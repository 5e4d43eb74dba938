#pragma once

#include <QColor>
#include <QString>

// The maker's programme of works: its title and brand colour (the works page adds the rest).
namespace Corvel {

// "Corvel计划" through L(), localised once on first use.
const QString& title();
// sRGB 0.8, 0.58, 0.2.
QColor tint();

}  // namespace Corvel
