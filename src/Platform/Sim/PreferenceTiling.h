#pragma once

#include "Platform/SystemTiling.h"

#include <QString>

#include <memory>
#include <mutex>

class PreferenceDomains;
class UserDefaults;
class Workspace;

// The settings kept in the "com.apple.WindowManager" domain, as a Mac keeps them: a key never
// written counts as on; the domain is opened as a suite once, on first use, and is missing when it
// cannot be opened (then everything counts as on and nothing is written).
class PreferenceTiling final : public SystemTiling {
public:
    PreferenceTiling(PreferenceDomains& domains, Workspace& workspace);
    ~PreferenceTiling() override;

    bool enabled(const QString& key) override;
    void disableDragTiling() override;
    void openSystemSettings() override;

private:
    UserDefaults* defaults();

    PreferenceDomains& m_domains;
    Workspace& m_workspace;
    std::once_flag m_opened;
    std::unique_ptr<UserDefaults> m_defaults;
};
