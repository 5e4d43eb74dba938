#pragma once

#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Display/DisplayInfo.h"
#include "Platform/DisplayConfiguration.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Displays;
class Scheduler;

// The displays with their scaling and refresh choices, as the display page of the settings window
// shows them, and the switch of a display to another mode. One per host, made on first use of
// shared(); main thread only. It refreshes at once when the screens' parameters change, and once,
// 0.2 s after the first of a burst, when the system reports display reconfigurations.
class DisplayScalingModel : public std::enable_shared_from_this<DisplayScalingModel> {
public:
    static DisplayScalingModel& shared();
    ~DisplayScalingModel();
    DisplayScalingModel(const DisplayScalingModel&) = delete;
    DisplayScalingModel& operator=(const DisplayScalingModel&) = delete;

    // The listed displays, the main display first; published on every refresh.
    Published<std::vector<DisplayInfo>> displays;

    // Reads every display and its modes from the system again. An error of the display list keeps
    // what was published.
    void refresh();
    // Switches `display` to its usable mode with that identifier for good (the mode stays after the
    // program quits), then refreshes. Without an identifier, for a display or mode not listed at
    // the last refresh, or when the configuration cannot begin, nothing happens.
    void apply(std::optional<std::int32_t> modeID, const DisplayInfo& display);

private:
    DisplayScalingModel(DisplayConfiguration& configuration, Displays& screens, Scheduler& scheduler);
    void start();
    // One refresh 0.2 s after the first call of a burst.
    void scheduleRefresh();
    // The name under which the displays facility lists the display, else "显示器".
    static QString name(const Displays& screens, std::uint32_t id);

    DisplayConfiguration& m_configuration;
    Displays& m_screens;
    Scheduler& m_scheduler;
    // The system's usable modes of each listed display at the last refresh, in its order.
    std::map<std::uint32_t, std::vector<DisplayConfiguration::Mode>> m_modes;
    // The screen-parameters observer and the reconfiguration callback.
    Subscription m_observer;
    Subscription m_reconfiguration;
    bool m_refreshScheduled = false;
};
