#include "App/TerminationSignals.h"
#include "Platform/Host.h"
#include "Platform/UserDefaults.h"
#include "Shared/Localization.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before anything slow: a SIGTERM or SIGHUP during start-up then still ends the run in order.
    TerminationSignals::installHandlers();

    Host::install(makeLinuxHost());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    QApplication::setOrganizationName(QStringLiteral("Tovrane"));
    QApplication::setQuitOnLastWindowClosed(false);
    Host::current().start();
    Localization::settleForProcess();

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QApplication::quit(); });

    const int status = QApplication::exec();
    // Changes gathered for a later write go to disk before the process ends.
    Host::current().userDefaults().flush();
    return status;
}
