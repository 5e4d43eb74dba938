#include "Shared/Config/SideButtonAction.h"

#include "Shared/Config/RawValueTable.h"
#include "Shared/Localization.h"

namespace {
constexpr const char* sideButtonActionRawValues[] = {
    "back",        "forward",          "copy",       "paste",    "closeTab", "refresh", "taskView",
    "showDesktop", "clipboardHistory", "fileSearch", "shortcut", "none"};
static_assert(std::size(sideButtonActionRawValues) == SideButtonAction::allCases.size());
constexpr const char* sideButtonActionTitles[] = {
    LNoop("后退"),
    LNoop("前进"),
    LNoop("复制（⌘C）"),
    LNoop("粘贴（⌘V）"),
    LNoop("关闭标签页（⌘W）"),
    LNoop("刷新（F5）"),
    LNoop("任务视图（Win+Tab）"),
    LNoop("显示桌面（Win+D）"),
    LNoop("剪贴板历史（Win+V）"),
    LNoop("文件搜索（连按两下 Ctrl）"),
    LNoop("自定义快捷键…"),
    LNoop("不处理（交给系统或其他鼠标软件）"),
};
static_assert(std::size(sideButtonActionTitles) == SideButtonAction::allCases.size());
}

QString SideButtonAction::title() const { return L(sideButtonActionTitles[m_case]); }

std::size_t std::hash<SideButtonAction>::operator()(SideButtonAction action) const noexcept
{
    return std::hash<std::string_view>()(sideButtonActionRawValues[action.value()]);
}

QString SideButtonAction::rawValue() const { return QString::fromLatin1(sideButtonActionRawValues[m_case]); }

std::optional<SideButtonAction> SideButtonAction::fromRawValue(const QString& raw)
{
    if (const auto index = RawValueTable::indexOf(sideButtonActionRawValues, raw)) return SideButtonAction(Case(*index));
    return std::nullopt;
}
