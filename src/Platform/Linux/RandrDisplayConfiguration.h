#pragma once

#include "Platform/DisplayConfiguration.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct xcb_connection_t;

// An X server's screen as the RandR extension describes it: the contents of its replies for the
// screen's resources, each output and each CRTC, and the primary output.
struct RandrScreen {
    // RandR's mode flags.
    static constexpr std::uint32_t interlace = 0x10;
    static constexpr std::uint32_t doubleScan = 0x20;
    // An output's connection state: connected.
    static constexpr std::uint8_t connected = 0;

    struct ModeInfo {
        std::uint32_t id = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::uint32_t dotClock = 0;  // hertz
        std::uint16_t hTotal = 0;
        std::uint16_t vTotal = 0;
        std::uint32_t flags = 0;
        QString name;
    };
    struct Crtc {
        std::uint32_t id = 0;
        std::int16_t x = 0;
        std::int16_t y = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::uint32_t mode = 0;  // 0: the CRTC is off
        std::uint16_t rotation = 1;
        std::vector<std::uint32_t> outputs;
    };
    struct Output {
        std::uint32_t id = 0;
        QString name;
        std::uint8_t connection = connected;
        std::uint32_t crtc = 0;  // 0: driven by none
        std::vector<std::uint32_t> modes;
        // The first `preferred` modes are the preferred ones.
        std::uint16_t preferred = 0;
    };

    std::uint32_t timestamp = 0;
    std::uint32_t configTimestamp = 0;
    // The screen's size in pixels and millimetres.
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t mmWidth = 0;
    std::uint32_t mmHeight = 0;
    std::uint32_t primary = 0;  // 0: none
    std::vector<ModeInfo> modes;
    std::vector<Crtc> crtcs;
    std::vector<Output> outputs;

    const ModeInfo* mode(std::uint32_t id) const;
    const Crtc* crtc(std::uint32_t id) const;
};

// The requests that read and change the screen, on an X connection of their own.
class RandrServer {
public:
    virtual ~RandrServer() = default;
    // The screen now; absent when the server cannot be read.
    virtual std::optional<RandrScreen> read() = 0;
    // RRSetCrtcConfig; RandR's status (0 success), or -1 when the request failed.
    struct CrtcConfig {
        std::uint32_t crtc = 0;
        std::uint32_t timestamp = 0;
        std::uint32_t configTimestamp = 0;
        std::int16_t x = 0;
        std::int16_t y = 0;
        std::uint32_t mode = 0;
        std::uint16_t rotation = 1;
        std::vector<std::uint32_t> outputs;
    };
    virtual int setCrtcConfig(const CrtcConfig& config) = 0;
    // RRSetScreenSize; false when the server refused it.
    virtual bool setScreenSize(std::uint16_t width, std::uint16_t height, std::uint32_t mmWidth, std::uint32_t mmHeight) = 0;
    // Called on any thread after each RandR change notification.
    virtual void setChangeObserver(std::function<void()> observer) = 0;
};

// Display modes through RandR. The connected outputs are the online displays, those driven by a
// CRTC the active ones; an output whose CRTC shows the same area as another's mirrors the first of
// them (the primary output before the others); the primary output is the main display (the first
// active one that mirrors none when there is no primary). A display's id is the number under which
// the displays facility lists the screen of that output's name. Its modes are the output's modes,
// each one-to-one (X has no HiDPI modes), the refresh rate being the dot clock over h-total ×
// v-total (v-total doubled for double-scan and halved for interlace, whose flag becomes the
// interlaced bit); the preferred modes carry the native bit and the CRTC's mode the default bit.
// Switching a display sets its CRTC to the mode at the same position and rotation, as `xrandr
// --output … --mode … --rate …` does, growing the screen first and shrinking it after as needed.
// X has no permanent option: a switch lasts for the X session.
class RandrDisplayConfiguration final : public DisplayConfiguration {
public:
    explicit RandrDisplayConfiguration(std::shared_ptr<RandrServer> server);
    ~RandrDisplayConfiguration() override;

    // RandR on the X server of `displayName` (the DISPLAY form), on a connection of its own;
    // absent when the server cannot be reached or lacks RandR 1.3.
    static std::unique_ptr<RandrDisplayConfiguration> open(const QString& displayName);
    // The same, its connection opened on the first question; whether the server has RandR 1.3 is
    // asked now on `sameServer`, a connection already open to that server.
    static std::unique_ptr<RandrDisplayConfiguration> openOnFirstUse(const QString& displayName, xcb_connection_t* sameServer);

    // A RandR mode as the system's mode object.
    static Mode modeOf(const RandrScreen::ModeInfo& info, bool preferred, bool current);
    // The display id of an output.
    static DisplayID displayID(const QString& outputName);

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
    // The screen last read (read now when there is none); empty when the server cannot be read.
    std::optional<RandrScreen> screen();
    Error apply(const RandrScreen& screen, DisplayID display, std::uint32_t mode);

    std::shared_ptr<RandrServer> m_server;
    std::mutex m_mutex;
    std::optional<RandrScreen> m_screen;
    std::uint64_t m_nextConfiguration = 1;
    std::map<std::uint64_t, std::vector<std::pair<DisplayID, std::uint32_t>>> m_open;
};
