#include "Shared/SettingsTab.h"

#include "Shared/Corvel.h"
#include "Shared/Localization.h"

namespace {

struct SettingsTabRow {
    const char* symbol;
    Theme::Tint tint;
};

// In the order of SettingsTab::Case; corvel's texts and tint come from Corvel. The texts are in
// title() and headline(), as literal L() calls.
constexpr SettingsTabRow settingsTabRows[] = {
    {"keyboard", Theme::Tint::blue},
    {"computermouse.fill", Theme::Tint::indigo},
    {"doc.on.clipboard.fill", Theme::Tint::orange},
    {"doc.text.magnifyingglass", Theme::Tint::green},
    {"rectangle.split.2x1.fill", Theme::Tint::purple},
    {"display", Theme::Tint::teal},
    {"gauge.with.dots.needle.50percent", Theme::Tint::cyan},
    {"gearshape.fill", Theme::Tint::gray},
    {"leaf.fill", Theme::Tint::accent},
};
static_assert(std::size(settingsTabRows) == SettingsTab::allCases.size());

} // namespace

QString SettingsTab::title() const
{
    switch (m_case) {
    case keyboard: return L("键盘");
    case mouse: return L("鼠标");
    case clipboard: return L("剪贴板");
    case fileSearch: return L("文件搜索");
    case window: return L("分屏");
    case display: return L("显示器");
    case performance: return L("性能监控");
    case general: return L("通用");
    case corvel: break;
    }
    return Corvel::title();
}

QString SettingsTab::headline() const
{
    switch (m_case) {
    case keyboard: return L("快捷键像 Windows");
    case mouse: return L("鼠标像 Windows");
    case clipboard: return L("剪贴板历史");
    case fileSearch: return L("文件搜索");
    case window: return L("分屏像 Windows");
    case display: return L("显示器缩放和刷新率");
    case performance: return L("性能监控");
    case general: return L("通用");
    case corvel: break;
    }
    return Corvel::title();
}

QString SettingsTab::badgeSymbol() const { return QString::fromLatin1(settingsTabRows[m_case].symbol); }

QColor SettingsTab::badgeTint(const QPalette& palette) const
{
    if (m_case == corvel) return Corvel::tint();
    return Theme::tint(settingsTabRows[m_case].tint, palette);
}
