#pragma once

#include "Base/ObserverList.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The system's display configuration: the displays that are online, the modes each one offers and
// the one it runs, and a transaction that switches displays to other modes (begun, given modes,
// then completed or cancelled). Calls answer with the system's error numbers, 0 being success. The
// system tells every change of the configuration to the reconfiguration callbacks, on any thread:
// once with the begin-configuration flag before the change and once more after it.
class DisplayConfiguration {
public:
    // The installed host's, as Host::current().displayConfiguration() is, for code that uses this facility only.
    static DisplayConfiguration& current();

    using DisplayID = std::uint32_t;
    using Error = std::int32_t;

    // The system's error numbers.
    static constexpr Error success = 0;
    static constexpr Error failure = 1000;
    static constexpr Error illegalArgument = 1001;
    static constexpr Error invalidConnection = 1002;
    static constexpr Error cannotComplete = 1004;
    static constexpr Error invalidOperation = 1010;
    static constexpr Error noneAvailable = 1011;

    // A mode's I/O flags.
    static constexpr std::uint32_t nativeModeFlag = 0x02000000;
    static constexpr std::uint32_t defaultModeFlag = 0x4;
    static constexpr std::uint32_t interlacedModeFlag = 0x40;
    static constexpr std::uint32_t neverShowModeFlag = 0x80;
    static constexpr std::uint32_t stretchedModeFlag = 0x800;

    // The change flags of a reconfiguration callback.
    static constexpr std::uint32_t beginConfigurationFlag = 1;
    static constexpr std::uint32_t setModeFlag = 1u << 3;
    static constexpr std::uint32_t desktopShapeChangedFlag = 1u << 12;

    // How long a completed configuration lasts: for this program only, for the login session, or
    // permanently (also after the program quits).
    enum class ConfigureOption { forAppOnly = 0, forSession = 1, permanently = 2 };

    // One mode of a display, as the system's mode object describes it.
    struct Mode {
        // The desktop's size in points, and the backing store's size in pixels.
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t pixelWidth = 0;
        std::int64_t pixelHeight = 0;
        // Hertz; 0 when the system knows none.
        double refreshRate = 0;
        std::uint32_t ioFlags = 0;
        std::int32_t ioDisplayModeID = 0;
        bool usableForDesktopGUI = true;
        bool operator==(const Mode&) const = default;
    };

    // One configuration transaction, as beginConfiguration() hands it out.
    struct Configuration {
        std::uint64_t id = 0;
    };

    virtual ~DisplayConfiguration() = default;

    // The online displays (at most `maxDisplays`), in the system's order.
    virtual Error onlineDisplayList(std::uint32_t maxDisplays, std::vector<DisplayID>* displays) = 0;
    virtual bool isActive(DisplayID display) = 0;
    // The display that `display` mirrors; absent when it mirrors none.
    virtual std::optional<DisplayID> mirrorsDisplay(DisplayID display) = 0;
    virtual bool isMain(DisplayID display) = 0;
    // The mode the display runs; absent when it has none.
    virtual std::optional<Mode> currentMode(DisplayID display) = 0;
    // Every mode of the display, in the system's order; with `lowResolutionDuplicates` the
    // one-to-one twins of the HiDPI modes too. Absent when the system gives no list.
    virtual std::optional<std::vector<Mode>> allModes(DisplayID display, bool lowResolutionDuplicates) = 0;

    virtual Error beginConfiguration(Configuration* configuration) = 0;
    // Asks for `display` to run `mode` (one of its modes) when the configuration completes.
    virtual Error configureDisplayWithMode(Configuration configuration, DisplayID display, const Mode& mode) = 0;
    virtual Error completeConfiguration(Configuration configuration, ConfigureOption option) = 0;
    virtual Error cancelConfiguration(Configuration configuration) = 0;

    // Called with a display and its change flags, on any thread.
    using ReconfigurationCallback = std::function<void(DisplayID display, std::uint32_t flags)>;
    [[nodiscard]] Subscription registerReconfigurationCallback(ReconfigurationCallback callback)
    {
        return m_callbacks.add(std::move(callback));
    }

protected:
    // Runs the callbacks, outside any lock.
    void notifyReconfiguration(DisplayID display, std::uint32_t flags) { m_callbacks.notify(display, flags); }

private:
    ObserverList<DisplayID, std::uint32_t> m_callbacks;
};
