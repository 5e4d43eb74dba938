#pragma once

#include <QIcon>

#include <functional>

// An icon whose pictures are made only when something first asks for them (draws it, asks its
// sizes or whether it is null), by `make`, once for the icon and all its copies, on whichever
// thread asks first. Finding an application's icon reads its desktop entry and the icon theme: an
// application that is only named, never drawn, costs neither.
namespace DeferredIcon {
QIcon make(std::function<QIcon()> make);
}
