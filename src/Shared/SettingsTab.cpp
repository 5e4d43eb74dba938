#include "Shared/SettingsTab.h"

#include "Shared/Corvel.h"
#include "Shared/Localization.h"

namespace {

struct SettingsTabRow {
    const char* title;
    const char* headline;
    const char* symbol;
    Theme::Tint tint;
};

// In the order of SettingsTab::Case; corvel's texts and tint come from Corvel.
constexpr SettingsTabRow settingsTabRows[] = {
    {LNoop("键盘"), LNoop("快捷键像 Windows"), "keyboard", Theme::Tint::blue},
    {LNoop("鼠标"), LNoop("鼠标像 Windows"), "computermouse.fill", Theme::Tint::indigo},
    {LNoop("剪贴板"), LNoop("剪贴板历史"), "doc.on.clipboard.fill", Theme::Tint::orange},
    {LNoop("文件搜索"), LNoop("文件搜索"), "doc.text.magnifyingglass", Theme::Tint::green},
    {LNoop("分屏"), LNoop("分屏像 Windows"), "rectangle.split.2x1.fill", Theme::Tint::purple},
    {LNoop("显示器"), LNoop("显示器缩放和刷新率"), "display", Theme::Tint::teal},
    {LNoop("性能监控"), LNoop("性能监控"), "gauge.with.dots.needle.50percent", Theme::Tint::cyan},
    {LNoop("通用"), LNoop("通用"), "gearshape.fill", Theme::Tint::gray},
    {nullptr, nullptr, "leaf.fill", Theme::Tint::accent},
};
static_assert(std::size(settingsTabRows) == SettingsTab::allCases.size());

}  // namespace

QString SettingsTab::title() const
{
    if (m_case == corvel) return Corvel::title();
    return L(settingsTabRows[m_case].title);
}

QString SettingsTab::headline() const
{
    if (m_case == corvel) return Corvel::title();
    return L(settingsTabRows[m_case].headline);
}

QString SettingsTab::badgeSymbol() const { return QString::fromLatin1(settingsTabRows[m_case].symbol); }

QColor SettingsTab::badgeTint(const QPalette& palette) const
{
    if (m_case == corvel) return Corvel::tint();
    return Theme::tint(settingsTabRows[m_case].tint, palette);
}
