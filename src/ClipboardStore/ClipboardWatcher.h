#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "ClipboardStore/ClipboardCapture.h"
#include "Shared/Config/ClipboardConfig.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ClipboardStore;
class Pasteboard;
class SystemEvents;
enum class SystemEvent;

// Notices each new content of a pasteboard and adds it to the store as one capture. Where the
// pasteboard reports changes (the X11 and Wayland clipboards) the watcher checks at once on each report and never
// polls; elsewhere it polls the change count on the host scheduler (1.5 s, 3.0 s in Low Power Mode).
// Either way it also checks early when asked. It never reads content it has seen, content the
// program wrote itself, content marked concealed or transient, or anything while the history is
// off, access to the pasteboard is not granted or the source application is excluded. Watching
// pauses while the machine or its displays sleep, the screen is locked or the session is switched
// away. Main thread only; where the pasteboard offers reading in the background (another program's
// X11 clipboard, which may answer late or never) the content is read and hashed there and the
// capture added back on the main thread; where those reads hold each change as it was when it was
// heard (the X11 and Wayland clipboards), a change the next one replaced before its read ran is
// still recorded, in its order. Start logs one line once every later copy counts.
class ClipboardWatcher {
public:
    using ConfigProvider = std::function<ClipboardConfig()>;

    static constexpr Duration pollInterval = std::chrono::milliseconds(1500);
    static constexpr Duration lowPowerPollInterval = std::chrono::milliseconds(3000);
    static constexpr Duration quickCheckDelay = std::chrono::milliseconds(180);

    // Flavours that mark content a clipboard history must leave alone (exact, case-sensitive).
    static const QStringList ignoredTypes;
    // Applications whose rich-text and HTML flavours are not kept with a text.
    static const QStringList heavyRichTextApps;
    static const QString gifPasteboardType;

    // Size limits of what is read.
    static constexpr qsizetype maxTextBytes = 2'097'152;
    static constexpr qsizetype maxRichTextUnits = 65'536;
    static constexpr qsizetype maxImageBytes = 31'457'280;

    // Starts nothing; the count already on the pasteboard counts as seen.
    ClipboardWatcher(ClipboardStore& store, std::shared_ptr<Pasteboard> pasteboard, ConfigProvider config);
    ~ClipboardWatcher();
    ClipboardWatcher(const ClipboardWatcher&) = delete;
    ClipboardWatcher& operator=(const ClipboardWatcher&) = delete;

    void start();
    void stop();
    // One check 0.18 s from now; requests within that delay give one check after the last.
    void scheduleQuickCheck();
    // One check of the pasteboard now. `sourceAppOverride` is recorded as the source in place of
    // the front application (the one that was in front until a switch).
    void check(const std::optional<QString>& sourceAppOverride = std::nullopt);

    // The pasteboard's content as one capture, or absent when there is nothing to record. Reads
    // only; `sourceApp` absent means the front application.
    static std::optional<ClipboardCapture> capture(const Pasteboard& pasteboard, bool recordImages,
                                                   const std::optional<QString>& sourceApp);

    // Called after each capture has been added to the store.
    std::function<void(const ClipboardCapture&)> onLocalCapture;
    // The change count seen last, and that of the program's own last write (set by the owner).
    std::int64_t lastChangeCount = 0;
    std::optional<std::int64_t> ownChangeCount;

    bool isRunning() const { return m_running; }
    bool isPaused() const { return m_asleep || m_screenAsleep || m_screenLocked || m_sessionInactive; }
    bool hasTimer() const { return m_timerArmed; }
    // Whether the pasteboard's change reports drive the checks (no poll then).
    bool followsChangeReports() const { return bool(m_changeReports); }
    bool hasQuickCheck() const { return m_quickCheckPending; }
    bool lowPowerMode() const { return m_lowPowerMode; }

private:
    // The capture of `pasteboard` with the source already resolved (none stays none).
    static std::optional<ClipboardCapture> captureFrom(const Pasteboard& pasteboard, bool recordImages,
                                                       const std::optional<QString>& source);
    // Adds a capture read for change `count` unless the pasteboard has changed since (`held`: read
    // from that change's own contents, which a later change leaves whole).
    void addCapture(std::int64_t count, const ClipboardConfig& config, const ClipboardCapture& capture, bool held = false);
    void changeReported();
    void scheduleTimer();
    void armTimer(std::uint64_t generation);
    void invalidateTimer();
    void cancelQuickCheck();
    void installObservers();
    void systemEventArrived(SystemEvent event);
    void setLifecycleFlag(bool ClipboardWatcher::*flag, bool value);
    void handlePowerStateChange();

    std::shared_ptr<Pasteboard> m_pasteboard;
    ClipboardStore& m_store;
    ConfigProvider m_config;
    Scheduler& m_scheduler;
    SystemEvents& m_events;
    // Delayed work holds this weakly: it does nothing once the watcher is gone.
    std::shared_ptr<ClipboardWatcher*> m_self;
    bool m_timerArmed = false;
    std::uint64_t m_timerGeneration = 0;
    bool m_quickCheckPending = false;
    std::uint64_t m_quickCheckGeneration = 0;
    bool m_running = false;
    bool m_asleep = false;
    bool m_screenAsleep = false;
    bool m_screenLocked = false;
    bool m_sessionInactive = false;
    bool m_lowPowerMode = false;
    // Moves at every start and stop: a background read begun before belongs to no current run.
    std::uint64_t m_runGeneration = 0;
    Subscription m_observer;
    Subscription m_changeReports;
};
