#include "Display/DisplayScalingModel.h"

#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/Displays.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/HostServices.h"
#include "Shared/Localization.h"

#include <algorithm>

DisplayScalingModel& DisplayScalingModel::shared()
{
    return *HostServices::current().service<DisplayScalingModel>([] {
        std::shared_ptr<DisplayScalingModel> model(
            new DisplayScalingModel(DisplayConfiguration::current(), Displays::current(), currentScheduler()));
        model->start();
        return model;
    });
}

DisplayScalingModel::DisplayScalingModel(DisplayConfiguration& configuration, Displays& screens, Scheduler& scheduler)
    : m_configuration(configuration), m_screens(screens), m_scheduler(scheduler)
{
}

DisplayScalingModel::~DisplayScalingModel() = default;

void DisplayScalingModel::start()
{
    const std::weak_ptr<DisplayScalingModel> weak = weak_from_this();
    m_observer = m_screens.addObserver([weak] {
        auto refreshNow = [weak] {
            if (const auto model = weak.lock()) model->refresh();
        };
        if (MainQueue::isCurrent())
            refreshNow();
        else
            MainQueue::async(refreshNow);
    });
    m_reconfiguration = m_configuration.registerReconfigurationCallback(
        [weak](DisplayConfiguration::DisplayID, std::uint32_t flags) {
            if (flags & DisplayConfiguration::beginConfigurationFlag) return;
            MainQueue::async([weak] {
                if (const auto model = weak.lock()) model->scheduleRefresh();
            });
        });
    refresh();
}

void DisplayScalingModel::scheduleRefresh()
{
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    const std::weak_ptr<DisplayScalingModel> weak = weak_from_this();
    MainQueue::after(
        seconds(0.2),
        [weak] {
            const auto model = weak.lock();
            if (!model) return;
            model->m_refreshScheduled = false;
            model->refresh();
        },
        m_scheduler);
}

void DisplayScalingModel::refresh()
{
    std::vector<DisplayConfiguration::DisplayID> online;
    if (m_configuration.onlineDisplayList(16, &online) != DisplayConfiguration::success) return;

    std::vector<DisplayInfo> list;
    std::map<std::uint32_t, std::vector<DisplayConfiguration::Mode>> modes;
    for (const DisplayConfiguration::DisplayID id : online) {
        if (!m_configuration.isActive(id) || m_configuration.mirrorsDisplay(id)) continue;
        const auto currentMode = m_configuration.currentMode(id);
        if (!currentMode) continue;
        std::vector<DisplayConfiguration::Mode> usable;
        for (const auto& mode : m_configuration.allModes(id, true).value_or(std::vector<DisplayConfiguration::Mode>{}))
            if (mode.usableForDesktopGUI) usable.push_back(mode);
        std::vector<DisplayScaling::ModeSpec> specs;
        specs.reserve(usable.size());
        for (const auto& mode : usable) specs.push_back(DisplayScaling::ModeSpec::from(mode));
        const auto native = DisplayScaling::nativeSize(specs);
        if (!native) continue;
        const DisplayScaling::ModeSpec current = DisplayScaling::ModeSpec::from(*currentMode);
        modes[id] = std::move(usable);

        DisplayInfo info;
        info.id = id;
        info.name = name(m_screens, id);
        info.isMain = m_configuration.isMain(id);
        info.nativeWidth = native->width;
        info.nativeHeight = native->height;
        info.options = DisplayScaling::options(specs, current.refreshRate);
        info.refreshOptions = DisplayScaling::refreshOptions(specs, current);
        info.current = current;
        list.push_back(std::move(info));
    }
    m_modes = std::move(modes);
    std::stable_partition(list.begin(), list.end(), [](const DisplayInfo& d) { return d.isMain; });
    displays = std::move(list);
}

void DisplayScalingModel::apply(std::optional<std::int32_t> modeID, const DisplayInfo& display)
{
    if (!modeID) return;
    const auto entry = m_modes.find(display.id);
    if (entry == m_modes.end()) return;
    const auto& usable = entry->second;
    const auto found = std::find_if(usable.begin(), usable.end(),
                                    [&](const DisplayConfiguration::Mode& m) { return m.ioDisplayModeID == *modeID; });
    if (found == usable.end()) return;
    const DisplayConfiguration::Mode mode = *found;

    auto failed = [](DisplayConfiguration::Error error) { Log::app().error(QStringLiteral("切换显示模式失败：%1").arg(error)); };
    DisplayConfiguration::Configuration configuration;
    if (m_configuration.beginConfiguration(&configuration) != DisplayConfiguration::success) return;
    if (const auto error = m_configuration.configureDisplayWithMode(configuration, display.id, mode);
        error != DisplayConfiguration::success) {
        m_configuration.cancelConfiguration(configuration);
        failed(error);
        refresh();
        return;
    }
    const auto error = m_configuration.completeConfiguration(configuration, DisplayConfiguration::ConfigureOption::permanently);
    if (error == DisplayConfiguration::success)
        Log::app().notice(QStringLiteral("显示器 %1 切换到 %2×%3 %4Hz")
                              .arg(display.id)
                              .arg(mode.width)
                              .arg(mode.height)
                              .arg(QString::asprintf("%f", mode.refreshRate)));
    else
        failed(error);
    refresh();
}

QString DisplayScalingModel::name(const Displays& screens, std::uint32_t id)
{
    for (const auto& screen : screens.displays())
        if (screen.number && *screen.number == id) return screen.name;
    return L("显示器");
}
