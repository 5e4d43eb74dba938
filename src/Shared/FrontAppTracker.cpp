#include "Shared/FrontAppTracker.h"

#include "Platform/HostServices.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/AppCatalog.h"
#include "Shared/CaptureClipboard.h"

FrontAppTracker& FrontAppTracker::shared() { return *HostServices::current().service<FrontAppTracker>(); }

FrontAppTracker::FrontAppTracker() : m_workspace(Workspace::current()) { }

FrontAppTracker::~FrontAppTracker() = default;

void FrontAppTracker::start()
{
    if (m_activationObserver) return;
    update(m_workspace.frontmostApplication(), false);
    updateInputSource();
    // The observers stay for the tracker's life (the process's, or the host's in tests).
    m_activationObserver = m_workspace.addActivationObserver(
        [this](Workspace::ActivationChange change, const std::optional<Workspace::RunningApplication>& app) {
            if (change == Workspace::ActivationChange::didActivate) update(app, true);
        });
    m_inputSourceObserver = m_workspace.addInputSourceObserver([this] { updateInputSource(); });
}

void FrontAppTracker::update(const std::optional<Workspace::RunningApplication>& app, bool notifySwitch)
{
    const std::optional<QString> previousID = current.read().bundleID;
    AppIdentity identity;
    if (app) {
        identity.bundleID = app->bundleIdentifier;
        identity.name = app->localizedName;
    }
    identity.isRemoteOrVM = AppCatalog::computeIsRemoteOrVM(identity.bundleID, identity.name);
    // Called before the new identity is stored, so the callback still sees the application left.
    if (notifySwitch && previousID != identity.bundleID && onApplicationWillSwitch) onApplicationWillSwitch(previousID);
    current.write(identity);
    CaptureClipboard::general().tracker->refreshIfNeeded();
}

void FrontAppTracker::updateInputSource() { inputSourceID.write(m_workspace.currentInputSourceID()); }
