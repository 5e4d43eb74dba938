#include "Keyboard/KeyAction.h"

QString KeyAction::description() const
{
    switch (m_case) {
    case Case::send: return QStringLiteral("send(%1)").arg(m_stroke->description());
    case Case::command: return QStringLiteral("command(%1)").arg(m_command->description());
    case Case::appSwitcher: return m_reverse ? QStringLiteral("appSwitcher(reverse)") : QStringLiteral("appSwitcher");
    case Case::pass: return QStringLiteral("pass");
    case Case::finderCut: return QStringLiteral("finderCut");
    case Case::finderPaste: return QStringLiteral("finderPaste");
    }
    return {};
}
