#include "Platform/Sim/SimAppleEvents.h"

#include "Base/Scheduler.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"

namespace {

// What an application without a handler for an event answers.
constexpr int eventNotHandled = -1708;

}  // namespace

SimAppleEvents::SimAppleEvents(SimDesktop& desktop, Scheduler& scheduler, SimPermissions& permissions)
    : m_desktop(desktop), m_scheduler(scheduler), m_permissions(permissions)
{
    m_desktopObserver = m_desktop.addObserver([this](SimDesktop::Change change, const SimDesktop::Application& a) {
        if (change != SimDesktop::Change::terminated) return;
        std::lock_guard guard(m_mutex);
        m_handlers.erase(a.pid);
    });
}

SimAppleEvents::~SimAppleEvents() = default;

int SimAppleEvents::determinePermissionToAutomateTarget(const QString& bundleID, FourCharCode, FourCharCode, bool askUserIfNeeded)
{
    if (!m_desktop.applicationWithBundleID(bundleID)) return AEStatus::procNotFound;
    switch (m_permissions.automation(bundleID, askUserIfNeeded)) {
    case SimPermissions::Automation::allowed: return AEStatus::noErr;
    case SimPermissions::Automation::refused: return AEStatus::notPermitted;
    case SimPermissions::Automation::undetermined: return AEStatus::wouldRequireConsent;
    }
    return AEStatus::notPermitted;
}

AppleEventReply SimAppleEvents::send(const AppleEvent& event, int sendMode, Duration timeout)
{
    const auto target = m_desktop.applicationWithBundleID(event.targetBundleID);
    if (!target) return {AEStatus::procNotFound, {}};
    // Sending asks the user as the permission check does, unless the sender never interacts.
    const bool mayAsk = !(sendMode & neverInteract);
    switch (m_permissions.automation(event.targetBundleID, mayAsk)) {
    case SimPermissions::Automation::allowed: break;
    case SimPermissions::Automation::refused: return {AEStatus::notPermitted, {}};
    case SimPermissions::Automation::undetermined: return {AEStatus::wouldRequireConsent, {}};
    }
    Handler handler;
    {
        std::lock_guard guard(m_mutex);
        m_received[target->pid].push_back(event);
        if (auto it = m_handlers.find(target->pid); it != m_handlers.end()) handler = it->second;
    }
    if (!handler) return {eventNotHandled, {}};
    const Answer answer = handler(event);
    // Sent without waiting: nothing comes back.
    if ((sendMode & replyModes) != waitReply) return {};
    if (!answer.replies) {
        m_scheduler.spend(timeout);
        return {AEStatus::timeout, {}};
    }
    if (answer.error != 0) return {answer.error, {{AEKeyword::errorNumber, AEDescriptor::integer(answer.error)}}};
    return {AEStatus::noErr, answer.parameters};
}

void SimAppleEvents::setHandler(int pid, Handler handler)
{
    std::lock_guard guard(m_mutex);
    if (handler)
        m_handlers[pid] = std::move(handler);
    else
        m_handlers.erase(pid);
}

std::vector<AppleEvent> SimAppleEvents::received(int pid) const
{
    std::lock_guard guard(m_mutex);
    auto it = m_received.find(pid);
    return it == m_received.end() ? std::vector<AppleEvent>{} : it->second;
}
