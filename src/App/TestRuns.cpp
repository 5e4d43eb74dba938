#include "App/TestRuns.h"

#include "App/ProcessArguments.h"

const QStringList& SelfTest::switches()
{
    static const QStringList list{
        QStringLiteral("--self-test"),           QStringLiteral("--self-test-window"),
        QStringLiteral("--self-test-search"),    QStringLiteral("--self-test-system-search"),
        QStringLiteral("--self-test-corvel"),    QStringLiteral("--self-test-file-dialog"),
        QStringLiteral("--self-test-keyboard"),  QStringLiteral("--self-test-terminal"),
        QStringLiteral("--self-test-composition"),
    };
    return list;
}

bool SelfTest::isRequested(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (switches().contains(argument)) return true;
    return false;
}

bool SelfTest::isRequested() { return isRequested(ProcessArguments::current()); }

bool GuideTest::isRequested(const QStringList& arguments) { return arguments.contains(switchName); }
bool GuideTest::isRequested() { return isRequested(ProcessArguments::current()); }
