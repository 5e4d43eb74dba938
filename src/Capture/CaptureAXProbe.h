#pragma once

#include "Base/Geometry.h"
#include "Base/Locked.h"
#include "Base/Scheduler.h"
#include "Capture/CaptureWindowSnapshot.h"
#include "Platform/Accessibility.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class SerialQueue;
class SystemPermissions;

// A 6 × 6-point cell of the pointer over one window (global top-left points ÷ 6, floored).
struct CaptureAXProbeCell {
    std::uint32_t windowID = 0;
    std::int64_t cellX = 0;
    std::int64_t cellY = 0;
    bool operator==(const CaptureAXProbeCell&) const = default;
    bool operator<(const CaptureAXProbeCell& o) const
    {
        if (windowID != o.windowID) return windowID < o.windowID;
        if (cellX != o.cellX) return cellX < o.cellX;
        return cellY < o.cellY;
    }
};

// The back-off of windows that answer slowly or keep answering nothing. Probe queue only.
struct CaptureAXProbeGate {
    struct State {
        int emptyCount = 0;
        // Seconds of uptime before which the window is not asked.
        double retryAfter = 0;
        bool operator==(const State&) const = default;
    };
    std::map<std::uint32_t, State> states;
};

// The interface elements under the pointer of another application's window, through its
// accessibility tree, off the main thread: every call bounded by a messaging time-out, every probe
// by a 150 ms deadline, only the newest request kept, slow or empty windows backed off. Answers
// reach `deliver` on the main thread. Owned by one shared_ptr; releasing it stops it, and waits for
// a probe under way, so that nothing it was given is used afterwards.
class CaptureAXProbe : public std::enable_shared_from_this<CaptureAXProbe> {
public:
    struct Request {
        std::uint32_t displayID = 0;
        // The display's frame, global top-left points.
        Rect screenAXFrame;
        CaptureWindowTarget target;
        // The pointer, global top-left points.
        Point axPoint;
        CaptureAXProbeCell cell;
        bool mayRetry = true;
        bool operator==(const Request&) const = default;
    };
    struct Answer {
        std::uint32_t displayID = 0;
        std::uint32_t windowID = 0;
        CaptureAXProbeCell cell;
        // Display-local, within the target's localRect, outermost first.
        std::vector<Rect> localControls;
        std::int64_t elapsedMs = 0;
        bool ok = false;
        bool operator==(const Answer&) const = default;
    };
    using Deliver = std::function<void(const Answer&)>;

    // The roles whose rectangle clips their descendants'.
    static const std::set<QString>& clippingRoles();

    // A probe over the host's accessibility, scheduler and permissions.
    static std::shared_ptr<CaptureAXProbe> make(Deliver deliver);
    static std::shared_ptr<CaptureAXProbe> make(Deliver deliver, Accessibility& accessibility, Scheduler& scheduler,
                                                SystemPermissions& permissions);
    ~CaptureAXProbe();
    CaptureAXProbe(const CaptureAXProbe&) = delete;
    CaptureAXProbe& operator=(const CaptureAXProbe&) = delete;

    // Main thread; takes only the state lock.
    void ask(const Request& request);
    void stop();

    // For tests: the gate as the queue last left it.
    CaptureAXProbeGate gateSnapshot() const;

private:
    struct SharedState {
        std::optional<Request> pending;
        bool running = false;
        bool stopped = false;
        std::optional<std::uint32_t> delayedWindowID;
        std::uint64_t delayedGeneration = 0;
    };
    struct Recorded {
        Rect rect;
        QString role;
    };

    CaptureAXProbe(Deliver deliver, Accessibility& accessibility, Scheduler& scheduler, SystemPermissions& permissions);
    void drain();
    Answer performProbe(const Request& request);
    std::optional<std::vector<Rect>> probeViaHitTest(const Request& request, Duration deadline);
    std::optional<std::vector<Rect>> probeViaTopDownWalk(const Request& request, Duration deadline);
    std::optional<AXUIElement> cachedWindowElement(const CaptureWindowTarget& target, Duration deadline);
    std::optional<Rect> elementRect(const AXUIElement& element);
    double uptimeSeconds() const;
    double timeoutWithin(double nominal, Duration deadline) const;

    Deliver m_deliver;
    Accessibility& m_accessibility;
    Scheduler& m_scheduler;
    SystemPermissions& m_permissions;
    std::unique_ptr<SerialQueue> m_queue;
    Locked<SharedState> m_state;
    Locked<CaptureAXProbeGate> m_gateView;
    // Queue only.
    CaptureAXProbeGate m_gate;
    std::map<std::uint32_t, AXUIElement> m_windowCache;
};
