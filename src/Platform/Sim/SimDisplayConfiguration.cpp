#include "Platform/Sim/SimDisplayConfiguration.h"

#include "Platform/Sim/SimDisplays.h"

#include <algorithm>
#include <utility>

namespace {

using SimModes = std::vector<DisplayConfiguration::Mode>;

constexpr std::uint32_t simNative = DisplayConfiguration::nativeModeFlag;
constexpr std::uint32_t simDefault = DisplayConfiguration::defaultModeFlag;

}  // namespace

SimDisplayConfiguration::SimDisplayConfiguration(SimDisplays* displays) : m_simDisplays(displays)
{
    m_displays.push_back(builtInRetina(1));
    m_main = 1;
}

DisplayConfiguration::Mode SimDisplayConfiguration::mode(std::int32_t id, std::int64_t width, std::int64_t height, int scale,
                                                         double rate, std::uint32_t flags)
{
    Mode m;
    m.width = width;
    m.height = height;
    m.pixelWidth = width * scale;
    m.pixelHeight = height * scale;
    m.refreshRate = rate;
    m.ioFlags = flags;
    m.ioDisplayModeID = id;
    return m;
}

SimDisplayConfiguration::Display SimDisplayConfiguration::builtInRetina(DisplayID id)
{
    Display d;
    d.id = id;
    std::int32_t next = 1;
    // Each HiDPI size is followed by its low-resolution twin, as the system lists them.
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{1024, 640}, {1280, 800}, {1440, 900}, {1680, 1050}};
    for (const auto& [w, h] : sizes) {
        d.modes.push_back(mode(next++, w, h, 2, 60, w == 1440 ? simDefault : 0));
        d.modes.push_back(mode(next, w, h, 1, 60));
        d.lowResolutionTwins.insert(next++);
    }
    d.modes.push_back(mode(next++, 2880, 1800, 1, 60, simNative));
    d.modes.push_back(mode(next++, 1920, 1080, 2, 60));
    d.modes.push_back(mode(next++, 1440, 900, 2, 60, interlacedModeFlag));
    d.modes.push_back(mode(next++, 1920, 1200, 2, 60, neverShowModeFlag));
    d.current = 5;  // HiDPI 1440 × 900
    return d;
}

SimDisplayConfiguration::Display SimDisplayConfiguration::external4K(DisplayID id)
{
    Display d;
    d.id = id;
    std::int32_t next = 1;
    for (const double rate : {60.0, 59.94, 50.0, 30.0}) {
        d.modes.push_back(mode(next++, 3840, 2160, 1, rate, rate == 60 ? simNative | simDefault : simNative));
        d.modes.push_back(mode(next++, 1920, 1080, 2, rate));
    }
    d.modes.push_back(mode(next++, 2560, 1440, 2, 60));
    d.modes.push_back(mode(next++, 3008, 1692, 2, 60));
    d.current = 2;  // HiDPI 1920 × 1080 at 60 Hz
    return d;
}

SimDisplayConfiguration::Display SimDisplayConfiguration::monitor1080(DisplayID id)
{
    Display d;
    d.id = id;
    std::int32_t next = 1;
    for (const double rate : {60.0, 75.0, 144.0})
        d.modes.push_back(mode(next++, 1920, 1080, 1, rate, rate == 60 ? simNative | simDefault : simNative));
    d.modes.push_back(mode(next++, 1680, 1050, 1, 60));
    d.modes.push_back(mode(next++, 1280, 720, 1, 60));
    d.modes.push_back(mode(next++, 960, 540, 2, 60));
    d.current = 1;
    return d;
}

SimDisplayConfiguration::Display SimDisplayConfiguration::panel3000(DisplayID id)
{
    Display d;
    d.id = id;
    d.modes = {mode(1, 3000, 2000, 1, 60, simNative), mode(2, 1500, 1000, 2, 60, simDefault), mode(3, 1600, 1067, 2, 60)};
    d.current = 2;
    return d;
}

void SimDisplayConfiguration::setDisplays(std::vector<Display> displays)
{
    std::lock_guard guard(m_mutex);
    m_displays = std::move(displays);
    if (!find(m_main) && !m_displays.empty()) m_main = m_displays.front().id;
}

void SimDisplayConfiguration::setMainDisplay(DisplayID id)
{
    std::lock_guard guard(m_mutex);
    m_main = id;
}

std::optional<SimDisplayConfiguration::Display> SimDisplayConfiguration::display(DisplayID id) const
{
    std::lock_guard guard(m_mutex);
    const Display* d = find(id);
    if (!d) return std::nullopt;
    return *d;
}

void SimDisplayConfiguration::reconfigure(DisplayID id, std::uint32_t flags)
{
    notifyReconfiguration(id, beginConfigurationFlag);
    notifyReconfiguration(id, flags);
}

void SimDisplayConfiguration::failOnlineList(Error error)
{
    std::lock_guard guard(m_mutex);
    m_onlineListError = error;
}

void SimDisplayConfiguration::failBegin(Error error)
{
    std::lock_guard guard(m_mutex);
    m_beginError = error;
}

void SimDisplayConfiguration::failConfigure(Error error)
{
    std::lock_guard guard(m_mutex);
    m_configureError = error;
}

void SimDisplayConfiguration::failComplete(Error error)
{
    std::lock_guard guard(m_mutex);
    m_completeError = error;
}

std::vector<DisplayConfiguration::ConfigureOption> SimDisplayConfiguration::completions() const
{
    std::lock_guard guard(m_mutex);
    return m_completions;
}

