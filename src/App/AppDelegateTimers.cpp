// The permission poll, the pointer maintenance timer and the lifecycle observers.
#include "App/AppDelegate.h"

#include "App/AppState.h"
#include "App/PermissionGuide.h"
#include "App/PermissionKind.h"
#include "App/TestRuns.h"
#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "EventTap/EventTapService.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Permissions.h"
#include "Platform/SystemEvents.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/DesktopWords.h"

#include <QWidget>

namespace {

constexpr double fastPoll = 1;
constexpr double earlyWindow = 120;
constexpr double slowPoll = 15;
constexpr double idlePoll = 60;
constexpr int tapRetryEvery = 5;
constexpr double maintenanceInterval = 120;
constexpr double maintenanceTolerance = 30;
constexpr double wakeDelay = 2.0;

double pollTolerance(double interval)
{
    if (interval >= 60) return 15;
    if (interval >= 10) return 3;
    return 0.2;
}

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString statusText(PasteboardAccess::Status status)
{
    switch (status) {
    case PasteboardAccess::Status::allowed: return QStringLiteral("allowed");
    case PasteboardAccess::Status::needsSetup: return QStringLiteral("needsSetup");
    case PasteboardAccess::Status::denied: return QStringLiteral("denied");
    }
    return {};
}

}  // namespace

void AppDelegate::schedulePermissionTimer()
{
    if (!m_pollingEnabled || m_asleep || m_screenAsleep || m_screenLocked || m_sessionInactive) return;

    const bool everythingGranted = m_state->allGood();
    const bool pasteboardInOrder = !m_configStore.config().clipboard.enabled
                                   || m_state->pasteboardAccess.value() == PasteboardAccess::Status::allowed;
    const bool settingsVisible = m_settingsWindow && m_settingsWindow->isVisible();
    const PermissionGuide& guide = PermissionGuide::shared();
    const bool guideActive = (guide.panel && guide.panel->isVisible()) || !guide.queue.empty();
    const double sinceLaunch = toSeconds(currentScheduler().uptime()) - m_launchedAt;

    // Where no grant can change, nothing is polled for once everything runs: no wakeups at rest.
    if (everythingGranted && pasteboardInOrder && !guideActive && !SelfTest::isRequested()
        && !SystemPermissions::current().userCanChange()) {
        m_permissionTimer.reset();
        m_permissionTimerInterval = 0;
        return;
    }

    double interval = 0;
    if (guideActive || SelfTest::isRequested())
        interval = fastPoll;
    else if (everythingGranted)
        interval = settingsVisible && !pasteboardInOrder ? fastPoll : idlePoll;
    else
        interval = settingsVisible || sinceLaunch < earlyWindow ? fastPoll : slowPoll;

    if (m_permissionTimer && m_permissionTimerInterval == interval) return;
    m_permissionTimer.reset();
    m_permissionTimerInterval = interval;
    m_permissionTimer = std::make_unique<HostTimer>(seconds(interval), seconds(pollTolerance(interval)),
                                                    weakly([](AppDelegate& self) { self.pollPermissions(); }));
}

void AppDelegate::pollPermissions()
{
    const bool accessibilityBefore = m_state->accessibilityGranted.value();
    const bool inputMonitoringBefore = m_state->inputMonitoringGranted.value();
    m_state->refreshPermissions();
    const bool accessibility = m_state->accessibilityGranted.value();
    const bool inputMonitoring = m_state->inputMonitoringGranted.value();

    if (accessibility != accessibilityBefore || inputMonitoring != inputMonitoringBefore) {
        m_tapRetryTicks = 0;
        startEventTapsIfPossible();
    } else if (accessibility && !m_state->eventTapRunning.value()) {
        if (++m_tapRetryTicks >= tapRetryEvery) {
            m_tapRetryTicks = 0;
            startEventTapsIfPossible();
        }
    } else {
        m_tapRetryTicks = 0;
    }

    if (accessibility && !accessibilityBefore && !inputMonitoring && PermissionKinds::accessibilityCoversInputMonitoring()
        && !GuideTest::isRequested())
        PermissionGuide::shared().start({PermissionKind::inputMonitoring}, *m_state);

    logPermissionsIfChanged();
    schedulePermissionTimer();
}

