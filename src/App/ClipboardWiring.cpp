#include "App/ClipboardWiring.h"

#include "App/TerminationSignals.h"
#include "Clipboard/Store/ClipboardStore.h"
#include "Clipboard/Store/ClipboardWatcher.h"
#include "Platform/Host.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"

ClipboardWiring::ClipboardWiring(ConfigStore& config, FrontAppTracker& tracker, std::optional<QString> directory)
    : m_store(std::make_unique<ClipboardStore>(directory ? directory : ClipboardStore::defaultDirectory())),
      m_watcher(std::make_unique<ClipboardWatcher>(*m_store, Host::current().sharedPasteboard(),
                                                   [&config] { return config.config().clipboard; })),
      m_tracker(tracker)
{
    // A copy made just before the user switched away belongs to the application being left.
    m_tracker.onApplicationWillSwitch = [this](const std::optional<QString>& previous) { m_watcher->check(previous); };
    m_tracker.start();
    // Called at once with the current configuration.
    m_configSubscription = config.subscribe([this](const AppConfig& value) {
        if (value.clipboard.enabled) {
            if (!m_watcher->isRunning()) m_watcher->start();
        } else if (m_watcher->isRunning()) {
            m_watcher->stop();
        }
    });
}

ClipboardWiring::~ClipboardWiring()
{
    m_tracker.onApplicationWillSwitch = nullptr;
    m_configSubscription.cancel();
}

void ClipboardWiring::endOn(TerminationSignals& signals, std::function<void()> quit)
{
    QObject::connect(&signals, &TerminationSignals::received, &signals, [this, quit = std::move(quit)](int) {
        m_store->saveNow();
        quit();
    });
}
