#include "Shared/SessionAbilityText.h"

#include "Shared/Localization.h"

#include <QStringList>

using Ability = SessionAbilities::Ability;
using Reason = SessionAbilities::Reason;

QString SessionAbilityText::name(Ability ability)
{
    switch (ability) {
    case Ability::clipboardHistory: return L("剪贴板历史");
    case Ability::paste: return L("粘贴到前台程序");
    case Ability::capture: return L("截图");
    case Ability::shortcuts: return L("全局快捷键");
    case Ability::windowSnapping: return L("窗口吸附");
    case Ability::keyHabits: return L("双击 Control、Win 和 Alt 的习惯");
    case Ability::remapping: return L("按键和鼠标的改写");
    case Ability::displayModes: return L("显示器的缩放和刷新率");
    }
    return {};
}

QString SessionAbilityText::verdict(const SessionAbilities::Row& row) { return row.allowed ? L("可以") : L("不可以"); }

QString SessionAbilityText::detail(const SessionAbilities::Row& row)
{
    switch (row.reason) {
    case Reason::supported:
        switch (row.ability) {
        case Ability::clipboardHistory: return L("通过 %@ 记录每个程序的复制", row.means);
        case Ability::paste: return L("通过 %@ 向前台程序发送粘贴键", row.means);
        case Ability::capture: return L("通过 %@ 读取屏幕", row.means);
        case Ability::shortcuts: return L("通过 %@ 向桌面登记快捷键", row.means);
        default: return row.means;
        }
    case Reason::desktopBinding: return L("在桌面自己的键盘设置里把按键绑定到程序的命令（设置里列出每条命令）");
    case Reason::notConnected:
        if (row.ability == Ability::paste) return L("程序没有连上 %@：条目只放到剪贴板，请自己粘贴", row.means);
        return L("程序没有连上 %@", row.means);
    case Reason::noProtocol:
        switch (row.ability) {
        case Ability::clipboardHistory:
            return L("合成器没有 %@ 协议：只记下本程序的窗口有焦点时剪贴板上的内容；要记下每次复制，需要 X11 "
                     "会话或桌面自己的剪贴板扩展",
                     row.means);
        case Ability::paste: return L("合成器没有 %@：条目只放到剪贴板，请自己粘贴", row.means);
        default: return L("合成器没有 %@", row.means);
        }
    case Reason::forbidden:
        switch (row.ability) {
        case Ability::windowSnapping: return L("Wayland 不让程序移动别的程序的窗口");
        case Ability::keyHabits: return L("Wayland 不让程序看到它没有绑定的按键");
        case Ability::remapping: return L("Wayland 不让程序改写别的程序收到的按键和鼠标事件");
        default: return L("Wayland 不允许");
        }
    case Reason::desktopSettings: return L("这个会话里请在桌面自己的显示设置里改");
    }
    return {};
}

QString SessionAbilityText::whyNot(const SessionAbilities& abilities, Ability ability)
{
    if (abilities.allows(ability)) return {};
    if (const SessionAbilities::Row* row = abilities.row(ability)) return detail(*row);
    return L("%@ 不允许", sessionName(abilities));
}

QString SessionAbilityText::sessionName(const SessionAbilities& abilities)
{
    // "Wayland (sway)" with the interface language's brackets.
    QString text = abilities.sessionName;
    const qsizetype open = text.indexOf(QStringLiteral(" ("));
    if (open < 0 || !text.endsWith(u')')) return text;
    return L("%@（%@）", text.left(open), text.mid(open + 2, text.size() - open - 3));
}

QString SessionAbilityText::summaryLine(const SessionAbilities& abilities)
{
    QStringList parts;
    for (const SessionAbilities::Row& row : abilities.rows)
        parts << L("%@ %@（%@）", name(row.ability), verdict(row), detail(row));
    return L("%@：%@", sessionName(abilities), parts.join(L("；")));
}
