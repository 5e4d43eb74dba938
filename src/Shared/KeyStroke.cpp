#include "Shared/KeyStroke.h"

#include "Platform/Event.h"

QString KeyStroke::description() const
{
    QString text;
    if (flags & EventFlag::control) text += QStringLiteral("⌃");
    if (flags & EventFlag::option) text += QStringLiteral("⌥");
    if (flags & EventFlag::shift) text += QStringLiteral("⇧");
    if (flags & EventFlag::command) text += QStringLiteral("⌘");
    return text + QString::asprintf("0x%02X", unsigned(keyCode));
}
