#pragma once

#include "Base/ObserverList.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ClipboardStore;
class ClipboardWatcher;
class ConfigStore;
class FrontAppTracker;
class TerminationSignals;

// Until the clipboard controller takes it over: records what is copied on the host's general
// pasteboard into the clipboard history while the configuration's clipboard section is enabled,
// and writes the history to disk when the program is told to end. Main thread only.
class ClipboardWiring {
public:
    // Builds the store on `directory` (the default folder when absent) and the watcher on the
    // host's general pasteboard, and follows the configuration and the front application.
    ClipboardWiring(ConfigStore& config, FrontAppTracker& tracker, std::optional<QString> directory = std::nullopt);
    ~ClipboardWiring();
    ClipboardWiring(const ClipboardWiring&) = delete;
    ClipboardWiring& operator=(const ClipboardWiring&) = delete;

    // On each termination signal: writes the history, then calls `quit` to end the event loop.
    void endOn(TerminationSignals& signals, std::function<void()> quit);

    ClipboardStore& store() { return *m_store; }
    ClipboardWatcher& watcher() { return *m_watcher; }

private:
    std::unique_ptr<ClipboardStore> m_store;
    std::unique_ptr<ClipboardWatcher> m_watcher;
    FrontAppTracker& m_tracker;
    Subscription m_configSubscription;
};
