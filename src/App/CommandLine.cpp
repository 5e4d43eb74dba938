#include "App/CommandLine.h"

#include "App/GuideTest/GuideTest.h"
#include "App/SelfTest/SelfTest.h"
#include "Extraction/ContentExtractor.h"
#include "Keyboard/CommandLineActions.h"
#include "Updates/HttpSession.h"

#include <QList>

namespace {

// One switch of the program's own and how many values follow it.
struct ProgramSwitch {
    QString name;
    int values = 0;
};

const QList<ProgramSwitch>& programSwitches()
{
    static const QList<ProgramSwitch> list = [] {
        QList<ProgramSwitch> out{
            {QStringLiteral("--show-settings")},
            {GuideTest::switchName},
            // The file dialog script's folder and marker, and its variants.
            {QStringLiteral("--from-finder")},
            {QStringLiteral("--finder-denied")},
            {QStringLiteral("--isolated-summon")},
            // The text-extraction processes the program starts from its own executable.
            {ContentExtractor::workerSwitch},
            {QStringLiteral("--ocr")},
            // The network transfers of update checks and install reports.
            {HttpSession::transferSwitch},
        };
        for (const auto& action : CommandLineActions::all()) out.append({action.switchName});
        for (const QString& name : SelfTest::switches())
            out.append({name, name == QLatin1String("--self-test-file-dialog") ? 2 : 0});
        for (const auto& row : ContentExtractor::helperArguments()) out.append({row.second, 1});
        return out;
    }();
    return list;
}

// Qt's own switches, which QApplication takes from the arguments; each may also be written with
// two dashes, and those with a value also as "-name=value".
struct QtOwnSwitch {
    const char* name;
    bool takesValue;
};
constexpr QtOwnSwitch qtSwitches[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"display", true},
    {"geometry", true},        {"style", true},
    {"stylesheet", true},      {"session", true},
    {"qmljsdebugger", true},   {"reverse", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},           {"widgetcount", false},
};

// How many values follow the Qt switch `argument`; -1 when it is none of Qt's.
int qtSwitchValues(const QString& argument)
{
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    const bool valueInside = equals >= 0;
    if (valueInside) name.truncate(equals);
    for (const QtOwnSwitch& row : qtSwitches) {
        if (name != QLatin1String(row.name)) continue;
        if (valueInside) return row.takesValue ? 0 : -1;
        return row.takesValue ? 1 : 0;
    }
    return -1;
}

const ProgramSwitch* programSwitch(const QString& argument)
{
    for (const ProgramSwitch& row : programSwitches())
        if (row.name == argument) return &row;
    return nullptr;
}

CommandLine::Decision refuseArguments(const QString& message)
{
    return {CommandLine::Decision::Action::refuse,
            QStringLiteral("Tovrane: %1\nTry 'Tovrane --help' for the switches it accepts.\n").arg(message)};
}

}  // namespace

CommandLine::Decision CommandLine::decide(const QStringList& arguments, const std::optional<QString>& version)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Files and links, and a lone dash, are no switch.
        if (!argument.startsWith(u'-') || argument.size() == 1) continue;
        int values = 0;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) return {Decision::Action::help, helpText()};
        if (argument == QLatin1String("--version")) {
            const QString shown = version && !version->isEmpty() ? *version : QStringLiteral("(development build)");
            return {Decision::Action::version, QStringLiteral("Tovrane %1\n").arg(shown)};
        }
        if (const ProgramSwitch* own = programSwitch(argument))
            values = own->values;
        else if (const int qt = qtSwitchValues(argument); qt >= 0)
            values = qt;
        else
            return refuseArguments(QStringLiteral("unknown switch '%1'").arg(argument));
        if (i + values >= arguments.size())
            return refuseArguments(QStringLiteral("switch '%1' needs %2 value%3 after it")
                                       .arg(argument)
                                       .arg(values)
                                       .arg(values == 1 ? QString() : QStringLiteral("s")));
        i += values;
    }
    return {};
}

QString CommandLine::helpText()
{
    const auto line = [](const QString& usage, const QString& what) {
        constexpr qsizetype column = 26;
        const QString head = QStringLiteral("  ") + usage;
        if (usage.size() < column || what.isEmpty())
            return (what.isEmpty() ? head : head.leftJustified(column + 2) + what) + u'\n';
        return head + u'\n' + QString(column + 2, u' ') + what + u'\n';
    };
    QString text = QStringLiteral("Usage: Tovrane [switch ...]\n\n"
                                  "Without switches Tovrane runs in the background with its menu in the tray;\n"
                                  "starting it again opens the settings of the one already running, or carries out\n"
                                  "the command its switch names (bind these to keys in the desktop's settings).\n\n");
    text += line(QStringLiteral("-h, --help"), QStringLiteral("print these switches and exit"));
    text += line(QStringLiteral("--version"), QStringLiteral("print the version and exit"));
    text += line(QStringLiteral("--show-settings"), QStringLiteral("open the settings window once started"));
    for (const auto& action : CommandLineActions::all()) text += line(action.switchName, action.help);
    text += line(GuideTest::switchName, QStringLiteral("walk the permission guide, then exit"));
    text += line(QStringLiteral("--self-test"), QStringLiteral("run the built-in self-test, then exit with its result"));
    for (const QString& name : SelfTest::switches())
        if (name != QLatin1String("--self-test") && name != QLatin1String("--self-test-file-dialog"))
            text += line(name, QStringLiteral("run this group of the self-test alone"));
    text += line(QStringLiteral("--self-test-file-dialog FOLDER MARKER"),
                 QStringLiteral("run the file dialog script in FOLDER; with"));
    text += line(QString(), QStringLiteral("--from-finder, --finder-denied or --isolated-summon"));
    text += line(QString(), QStringLiteral("for its variants"));
    text += line(ContentExtractor::workerSwitch, QStringLiteral("the text-extraction worker Tovrane starts itself"));
    for (const auto& row : ContentExtractor::helperArguments())
        text += line(row.second + QStringLiteral(" PATH [--ocr]"),
                     QStringLiteral("print the text of one file (used by Tovrane)"));
    text += line(HttpSession::transferSwitch, QStringLiteral("a network transfer Tovrane starts itself"));
    text += QStringLiteral("\nQt's own switches (-platform NAME, -style NAME, -reverse, ...) are passed to Qt.\n");
    return text;
}
