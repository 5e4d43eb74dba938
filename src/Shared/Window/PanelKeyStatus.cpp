#include "Shared/Window/PanelKeyStatus.h"

#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"

#include <QGuiApplication>

PanelKeyStatus::PanelKeyStatus(QWidget& panel, double grace, Exceptions exceptions)
    : m_panel(panel), m_grace(grace), m_exceptions(std::move(exceptions))
{
    m_focusConnection = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &panel,
                                         [this](QWindow* window) { focusWindowChanged(window); });
}

PanelKeyStatus::~PanelKeyStatus()
{
    *m_alive = false;
    QObject::disconnect(m_focusConnection);
}

void PanelKeyStatus::askingForKey(bool focusOnHiddenWindow)
{
    if (focusOnHiddenWindow) m_windowManagerChoice = currentScheduler().uptime();
}

void PanelKeyStatus::claimKey()
{
    m_isKey = true;
    m_activationPending = true;
    ++m_focusLossCheck;
}

bool PanelKeyStatus::settlingFocus() const
{
    return m_windowManagerChoice && currentScheduler().uptime() - *m_windowManagerChoice < seconds(m_grace);
}

void PanelKeyStatus::setKey(bool key)
{
    if (key == m_isKey) return;
    m_isKey = key;
    if (key) {
        if (onBecomeKey) onBecomeKey();
    } else {
        if (onResignKey) onResignKey();
    }
}

void PanelKeyStatus::focusWindowChanged(QWindow* window)
{
    const bool ours = window && window == m_panel.windowHandle();
    if (m_exceptions.answers && m_exceptions.answers(window, ours)) return;
    const int check = ++m_focusLossCheck;
    if (ours) m_activationPending = false;
    if (ours && settlingFocus()) m_windowManagerChoice = currentScheduler().uptime();
    // The keyboard gone from every window of the program, another window named before the panel's
    // own activation has arrived, or one named while the window manager's choice is to be expected
    // (even once the panel's own activation was reported): the panel resigns only when the focus
    // stays away.
    if (!ours && m_isKey && m_panel.isVisible() && (!window || m_activationPending || settlingFocus())) {
        MainQueue::after(
            seconds(m_grace),
            [this, alive = std::weak_ptr<bool>(m_alive), check] {
                const auto living = alive.lock();
                if (!living || !*living || m_focusLossCheck != check || !m_isKey) return;
                const QWindow* now = QGuiApplication::focusWindow();
                if (now && now == m_panel.windowHandle()) return;
                if (now && m_exceptions.keepsKey && m_exceptions.keepsKey(now)) return;
                m_activationPending = false;
                setKey(false);
            },
            currentScheduler());
        return;
    }
    setKey(ours);
}
