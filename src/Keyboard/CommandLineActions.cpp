#include "Keyboard/CommandLineActions.h"

#include <algorithm>

const std::vector<CommandLineActions::Action>& CommandLineActions::all()
{
    static const std::vector<Action> table{
        {QStringLiteral("--clipboard-history"), SystemCommand::clipboardHistory(),
         QStringLiteral("open the clipboard history (close it when open)")},
        {QStringLiteral("--paste-plain-text"), SystemCommand::pastePlainText(),
         QStringLiteral("paste the clipboard as plain text")},
        {QStringLiteral("--file-search"), SystemCommand::fileSearch(), QStringLiteral("open the file search")},
        {QStringLiteral("--capture"), SystemCommand::capture(CaptureMode::image), QStringLiteral("start a screen capture")},
        {QStringLiteral("--capture-text"), SystemCommand::capture(CaptureMode::text),
         QStringLiteral("start a capture that recognises text")},
    };
    return table;
}

std::optional<SystemCommand> CommandLineActions::find(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i)
        for (const Action& action : all())
            if (arguments[i] == action.switchName) return action.command;
    return std::nullopt;
}

QString CommandLineActions::switchFor(const SystemCommand& command)
{
    const auto& table = all();
    const auto found = std::find_if(table.begin(), table.end(), [&](const Action& a) { return a.command == command; });
    return found == table.end() ? QString() : found->switchName;
}
