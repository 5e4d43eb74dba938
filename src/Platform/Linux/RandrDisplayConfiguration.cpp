#include "Platform/Linux/RandrDisplayConfiguration.h"

#include "Platform/Linux/QtDisplays.h"

#include <algorithm>

const RandrScreen::ModeInfo* RandrScreen::mode(std::uint32_t id) const
{
    for (const ModeInfo& m : modes)
        if (m.id == id) return &m;
    return nullptr;
}

const RandrScreen::Crtc* RandrScreen::crtc(std::uint32_t id) const
{
    if (id == 0) return nullptr;
    for (const Crtc& c : crtcs)
        if (c.id == id) return &c;
    return nullptr;
}

namespace {

using RandrOutput = RandrScreen::Output;

// The connected output listed under `id`.
const RandrOutput* randrOutput(const RandrScreen& screen, DisplayConfiguration::DisplayID id)
{
    for (const RandrOutput& o : screen.outputs)
        if (o.connection == RandrScreen::connected && RandrDisplayConfiguration::displayID(o.name) == id) return &o;
    return nullptr;
}

// The CRTC that drives the output with a mode; none when it is off.
const RandrScreen::Crtc* randrDrivingCrtc(const RandrScreen& screen, const RandrOutput& output)
{
    const RandrScreen::Crtc* crtc = screen.crtc(output.crtc);
    return crtc && crtc->mode != 0 ? crtc : nullptr;
}

bool randrSameArea(const RandrScreen::Crtc& a, const RandrScreen::Crtc& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The output that `output` mirrors: of the active outputs that show the same area, the primary
// one, else the first; none when that is `output` itself or it is not active.
const RandrOutput* randrMirrored(const RandrScreen& screen, const RandrOutput& output)
{
    const RandrScreen::Crtc* own = randrDrivingCrtc(screen, output);
    if (!own) return nullptr;
    std::vector<const RandrOutput*> group;
    for (const RandrOutput& o : screen.outputs) {
        if (o.connection != RandrScreen::connected) continue;
        const RandrScreen::Crtc* c = randrDrivingCrtc(screen, o);
        if (c && randrSameArea(*c, *own)) group.push_back(&o);
    }
    const RandrOutput* master = group.front();
    for (const RandrOutput* o : group)
        if (o->id == screen.primary) master = o;
    return master == &output ? nullptr : master;
}

}  // namespace

RandrDisplayConfiguration::RandrDisplayConfiguration(std::shared_ptr<RandrServer> server) : m_server(std::move(server))
{
    m_server->setChangeObserver([this] {
        std::vector<DisplayID> displays;
        {
            std::lock_guard guard(m_mutex);
            m_screen.reset();  // read again on the next question
        }
        // The server reports changes once they are made: there is no begin call to pass on.
        onlineDisplayList(16, &displays);
        for (const DisplayID id : displays) notifyReconfiguration(id, setModeFlag | desktopShapeChangedFlag);
    });
}

RandrDisplayConfiguration::~RandrDisplayConfiguration() { m_server->setChangeObserver({}); }

DisplayConfiguration::DisplayID RandrDisplayConfiguration::displayID(const QString& outputName)
{
    return QtDisplays::numberForName(outputName);
}

DisplayConfiguration::Mode RandrDisplayConfiguration::modeOf(const RandrScreen::ModeInfo& info, bool preferred, bool current)
{
    Mode mode;
    mode.width = mode.pixelWidth = info.width;
    mode.height = mode.pixelHeight = info.height;
    double vTotal = info.vTotal;
    if (info.flags & RandrScreen::doubleScan) vTotal *= 2;
    if (info.flags & RandrScreen::interlace) vTotal /= 2;
    if (info.hTotal > 0 && vTotal > 0) mode.refreshRate = double(info.dotClock) / (double(info.hTotal) * vTotal);
    if (info.flags & RandrScreen::interlace) mode.ioFlags |= interlacedModeFlag;
    if (preferred) mode.ioFlags |= nativeModeFlag;
    if (current) mode.ioFlags |= defaultModeFlag;
    mode.ioDisplayModeID = std::int32_t(info.id);
    mode.usableForDesktopGUI = info.width > 0 && info.height > 0;
    return mode;
}

std::optional<RandrScreen> RandrDisplayConfiguration::screen()
{
    std::lock_guard guard(m_mutex);
    if (!m_screen) m_screen = m_server->read();
    return m_screen;
}

DisplayConfiguration::Error RandrDisplayConfiguration::onlineDisplayList(std::uint32_t maxDisplays,
                                                                         std::vector<DisplayID>* displays)
{
    displays->clear();
    std::optional<RandrScreen> now = m_server->read();
    {
        std::lock_guard guard(m_mutex);
        m_screen = now;
    }
    if (!now) return invalidConnection;
    for (const RandrOutput& o : now->outputs) {
        if (o.connection != RandrScreen::connected || displays->size() >= maxDisplays) continue;
        const DisplayID id = displayID(o.name);
        if (std::find(displays->begin(), displays->end(), id) == displays->end()) displays->push_back(id);
    }
    return success;
}

bool RandrDisplayConfiguration::isActive(DisplayID display)
{
    const auto s = screen();
    if (!s) return false;
    const RandrOutput* output = randrOutput(*s, display);
    return output && randrDrivingCrtc(*s, *output);
}

std::optional<DisplayConfiguration::DisplayID> RandrDisplayConfiguration::mirrorsDisplay(DisplayID display)
{
    const auto s = screen();
    if (!s) return std::nullopt;
    const RandrOutput* output = randrOutput(*s, display);
    const RandrOutput* mirrored = output ? randrMirrored(*s, *output) : nullptr;
    if (!mirrored) return std::nullopt;
    return displayID(mirrored->name);
}

bool RandrDisplayConfiguration::isMain(DisplayID display)
{
    const auto s = screen();
    if (!s) return false;
    const RandrOutput* main = nullptr;
    for (const RandrOutput& o : s->outputs)
        if (o.id == s->primary && o.connection == RandrScreen::connected && randrDrivingCrtc(*s, o)) main = &o;
    for (const RandrOutput& o : s->outputs) {
        if (main) break;
        if (o.connection == RandrScreen::connected && randrDrivingCrtc(*s, o) && !randrMirrored(*s, o)) main = &o;
    }
    return main && displayID(main->name) == display;
}

std::optional<DisplayConfiguration::Mode> RandrDisplayConfiguration::currentMode(DisplayID display)
{
    const auto s = screen();
    if (!s) return std::nullopt;
    const RandrOutput* output = randrOutput(*s, display);
    const RandrScreen::Crtc* crtc = output ? randrDrivingCrtc(*s, *output) : nullptr;
    const RandrScreen::ModeInfo* info = crtc ? s->mode(crtc->mode) : nullptr;
    if (!info) return std::nullopt;
    const auto at = std::find(output->modes.begin(), output->modes.end(), info->id);
    const bool preferred = at != output->modes.end() && at - output->modes.begin() < output->preferred;
    return modeOf(*info, preferred, true);
}

std::optional<std::vector<DisplayConfiguration::Mode>> RandrDisplayConfiguration::allModes(DisplayID display, bool)
{
    const auto s = screen();
    if (!s) return std::nullopt;
    const RandrOutput* output = randrOutput(*s, display);
    if (!output) return std::nullopt;
    const RandrScreen::Crtc* crtc = randrDrivingCrtc(*s, *output);
    std::vector<Mode> modes;
    for (std::size_t i = 0; i < output->modes.size(); ++i) {
        const RandrScreen::ModeInfo* info = s->mode(output->modes[i]);
        if (!info) continue;
        modes.push_back(modeOf(*info, i < output->preferred, crtc && crtc->mode == info->id));
    }
    return modes;
}

DisplayConfiguration::Error RandrDisplayConfiguration::beginConfiguration(Configuration* configuration)
{
    std::lock_guard guard(m_mutex);
    configuration->id = m_nextConfiguration++;
    m_open[configuration->id];
    return success;
}

DisplayConfiguration::Error RandrDisplayConfiguration::configureDisplayWithMode(Configuration configuration, DisplayID display,
                                                                                const Mode& mode)
{
    const auto s = screen();
    std::lock_guard guard(m_mutex);
    const auto open = m_open.find(configuration.id);
    if (open == m_open.end()) return illegalArgument;
    if (!s) return invalidConnection;
    const RandrOutput* output = randrOutput(*s, display);
    if (!output || !randrDrivingCrtc(*s, *output)) return illegalArgument;
    const auto id = std::uint32_t(mode.ioDisplayModeID);
    if (std::find(output->modes.begin(), output->modes.end(), id) == output->modes.end() || !s->mode(id)) return illegalArgument;
    open->second.emplace_back(display, id);
    return success;
}

DisplayConfiguration::Error RandrDisplayConfiguration::completeConfiguration(Configuration configuration, ConfigureOption)
{
    std::vector<std::pair<DisplayID, std::uint32_t>> changes;
    {
        std::lock_guard guard(m_mutex);
        const auto open = m_open.find(configuration.id);
        if (open == m_open.end()) return illegalArgument;
        changes = std::move(open->second);
        m_open.erase(open);
    }
    // X keeps a mode for the session whatever the option asks.
    for (const auto& [display, mode] : changes) {
        const std::optional<RandrScreen> now = m_server->read();
        if (!now) return invalidConnection;
        if (const Error error = apply(*now, display, mode); error != success) return error;
    }
    std::lock_guard guard(m_mutex);
    m_screen.reset();
    return success;
}

DisplayConfiguration::Error RandrDisplayConfiguration::cancelConfiguration(Configuration configuration)
{
    std::lock_guard guard(m_mutex);
    return m_open.erase(configuration.id) ? success : illegalArgument;
}

DisplayConfiguration::Error RandrDisplayConfiguration::apply(const RandrScreen& s, DisplayID display, std::uint32_t mode)
{
    const RandrOutput* output = randrOutput(s, display);
    const RandrScreen::Crtc* crtc = output ? randrDrivingCrtc(s, *output) : nullptr;
    const RandrScreen::ModeInfo* info = s.mode(mode);
    if (!crtc || !info) return illegalArgument;
    // A CRTC turned by a quarter shows the mode on its side.
    const bool sideways = crtc->rotation & (2 | 8);
    const int width = sideways ? info->height : info->width;
    const int height = sideways ? info->width : info->height;

    // The screen holds every CRTC: the changed one's new area and the others as they are.
    int needWidth = crtc->x + width, needHeight = crtc->y + height;
    for (const RandrScreen::Crtc& other : s.crtcs) {
        if (other.id == crtc->id || other.mode == 0) continue;
        needWidth = std::max(needWidth, other.x + other.width);
        needHeight = std::max(needHeight, other.y + other.height);
    }
    auto millimetres = [](std::uint32_t mm, int pixels, int now) {
        return now > 0 ? std::uint32_t(double(mm) * pixels / now + 0.5) : mm;
    };
    int screenWidth = s.width, screenHeight = s.height;
    auto resize = [&](int w, int h) {
        const bool done = m_server->setScreenSize(std::uint16_t(w), std::uint16_t(h), millimetres(s.mmWidth, w, s.width),
                                                  millimetres(s.mmHeight, h, s.height));
        if (done) {
            screenWidth = w;
            screenHeight = h;
        }
        return done;
    };
    if ((needWidth > screenWidth || needHeight > screenHeight)
        && !resize(std::max(needWidth, screenWidth), std::max(needHeight, screenHeight)))
        return cannotComplete;
    RandrServer::CrtcConfig config;
    config.crtc = crtc->id;
    config.timestamp = s.timestamp;
    config.configTimestamp = s.configTimestamp;
    config.x = crtc->x;
    config.y = crtc->y;
    config.mode = mode;
    config.rotation = crtc->rotation;
    config.outputs = crtc->outputs;
    const int status = m_server->setCrtcConfig(config);
    if (status < 0) return invalidConnection;
    if (status == 1 || status == 2) return cannotComplete;  // the configuration or time was stale
    if (status != 0) return failure;
    // Nothing shows beyond the CRTCs any more; a refusal leaves a larger screen, which does no harm.
    if (needWidth < screenWidth || needHeight < screenHeight) resize(needWidth, needHeight);
    return success;
}
