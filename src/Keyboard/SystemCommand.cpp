#include "Keyboard/SystemCommand.h"

#include <cassert>

SystemCommand SystemCommand::plain(Case c)
{
    assert(c != Case::capture && c != Case::window);
    return SystemCommand(c, std::nullopt, std::nullopt);
}

QString SystemCommand::description() const
{
    static const char* const caseNames[] = {
        "capture",
        "window",
        "openFinder",
        "showDesktop",
        "lockScreen",
        "spotlight",
        "clipboardHistory",
        "pastePlainText",
        "finishScrollingCapture",
        "cancelScrollingCapture",
        "switchInputSource",
        "fileSearch",
        "missionControl",
    };
    QString text = QString::fromLatin1(caseNames[int(m_case)]);
    if (m_mode) text += *m_mode == CaptureMode::image ? QStringLiteral("(image)") : QStringLiteral("(text)");
    if (m_window) {
        static const char* const keyNames[] = {"left", "right", "up", "down"};
        switch (m_window->kind()) {
        case WindowShortcut::Case::snap:
            text += QStringLiteral("(snap(%1))").arg(QString::fromLatin1(keyNames[int(m_window->key())]));
            break;
        case WindowShortcut::Case::moveToDisplay:
            text += m_window->left() ? QStringLiteral("(moveToDisplay(left: true))")
                                     : QStringLiteral("(moveToDisplay(left: false))");
            break;
        case WindowShortcut::Case::stretchVertically: text += QStringLiteral("(stretchVertically)"); break;
        }
    }
    return text;
}