void AppDelegate::startEventTapsIfPossible()
{
    m_state->refreshPermissions();
    logPermissionsIfChanged();
    if (m_state->accessibilityGranted.value() && m_eventTaps) {
        const bool running = m_eventTaps->start();
        if (running != m_state->eventTapRunning.value()) m_state->eventTapRunning.set(running);
        logPermissionsIfChanged();
    }
    applyPointer(false);
    schedulePermissionTimer();
}

void AppDelegate::logPermissionsIfChanged()
{
    // Full Disk Access only where the system guards the files behind such a switch.
    const QString fullDisk = DesktopWords::hasPrivacySettings()
                                 ? QStringLiteral(" 完全磁盘访问=") + flagText(m_state->fullDiskAccessGranted)
                                 : QString();
    const QString summary = QStringLiteral("辅助功能=") + flagText(m_state->accessibilityGranted.value())
                            + QStringLiteral(" 输入监控=") + flagText(m_state->inputMonitoringGranted.value())
                            + QStringLiteral(" ") + QStringLiteral("读取剪贴板=") + statusText(m_state->pasteboardAccess.value())
                            + fullDisk + QStringLiteral(" 事件拦截=") + flagText(m_state->eventTapRunning.value());
    if (summary == m_lastLoggedPermissions) return;
    m_lastLoggedPermissions = summary;
    Log::app().notice(QStringLiteral("权限状态：%1").arg(summary));
}

void AppDelegate::scheduleMaintenanceTimer()
{
    if (!m_maintenanceEnabled || m_asleep || m_screenAsleep || m_screenLocked || m_sessionInactive
        || !needsPointerMaintenance()) {
        m_maintenanceTimer.reset();
        return;
    }
    if (m_maintenanceTimer) return;
    m_maintenanceTimer = std::make_unique<HostTimer>(seconds(maintenanceInterval), seconds(maintenanceTolerance),
                                                     weakly([](AppDelegate& self) { self.applyPointer(true); }));
}

void AppDelegate::updateBackgroundTimers()
{
    if (m_asleep || m_screenAsleep || m_screenLocked || m_sessionInactive) {
        m_permissionTimer.reset();
        m_permissionTimerInterval = 0;
        m_maintenanceTimer.reset();
        return;
    }
    if (m_pollingEnabled) {
        pollPermissions();
        schedulePermissionTimer();
    }
    if (m_maintenanceEnabled) scheduleMaintenanceTimer();
}

void AppDelegate::installLifecycleObservers()
{
    m_workspaceObservers.push_back(SystemEvents::current().addObserver([self = QPointer<AppDelegate>(this)](SystemEvent event) {
        if (self) self->systemEvent(int(event));
    }));
}

void AppDelegate::systemEvent(int value)
{
    auto verifyTap = [this] {
        if (m_eventTaps) m_eventTaps->verifyActive();
    };
    switch (SystemEvent(value)) {
    case SystemEvent::willSleep:
        m_asleep = true;
        updateBackgroundTimers();
        clipboard().sync().handleWillSleep();
        break;
    case SystemEvent::didWake: {
        m_asleep = false;
        updateBackgroundTimers();
        verifyTap();
        DelegateServices::Sharing& sharing = clipboard().sync();
        sharing.setAsleep(false);
        // A self-test run keeps sharing off altogether.
        if (sharing.isRunning() && !SelfTest::isRequested()) {
            sharing.startDiscovery();
            sharing.startMaintenanceLoop();
            sharing.connectConfiguredPeers();
        }
        MainQueue::after(seconds(wakeDelay), weakly([](AppDelegate& self) { self.applyPointer(false); }), currentScheduler());
        break;
    }
    case SystemEvent::screensDidSleep:
        m_screenAsleep = true;
        updateBackgroundTimers();
        break;
    case SystemEvent::screensDidWake:
        m_screenAsleep = false;
        updateBackgroundTimers();
        verifyTap();
        break;
    case SystemEvent::sessionDidResignActive:
        m_sessionInactive = true;
        updateBackgroundTimers();
        break;
    case SystemEvent::sessionDidBecomeActive:
        m_sessionInactive = false;
        updateBackgroundTimers();
        verifyTap();
        break;
    case SystemEvent::screenIsLocked:
        m_screenLocked = true;
        updateBackgroundTimers();
        break;
    case SystemEvent::screenIsUnlocked:
        m_screenLocked = false;
        updateBackgroundTimers();
        verifyTap();
        break;
    case SystemEvent::powerStateDidChange: break;
    }
}
