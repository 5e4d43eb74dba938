#pragma once

#include "Base/Published.h"
#include "Shared/SettingsTab.h"
#include "Shared/UI/SettingsItem.h"

#include <QString>

#include <memory>
#include <optional>

class Scheduler;

// The settings window's navigation state: the page shown, whether the window can be seen, the
// search text, the result last opened and the row highlighted for a moment. It outlives the
// window (its controller owns it). Main thread.
class SettingsSelection {
public:
    // How long a revealed row stays highlighted.
    static constexpr double highlightSeconds = 1.6;

    // Delayed work runs on `scheduler` (the host's by default).
    SettingsSelection();
    explicit SettingsSelection(Scheduler& scheduler);
    ~SettingsSelection();
    SettingsSelection(const SettingsSelection&) = delete;
    SettingsSelection& operator=(const SettingsSelection&) = delete;

    Published<SettingsTab> tab{SettingsTab::keyboard};
    Published<bool> windowVisible{true};
    Published<QString> query;
    Published<std::optional<SettingsItem::ID>> opened;
    Published<std::optional<SettingsItem::ID>> highlight;

    // Shows `page` and highlights `anchor` on it; 1.6 s later the highlight is cleared when it
    // still names `anchor`.
    void reveal(SettingsItem::ID anchor, SettingsTab page);

private:
    Scheduler& m_scheduler;
    // What delayed work reaches the selection through; it dies with the selection.
    std::shared_ptr<SettingsSelection*> m_self;
};
