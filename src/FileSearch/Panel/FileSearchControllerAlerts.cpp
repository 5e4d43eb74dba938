// The search panel's alerts: naming a filter set, the custom date and size bounds, and the plain
// alert with one button. Each runs modally one level above the panel; the panel keeps showing
// meanwhile and takes the keyboard back afterwards.
#include "FileSearch/Panel/FileSearchController.h"

#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchPanel.h"
#include "Platform/Alerts.h"
#include "Platform/HostServices.h"
#include "Platform/WindowLevel.h"
#include "Shared/Localization.h"

#include <QPointer>

#include <memory>

namespace {

std::shared_ptr<Alerts> programAlerts()
{
    return HostServices::current().service<Alerts>([] { return std::make_shared<DialogAlerts>(); });
}

}  // namespace

void FileSearchController::saveFilters()
{
    if (m_showingModal) return;
    Alerts::Alert alert;
    alert.message = L("保存当前筛选");
    alert.buttons = {L("保存"), L("取消")};
    alert.fields = {Alerts::Field{L("筛选名称"), QString(), 240}};
    alert.level = WindowLevel::popUpMenu + 1;
    m_showingModal = true;
    const Alerts::Answer answer = programAlerts()->run(alert, m_panel.get());
    m_showingModal = false;
    if (answer.button == 0 && !model().saveFilters(answer.fields.value(0))) showSearchAlert(L("请输入未使用的筛选名称"));
    refront();
}

void FileSearchController::editBounds(FileSearchRangeKind kind)
{
    if (m_showingModal) return;
    FileSearchModel& m = model();
    const std::optional<FileSearchBounds> bounds = kind == FileSearchRangeKind::size ? m.panelOptions().sizeBounds
                                                                                     : m.panelOptions().dateBounds;
    Alerts::Alert alert;
    alert.message = kind.title();
    alert.informativeText = L("可以只填写其中一项。");
    alert.buttons = {L("应用筛选"), L("取消")};
    alert.fields = {Alerts::Field{kind.lowerPlaceholder(), kind.label(bounds ? bounds->lower : std::nullopt), 245},
                    Alerts::Field{kind.upperPlaceholder(), kind.label(bounds ? bounds->upper : std::nullopt), 245}};
    alert.level = WindowLevel::popUpMenu + 1;
    m_showingModal = true;
    QPointer<QWidget> parent = m_panel.get();
    while (true) {
        const Alerts::Answer answer = programAlerts()->run(alert, parent);
        if (answer.button != 0) break;
        const std::optional<FileSearchBounds> parsed = kind.parse(answer.fields.value(0), answer.fields.value(1));
        if (parsed) {
            FileSearchOptions options = m.panelOptions();
            if (kind == FileSearchRangeKind::size) {
                options.sizeBounds = parsed;
                options.size = FileSearchSize::custom;
            } else {
                options.dateBounds = parsed;
                options.modified = FileSearchModified::custom;
            }
            m.setPanelOptions(options);
            break;
        }
        // Again, with what the user typed.
        alert.informativeText = L("请填写有效范围，起始值不能大于结束值。");
        for (std::size_t i = 0; i < alert.fields.size(); ++i) alert.fields[i].text = answer.fields.value(qsizetype(i));
    }
    m_showingModal = false;
    refront();
}

void FileSearchController::showSearchAlert(const QString& message)
{
    Alerts::Alert alert;
    alert.message = message;
    alert.buttons = {L("好")};
    alert.level = WindowLevel::popUpMenu + 1;
    m_showingModal = true;
    programAlerts()->run(alert, m_panel.get());
    m_showingModal = false;
    refront();
}
