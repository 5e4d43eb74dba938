#pragma once

#include "Base/ObserverList.h"
#include "Base/Published.h"

#include <memory>

// Whether the system's own edge-drag tiling is on, or the window manager's own action at the screen's
// edges during a drag, either of which competes with drag-to-snap: read when the status is made, when the program becomes active and when a page asks (refresh()); published only
// when it changes. One per host. Main thread.
class NativeTilingStatus {
public:
    // The first system version that has its own edge tiling.
    static constexpr int firstTilingMajorVersion = 15;

    static std::shared_ptr<NativeTilingStatus> shared();

    NativeTilingStatus();
    NativeTilingStatus(const NativeTilingStatus&) = delete;
    NativeTilingStatus& operator=(const NativeTilingStatus&) = delete;

    Published<bool> conflicting{false};

    void refresh();

    // The system's edge-drag tiling alone (which takes drags over) is on.
    static bool systemTilingOn();

private:
    static bool compute();

    Subscription m_activation;
    std::shared_ptr<NativeTilingStatus*> m_self;
};
