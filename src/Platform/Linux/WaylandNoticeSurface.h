#pragma once

#include <QStringList>

class QWindow;

// How a passing notice of the program (a short line shown where the user works, never to be
// answered) shows under Qt's wayland platform. A toplevel is what Qt makes of any window: KWin
// activates it when it maps, so the notice would hold the keyboard while it shows. KWin's own
// shell protocol (`org_kde_plasma_shell`) turns the same surface into an on-screen display,
// which KWin shows at the place the program asks, above other windows, and never activates.
// Other compositors (sway, Mutter) keep the toplevel.
enum class WaylandNoticeRole { toplevel, plasmaOnScreenDisplay };

// The role for a compositor that offers `globals` (their interface names).
WaylandNoticeRole waylandNoticeRole(const QStringList& globals);

// Gives `window` (created, not yet shown) the notice role at its geometry, on the connection of
// Qt's wayland platform; false when the window stays a toplevel (another platform, or a compositor
// without the protocol). Main thread.
bool showAsWaylandNotice(QWindow& window);
