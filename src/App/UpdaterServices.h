#pragma once

#include "App/DelegateServices.h"
#include "App/StatusMenuLinks.h"
#include "Base/Geometry.h"
#include "Updates/InstallReport.h"

#include <memory>

class Updater;

// The shell's side of the updater: automatic checks follow the configuration, a found release
// reaches the delegate's onFound with the manual flag as the activation wish. Main thread.
class UpdaterServices final : public DelegateServices::Updates {
public:
    explicit UpdaterServices(std::shared_ptr<Updater> updater);

    void setAutomatic(bool automatic) override;
    bool updateWindowVisible() const override;
    void showUpdateWindow(bool activate, Point at) override;
    void startInstallReport() override { InstallReport::start(); }

private:
    std::shared_ptr<Updater> m_updater;
};

// The status menu's view of the updater.
class UpdaterMenuLink final : public UpdaterLink {
public:
    explicit UpdaterMenuLink(std::shared_ptr<Updater> updater);

    std::optional<UpdateRelease> available() const override;
    Activity activity() const override;
    std::optional<QString> problem() const override;
    std::optional<QDateTime> lastChecked() const override;
    Subscription observeChanges(std::function<void()> observer) override;
    bool isSkipped(const UpdateRelease& release) const override;
    void check(bool manual) override;
    void showUpdateWindow(bool activate, Point at) override;
    bool isUpdateWindowVisible() const override;

private:
    std::shared_ptr<Updater> m_updater;
};

// The program's updater, made once with the shell's self-test check.
std::shared_ptr<Updater> programUpdater();
