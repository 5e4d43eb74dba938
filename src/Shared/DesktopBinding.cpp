#include "Shared/DesktopBinding.h"

#include "Shared/Config/WinModifiers.h"
#include "Shared/Localization.h"

#include <QRegularExpression>

#include <map>

namespace {

// The X keysym names of the keys WinShortcut names, by Mac key code.
const std::map<std::uint16_t, QString>& keysyms()
{
    static const std::map<std::uint16_t, QString> table = [] {
        std::map<std::uint16_t, QString> t;
        const std::pair<std::uint16_t, const char*> named[] = {
            {36, "Return"},    {76, "KP_Enter"},   {48, "Tab"},         {49, "space"},        {51, "BackSpace"},
            {117, "Delete"},   {53, "Escape"},     {115, "Home"},       {119, "End"},         {116, "Prior"},
            {121, "Next"},     {123, "Left"},      {124, "Right"},      {126, "Up"},          {125, "Down"},
            {27, "minus"},     {24, "equal"},      {33, "bracketleft"}, {30, "bracketright"}, {42, "backslash"},
            {41, "semicolon"}, {39, "apostrophe"}, {43, "comma"},       {47, "period"},       {44, "slash"},
            {50, "grave"},
        };
        for (const auto& [code, name] : named) t.emplace(code, QString::fromLatin1(name));
        // Letters, digits and F1 to F12 are their own keysyms (letters in lower case).
        for (const auto& [code, name] : WinShortcut::names())
            if (!t.contains(code) && (name.size() == 1 || (name.startsWith(u'F') && name.size() <= 3)))
                t.emplace(code, name.size() == 1 ? name.toLower() : name);
        return t;
    }();
    return table;
}

}  // namespace

QString DesktopBinding::command(const QString& program, const QString& actionSwitch)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+@=:-]+$"));
    QString quoted = program;
    if (!plain.match(program).hasMatch()) quoted = u'\'' + QString(program).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    return quoted + u' ' + actionSwitch;
}

QString DesktopBinding::swayKeys(const WinShortcut& keys)
{
    const auto& table = keysyms();
    const auto key = table.find(keys.keyCode);
    if (key == table.end()) return {};
    QStringList parts;
    const std::pair<std::int64_t, const char*> order[] = {{WinModifiers::ctrl, "Control"},
                                                          {WinModifiers::win, "Mod4"},
                                                          {WinModifiers::alt, "Mod1"},
                                                          {WinModifiers::shift, "Shift"}};
    for (const auto& [bit, name] : order)
        if (keys.modifiers & bit) parts << QString::fromLatin1(name);
    parts << key->second;
    return parts.join(u'+');
}

QString DesktopBinding::text(SessionAbilities::Binding binding, const std::optional<WinShortcut>& keys, const QString& command)
{
    if (!keys) return L("在桌面的键盘设置里给命令 %@ 设一个按键", command);
    switch (binding) {
    case SessionAbilities::Binding::sway: {
        const QString sway = swayKeys(*keys);
        if (sway.isEmpty()) break;
        return QStringLiteral("bindsym %1 exec %2").arg(sway, command);
    }
    case SessionAbilities::Binding::kde: return L("在「系统设置 → 快捷键」里添加命令 %@，按键设为 %@", command, keys->title());
    case SessionAbilities::Binding::gnome:
        return L("在「设置 → 键盘 → 自定义快捷键」里添加命令 %@，按键设为 %@", command, keys->title());
    case SessionAbilities::Binding::none: break;
    }
    return L("在桌面的键盘设置里把 %@ 绑定到命令 %@", keys->title(), command);
}