int SimDisplayConfiguration::cancellations() const
{
    std::lock_guard guard(m_mutex);
    return m_cancellations;
}

const SimDisplayConfiguration::Display* SimDisplayConfiguration::find(DisplayID id) const
{
    for (const Display& d : m_displays)
        if (d.id == id) return &d;
    return nullptr;
}

DisplayConfiguration::Error SimDisplayConfiguration::onlineDisplayList(std::uint32_t maxDisplays,
                                                                       std::vector<DisplayID>* displays)
{
    std::lock_guard guard(m_mutex);
    displays->clear();
    if (m_onlineListError != success) return m_onlineListError;
    for (const Display& d : m_displays)
        if (displays->size() < maxDisplays) displays->push_back(d.id);
    return success;
}

bool SimDisplayConfiguration::isActive(DisplayID display)
{
    std::lock_guard guard(m_mutex);
    const Display* d = find(display);
    return d && d->active;
}

std::optional<DisplayConfiguration::DisplayID> SimDisplayConfiguration::mirrorsDisplay(DisplayID display)
{
    std::lock_guard guard(m_mutex);
    const Display* d = find(display);
    return d ? d->mirrors : std::nullopt;
}

bool SimDisplayConfiguration::isMain(DisplayID display)
{
    std::lock_guard guard(m_mutex);
    return find(display) && display == m_main;
}

std::optional<DisplayConfiguration::Mode> SimDisplayConfiguration::currentMode(DisplayID display)
{
    std::lock_guard guard(m_mutex);
    const Display* d = find(display);
    if (!d || !d->active || !d->current) return std::nullopt;
    for (const Mode& m : d->modes)
        if (m.ioDisplayModeID == *d->current) return m;
    return std::nullopt;
}

std::optional<std::vector<DisplayConfiguration::Mode>> SimDisplayConfiguration::allModes(DisplayID display,
                                                                                         bool lowResolutionDuplicates)
{
    std::lock_guard guard(m_mutex);
    const Display* d = find(display);
    if (!d || !d->hasModeList) return std::nullopt;
    SimModes list;
    for (const Mode& m : d->modes)
        if (lowResolutionDuplicates || !d->lowResolutionTwins.contains(m.ioDisplayModeID)) list.push_back(m);
    return list;
}

DisplayConfiguration::Error SimDisplayConfiguration::beginConfiguration(Configuration* configuration)
{
    std::lock_guard guard(m_mutex);
    if (m_beginError != success) return m_beginError;
    configuration->id = m_nextConfiguration++;
    m_open[configuration->id];
    return success;
}

DisplayConfiguration::Error SimDisplayConfiguration::configureDisplayWithMode(Configuration configuration, DisplayID display,
                                                                              const Mode& mode)
{
    std::lock_guard guard(m_mutex);
    auto open = m_open.find(configuration.id);
    if (open == m_open.end()) return illegalArgument;
    if (m_configureError != success) return m_configureError;
    const Display* d = find(display);
    if (!d || std::find(d->modes.begin(), d->modes.end(), mode) == d->modes.end()) return illegalArgument;
    open->second.emplace_back(display, mode);
    return success;
}

DisplayConfiguration::Error SimDisplayConfiguration::completeConfiguration(Configuration configuration, ConfigureOption option)
{
    std::vector<std::pair<DisplayID, Mode>> changes;
    {
        std::lock_guard guard(m_mutex);
        auto open = m_open.find(configuration.id);
        if (open == m_open.end()) return illegalArgument;
        changes = std::move(open->second);
        m_open.erase(open);
        if (m_completeError != success) return m_completeError;
        m_completions.push_back(option);
    }
    for (const auto& [id, mode] : changes) notifyReconfiguration(id, beginConfigurationFlag);
    for (const auto& [id, mode] : changes) {
        {
            std::lock_guard guard(m_mutex);
            for (Display& d : m_displays)
                if (d.id == id) d.current = mode.ioDisplayModeID;
        }
        followInDisplays(id, mode);
        notifyReconfiguration(id, setModeFlag | desktopShapeChangedFlag);
    }
    return success;
}

DisplayConfiguration::Error SimDisplayConfiguration::cancelConfiguration(Configuration configuration)
{
    std::lock_guard guard(m_mutex);
    if (!m_open.erase(configuration.id)) return illegalArgument;
    ++m_cancellations;
    return success;
}

void SimDisplayConfiguration::followInDisplays(DisplayID id, const Mode& mode)
{
    if (!m_simDisplays || mode.width <= 0 || mode.height <= 0) return;
    auto displays = m_simDisplays->displays();
    bool found = false;
    for (auto& d : displays) {
        if (d.number != id) continue;
        found = true;
        const Rect f = d.frame;
        const Rect v = d.visibleFrame;
        // The menu bar and the Dock keep their room.
        const double left = v.minX() - f.minX(), bottom = v.minY() - f.minY();
        const double right = f.maxX() - v.maxX(), top = f.maxY() - v.maxY();
        d.frame = Rect(f.minX(), f.minY(), double(mode.width), double(mode.height));
        d.visibleFrame = Rect(f.minX() + left, f.minY() + bottom, double(mode.width) - left - right,
                              double(mode.height) - bottom - top);
        d.backingScale = double(mode.pixelWidth) / double(mode.width);
    }
    if (found) m_simDisplays->setDisplays(std::move(displays));
}
