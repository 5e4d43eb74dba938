#pragma once

#include "Platform/DisplayConfiguration.h"

#include <map>
#include <mutex>
#include <set>

class SimDisplays;

// A simulated display server. Its displays are scripted from panels of real kinds (a built-in
// Retina panel, an external 4K screen, a plain 1920 × 1080 monitor, …); each has every mode the
// system would list, the low-resolution twins of its HiDPI modes among them. Applying a mode runs
// as on the real system: the display's current mode changes, the reconfiguration callbacks hear
// of it twice (the begin flag first, then the change), and the simulated `Displays` entry with the
// display's number takes the mode's point size and scale. Failures of each call can be scripted.
// To begin with it holds one built-in Retina display, number 1, running 1440 × 900 at 2×: the
// simulated `Displays`' first display.
class SimDisplayConfiguration final : public DisplayConfiguration {
public:
    struct Display {
        DisplayID id = 0;
        bool active = true;
        std::optional<DisplayID> mirrors;
        // Every mode in the system's order, and which of them are low-resolution twins.
        std::vector<Mode> modes;
        std::set<std::int32_t> lowResolutionTwins;
        // The mode it runs, by its identifier; absent: the system reports no current mode.
        std::optional<std::int32_t> current;
        // False: the system gives no mode list at all.
        bool hasModeList = true;
    };

    // `displays` (may be null) is kept in step with applied modes.
    explicit SimDisplayConfiguration(SimDisplays* displays);

    // A mode of `width` × `height` points at `scale` pixels a point.
    static Mode mode(std::int32_t id, std::int64_t width, std::int64_t height, int scale, double rate, std::uint32_t flags = 0);

    // Panels of real kinds, running the mode named in each.
    // 2880 × 1800 built-in Retina panel: HiDPI 1024 × 640, 1280 × 800, 1440 × 900 (running, default)
    // and 1680 × 1050 at 60 Hz, their low-resolution twins, the native one-to-one 2880 × 1800, a
    // HiDPI 1920 × 1080 of other proportions, an interlaced 1440 × 900 and a never-show 1920 × 1200.
    static Display builtInRetina(DisplayID id);
    // 3840 × 2160 external screen at 60, 59.94, 50 and 30 Hz, with HiDPI 1920 × 1080 (running, 60 Hz),
    // 2560 × 1440 and 3008 × 1692 modes.
    static Display external4K(DisplayID id);
    // 1920 × 1080 monitor (not high-resolution): one-to-one modes at 60 (running), 75 and 144 Hz,
    // smaller one-to-one modes, and a HiDPI 960 × 540 mode.
    static Display monitor1080(DisplayID id);
    // 3000 × 2000 panel with a HiDPI 1600 × 1067 mode (187.5 %) and 1500 × 1000 (running).
    static Display panel3000(DisplayID id);

    // Replaces the displays (the order of the online list) and tells nobody: tests set them up
    // before the program reads them, or say what changed with reconfigure().
    void setDisplays(std::vector<Display> displays);
    void setMainDisplay(DisplayID id);
    std::optional<Display> display(DisplayID id) const;
    // Tells the callbacks that `id` changed (the begin call, then the change), as the system does
    // when a display is attached, removed or rearranged.
    void reconfigure(DisplayID id, std::uint32_t flags = setModeFlag);

    // Scripted failures; success (0) clears them.
    void failOnlineList(Error error);
    void failBegin(Error error);
    void failConfigure(Error error);
    void failComplete(Error error);

    // What has happened: completed configurations with their option, cancelled ones.
    std::vector<ConfigureOption> completions() const;
    int cancellations() const;

    Error onlineDisplayList(std::uint32_t maxDisplays, std::vector<DisplayID>* displays) override;
    bool isActive(DisplayID display) override;
    std::optional<DisplayID> mirrorsDisplay(DisplayID display) override;
    bool isMain(DisplayID display) override;
    std::optional<Mode> currentMode(DisplayID display) override;
    std::optional<std::vector<Mode>> allModes(DisplayID display, bool lowResolutionDuplicates) override;
    Error beginConfiguration(Configuration* configuration) override;
    Error configureDisplayWithMode(Configuration configuration, DisplayID display, const Mode& mode) override;
    Error completeConfiguration(Configuration configuration, ConfigureOption option) override;
    Error cancelConfiguration(Configuration configuration) override;

private:
    const Display* find(DisplayID id) const;
    void followInDisplays(DisplayID id, const Mode& mode);

    SimDisplays* m_simDisplays;
    mutable std::mutex m_mutex;
    std::vector<Display> m_displays;
    DisplayID m_main = 0;
    Error m_onlineListError = success;
    Error m_beginError = success;
    Error m_configureError = success;
    Error m_completeError = success;
    std::uint64_t m_nextConfiguration = 1;
    // Open configurations and the modes they switch to.
    std::map<std::uint64_t, std::vector<std::pair<DisplayID, Mode>>> m_open;
    std::vector<ConfigureOption> m_completions;
    int m_cancellations = 0;
};
