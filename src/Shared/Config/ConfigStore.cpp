#include "Shared/Config/ConfigStore.h"

#include "Base/Log.h"
#include "Platform/HostServices.h"
#include "Platform/UserDefaults.h"

namespace {

AppConfig load(const UserDefaults& defaults)
{
    const auto data = defaults.data(ConfigStore::key);
    if (!data) return AppConfig();
    QString error;
    if (auto config = AppConfig::decode(*data, &error)) return std::move(*config);
    Log::app().error(QStringLiteral("配置读取失败，使用默认值：%1").arg(error));
    return AppConfig();
}

}  // namespace

ConfigStore::ConfigStore(UserDefaults& defaults) : m_defaults(defaults)
{
    AppConfig initial = load(defaults);
    m_snapshot.write(initial);
    m_config.set(std::move(initial));  // nobody is subscribed yet
}

ConfigStore& ConfigStore::shared()
{
    // One store per host: the process's, or each simulated host's in tests.
    return *HostServices::current().service<ConfigStore>([] { return std::make_shared<ConfigStore>(UserDefaults::current()); });
}

void ConfigStore::setConfig(AppConfig config)
{
    const AppConfig previous = m_config.value();
    const quint64 assignment = ++m_assignments;
    m_config.set(config);
    // A subscriber may have assigned another value meanwhile; the snapshot and the stored
    // document then hold that one and must be brought back to this value, equal or not.
    if (config == previous && assignment == m_assignments) return;
    m_snapshot.write(std::move(config));
    save();
}

void ConfigStore::editConfig(const std::function<void(AppConfig&)>& change)
{
    AppConfig config = m_config.value();
    change(config);
    setConfig(std::move(config));
}

Published<AppConfig>::Subscription ConfigStore::subscribe(Published<AppConfig>::Handler handler)
{
    return m_config.subscribe(std::move(handler));
}

void ConfigStore::save()
{
    if (!m_saving) return;
    QString error;
    const auto data = m_config.value().encode(&error);
    if (!data) {
        Log::app().error(QStringLiteral("配置保存失败：%1").arg(error));
        return;
    }
    m_defaults.setData(key, *data);
}
