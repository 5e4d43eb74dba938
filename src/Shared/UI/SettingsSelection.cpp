#include "Shared/UI/SettingsSelection.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"

SettingsSelection::SettingsSelection() : SettingsSelection(currentScheduler()) { }

SettingsSelection::SettingsSelection(Scheduler& scheduler)
    : m_scheduler(scheduler), m_self(std::make_shared<SettingsSelection*>(this))
{
}

SettingsSelection::~SettingsSelection() = default;

void SettingsSelection::reveal(SettingsItem::ID anchor, SettingsTab page)
{
    tab.set(page);
    highlight.set(anchor);
    MainQueue::after(
        seconds(highlightSeconds),
        [weak = std::weak_ptr<SettingsSelection*>(m_self), anchor] {
            const auto self = weak.lock();
            if (!self) return;
            SettingsSelection& selection = **self;
            if (selection.highlight.value() == anchor) selection.highlight.set(std::nullopt);
        },
        m_scheduler);
}
