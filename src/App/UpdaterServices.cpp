#include "App/UpdaterServices.h"

#include "App/TestRuns.h"
#include "App/UpdateWindowController.h"
#include "Platform/UserDefaults.h"
#include "Updates/Updater.h"

std::shared_ptr<Updater> programUpdater()
{
    Updater::setSelfTestCheck([] { return SelfTest::isRequested(); });
    return Updater::shared();
}

UpdaterServices::UpdaterServices(std::shared_ptr<Updater> updater) : m_updater(std::move(updater))
{
    m_updater->onFound = [this](const ReleaseInfo&, bool manual) {
        if (onFound) onFound(manual);
    };
}

void UpdaterServices::setAutomatic(bool automatic) { m_updater->setAutomatic(automatic); }
bool UpdaterServices::updateWindowVisible() const { return UpdateWindowController::shared()->isVisible(); }
void UpdaterServices::showUpdateWindow(bool activate, Point at) { UpdateWindowController::shared()->show(activate, at); }

UpdaterMenuLink::UpdaterMenuLink(std::shared_ptr<Updater> updater) : m_updater(std::move(updater)) { }

std::optional<UpdateRelease> UpdaterMenuLink::available() const
{
    const auto& release = m_updater->available.value();
    if (!release) return std::nullopt;
    return UpdateRelease{release->version};
}

UpdaterLink::Activity UpdaterMenuLink::activity() const
{
    switch (m_updater->activity.value().kind) {
    case Updater::Activity::Kind::none: return Activity::none;
    case Updater::Activity::Kind::checking: return Activity::checking;
    case Updater::Activity::Kind::downloading: return Activity::downloading;
    case Updater::Activity::Kind::installing: return Activity::installing;
    }
    return Activity::none;
}

std::optional<QString> UpdaterMenuLink::problem() const { return m_updater->problem.value(); }
std::optional<QDateTime> UpdaterMenuLink::lastChecked() const { return m_updater->lastChecked().value(); }

Subscription UpdaterMenuLink::observeChanges(std::function<void()> observer)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(observer));
    auto parts = std::make_shared<std::vector<Subscription>>();
    auto tell = [shared](const auto&) { (*shared)(); };
    parts->push_back(m_updater->available.subscribe(tell));
    parts->push_back(m_updater->activity.subscribe(tell));
    parts->push_back(m_updater->problem.subscribe(tell));
    parts->push_back(const_cast<Published<std::optional<QDateTime>>&>(m_updater->lastChecked()).subscribe(tell));
    return Subscription([parts] { parts->clear(); });
}

bool UpdaterMenuLink::isSkipped(const UpdateRelease& release) const
{
    const auto skipped = m_updater->defaults.string(Updater::skippedVersionKey);
    return skipped && *skipped == release.version;
}

void UpdaterMenuLink::check(bool manual) { m_updater->check(manual); }
void UpdaterMenuLink::showUpdateWindow(bool activate, Point at) { UpdateWindowController::shared()->show(activate, at); }
bool UpdaterMenuLink::isUpdateWindowVisible() const { return UpdateWindowController::shared()->isVisible(); }
