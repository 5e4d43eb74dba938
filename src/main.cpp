#include "App/ClipboardWiring.h"
#include "App/TerminationSignals.h"
#include "Platform/Host.h"
#include "Platform/UserDefaults.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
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

    // Records what is copied until the clipboard controller takes this over; on a termination
    // signal the history is written before the loop ends.
    ClipboardWiring clipboard(ConfigStore::shared(), FrontAppTracker::shared());
    TerminationSignals termination;
    clipboard.endOn(termination, [] { QApplication::quit(); });

    const int status = QApplication::exec();
    // Changes gathered for a later write go to disk before the process ends.
    Host::current().userDefaults().flush();
    return status;
}
