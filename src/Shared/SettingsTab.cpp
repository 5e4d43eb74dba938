#include "Shared/SettingsTab.h"

#include "Shared/Corvel.h"
#include "Shared/Localization.h"

namespace {

struct SettingsTabRow {
    // Each text through L() with its literal, so the translation check sees it.
    QString (*title)();
    QString (*headline)();
    const char* symbol;
    Theme::Tint tint;
};

// In the order of SettingsTab::Case; corvel's texts and tint come from Corvel.
constexpr SettingsTabRow settingsTabRows[] = {
    {[] { return L("键盘"); }, [] { return L("快捷键像 Windows"); }, "keyboard", Theme::Tint::blue},
    {[] { return L("鼠标"); }, [] { return L("鼠标像 Windows"); }, "computermouse.fill", Theme::Tint::indigo},
    {[] { return L("剪贴板"); }, [] { return L("剪贴板历史"); }, "doc.on.clipboard.fill", Theme::Tint::orange},
    {[] { return L("文件搜索"); }, [] { return L("文件搜索"); }, "doc.text.magnifyingglass", Theme::Tint::green},
    {[] { return L("分屏"); }, [] { return L("分屏像 Windows"); }, "rectangle.split.2x1.fill", Theme::Tint::purple},
    {[] { return L("显示器"); }, [] { return L("显示器缩放和刷新率"); }, "display", Theme::Tint::teal},
    {[] { return L("性能监控"); }, [] { return L("性能监控"); }, "gauge.with.dots.needle.50percent", Theme::Tint::cyan},
    {[] { return L("通用"); }, [] { return L("通用"); }, "gearshape.fill", Theme::Tint::gray},
    {nullptr, nullptr, "leaf.fill", Theme::Tint::accent},
};
static_assert(std::size(settingsTabRows) == SettingsTab::allCases.size());

} // namespace

QString SettingsTab::title() const
{
    if (m_case == corvel) return Corvel::title();
    return settingsTabRows[m_case].title();
}

QString SettingsTab::headline() const
{
    if (m_case == corvel) return Corvel::title();
    return settingsTabRows[m_case].headline();
}

QString SettingsTab::badgeSymbol() const { return QString::fromLatin1(settingsTabRows[m_case].symbol); }

QColor SettingsTab::badgeTint(const QPalette& palette) const
{
    if (m_case == corvel) return Corvel::tint();
    return Theme::tint(settingsTabRows[m_case].tint, palette);
}
