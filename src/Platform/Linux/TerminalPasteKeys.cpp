#include "Platform/Linux/TerminalPasteKeys.h"
#include "Platform/Workspace.h"

#include "Platform/Event.h"

#include <QSet>

namespace TerminalPasteKeys {

namespace {

constexpr std::uint16_t pasteKeyV = 9;
constexpr std::uint16_t pasteKeyInsert = 114;  // the Help key's place, Insert on a PC keyboard

// Window classes, folded to lower case, as the terminals set them (instance or class name).
const QSet<QString>& controlShiftVTerminals()
{
    static const QSet<QString> set{
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("tilix"),
        QStringLiteral("terminator"),
        QStringLiteral("kitty"),
        QStringLiteral("alacritty"),
        QStringLiteral("wezterm"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("foot"),
        QStringLiteral("footclient"),
        QStringLiteral("sakura"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
    };
    return set;
}

const QSet<QString>& primarySelectionTerminals()
{
    static const QSet<QString> set{
        QStringLiteral("xterm"), QStringLiteral("uxterm"),       QStringLiteral("rxvt"),
        QStringLiteral("urxvt"), QStringLiteral("rxvt-unicode"),
    };
    return set;
}

}  // namespace

Workspace::PasteKeys forWindowClass(const QString& instanceName, const QString& className)
{
    // The class decides before the instance: "xterm -name kitty" is still an xterm.
    for (const QString& name : {className.toLower(), instanceName.toLower()}) {
        if (primarySelectionTerminals().contains(name)) return {pasteKeyInsert, EventFlag::shift, true};
        if (controlShiftVTerminals().contains(name)) return {pasteKeyV, EventFlag::command | EventFlag::shift, false};
    }
    return {};
}

}  // namespace TerminalPasteKeys
