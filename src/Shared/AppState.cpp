#include "Shared/AppState.h"

#include "Base/Log.h"
#include "Platform/ApplicationControl.h"
#include "Platform/LoginItem.h"
#include "Platform/Permissions.h"
#include "Platform/Processes.h"
#include "Shared/AppBundle.h"
#include "Shared/Permissions.h"

#include <QCoreApplication>

namespace {

bool loginItemEnabled() { return LoginItem::current().status() == LoginItem::Status::enabled; }

}  // namespace

AppState::AppState()
    : accessibilityGranted(SystemPermissions::current().isProcessTrusted(false)),
      inputMonitoringGranted(SystemPermissions::current().preflightListenEventAccess()), launchAtLogin(loginItemEnabled()),
      pasteboardAccess(PasteboardAccess::status()), fullDiskAccessGranted(Permissions::fullDiskAccess())
{
    // Every field announces the whole object's change first. A new subscription is called at once
    // with the current value, which is no change: announcing starts once all are subscribed.
    auto add = [this](auto& field) {
        m_fieldSubscriptions.push_back(field.subscribe([this](const auto&) {
            if (m_announcing) m_willChange.notify();
        }));
    };
    add(accessibilityGranted);
    add(inputMonitoringGranted);
    add(eventTapRunning);
    add(mice);
    add(fixedSpeedMice);
    add(fixedDirectionMice);
    add(systemPointerSpeed);
    add(systemCursorScale);
    add(keyboards);
    add(launchAtLogin);
    add(pasteboardAccess);
    m_announcing = true;
}

void AppState::refreshPermissions()
{
    auto& permissions = SystemPermissions::current();
    const bool accessibility = permissions.isProcessTrusted(false);
    const bool inputMonitoring = permissions.preflightListenEventAccess();
    if (accessibility != accessibilityGranted.value()) accessibilityGranted = accessibility;
    if (inputMonitoring != inputMonitoringGranted.value()) inputMonitoringGranted = inputMonitoring;
    const auto pasteboard = PasteboardAccess::status();
    if (pasteboard != pasteboardAccess.value()) pasteboardAccess = pasteboard;
}

void AppState::refreshLoginItem()
{
    const bool enabled = loginItemEnabled();
    if (enabled != launchAtLogin.value()) launchAtLogin = enabled;
}

void AppState::setLaunchAtLogin(bool enabled)
{
    auto& item = LoginItem::current();
    const auto error = enabled ? item.registerItem() : item.unregisterItem();
    if (error) Log::app().error(QStringLiteral("设置开机自启失败：%1").arg(LoginItem::description(*error)));
    // Read back, so that a switch the system refused or left awaiting approval flips back.
    const bool now = loginItemEnabled();
    if (now != launchAtLogin.value()) launchAtLogin = now;
}

QString AppState::relaunchScript(bool showSettings)
{
    // Fixed text: the bundle's path and the process id arrive only as $0 and $1. The shell (already
    // detached from us) becomes the new instance.
    QString script = QStringLiteral(
        "n=0; while /bin/kill -0 \"$1\" 2>/dev/null && [ \"$n\" -lt 100 ]; do sleep 0.1; n=$((n+1)); done; "
        "exec \"$0/Contents/MacOS/Tovrane\"");
    if (showSettings) script += QStringLiteral(" --show-settings");
    return script;
}

void AppState::relaunch(bool showSettings)
{
    relaunch(showSettings, AppBundle::main().path(), QCoreApplication::applicationPid());
}

void AppState::relaunch(bool showSettings, const QString& bundlePath, qint64 pid)
{
    const bool started = Processes::current().startDetached(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), relaunchScript(showSettings), bundlePath, QString::number(pid)});
    if (!started) Log::app().error(QStringLiteral("无法启动重新打开 Tovrane 的进程，本次退出后不会自动重新打开"));
    ApplicationControl::current().terminate();
}
