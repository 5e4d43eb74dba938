// Cursor size, pointer acceleration, the keyboard list and learned layouts.
#include "App/AppDelegate.h"

#include "App/AppState.h"
#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/DesktopKeys.h"
#include "Platform/CurrentScheduler.h"
#include "Mouse/CursorSizeController.h"
#include "Shared/Config/ConfigStore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pointerDebounce = 0.2;

}  // namespace

double AppDelegate::systemCursorScale() { return CursorSizeController::systemScale(); }

void AppDelegate::applyPointer(bool fromMaintenance)
{
    // A pending cursor size goes into the system preference once it can be written.
    if (const std::optional<double> pending = m_configStore.config().mouse.cursorScale;
        pending && !m_cursor->writeDenied() && m_cursor->setSystemScale(*pending)) {
        AppConfig config = m_configStore.config();
        config.mouse.cursorScale.reset();
        m_configStore.setConfig(std::move(config));
        scheduleMaintenanceTimer();
    }

    if (fromMaintenance) {
        if (const std::optional<double> stored = m_configStore.config().mouse.cursorScale) m_cursor->set(*stored, true);
    } else {
        const double system = systemCursorScale();
        if (const std::optional<double> stored = m_configStore.config().mouse.cursorScale)
            m_cursor->set(*stored, true);
        else
            m_cursor->set(system, false);
        const double published = m_state->systemCursorScale.value();
        if (published != system || std::isnan(published)) m_state->systemCursorScale.set(system);
    }

    if (!m_state->inputMonitoringGranted.value() && !m_state->accessibilityGranted.value()) return;
    if (fromMaintenance) {
        if (!m_state->mice.value().empty()) m_pointer->apply(m_configStore.config().mouse);
        publishRefusedMice();
        return;
    }
    if (m_pointerApplyScheduled) return;
    m_pointerApplyScheduled = true;
    MainQueue::after(seconds(pointerDebounce), weakly([](AppDelegate& self) {
                         self.m_pointerApplyScheduled = false;
                         self.m_pointer->apply(self.m_configStore.config().mouse);
                         self.publishRefusedMice();
                         const std::optional<double> speed = self.m_pointer->systemSpeed();
                         const double published = self.m_state->systemPointerSpeed.value();
                         if (speed && (*speed != published || std::isnan(published)))
                             self.m_state->systemPointerSpeed.set(*speed);
                     }),
                     currentScheduler());
}

void AppDelegate::publishRefusedMice()
{
    const std::vector<QString> refused = m_pointer->refusedDevices();
    if (refused != m_state->fixedSpeedMice.value()) m_state->fixedSpeedMice.set(refused);
    // Where the wheel is the desktop's (the program turns no wheel event round), a mouse that keeps
    // no direction of its own scrolls as it always did.
    const std::vector<QString> directionless = DesktopKeys::current().remapsOtherApplications()
                                                   ? std::vector<QString>{}
                                                   : m_pointer->directionlessDevices();
    if (directionless != m_state->fixedDirectionMice.value()) m_state->fixedDirectionMice.set(directionless);
}

bool AppDelegate::needsPointerMaintenance() const
{
    return !m_state->mice.value().empty() || m_configStore.config().mouse.cursorScale.has_value();
}

void AppDelegate::updateKeyboardList()
{
    const auto& [devices, seen] = m_knownKeyboards;
    const auto& layouts = m_configStore.config().keyboard.layouts;
    std::vector<InputDevice> listed;
    for (const InputDevice& device : devices)
        if (seen.count(device.key) || layouts.count(device.key)) listed.push_back(device);
    m_state->keyboards.set(listed);
}

void AppDelegate::layoutLearned(const std::optional<InputDevice>& device, KeyboardLayoutKind layout)
{
    AppConfig config = m_configStore.config();
    if (device)
        config.keyboard.layouts[device->key] = layout;
    else
        config.keyboard.layout = layout;
    m_configStore.setConfig(std::move(config));
    updateKeyboardList();
    Log::keyboard().notice(QStringLiteral("键盘模式：%1 → %2")
                               .arg(device ? device->name : QStringLiteral("默认"),
                                    layout == KeyboardLayoutKind::mac ? QStringLiteral("mac") : QStringLiteral("windows")));
}
