#include "App/TerminationSignals.h"
#include "Platform/Host.h"
#include "Shared/Localization.h"

#include <QApplication>

int main(int argc, char** argv)
{
    Host::install(makeLinuxHost());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    QApplication::setOrganizationName(QStringLiteral("Tovrane"));
    QApplication::setQuitOnLastWindowClosed(false);
    Host::current().start();
    Localization::settleForProcess();

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QApplication::quit(); });

    return QApplication::exec();
}
