#include "App/ActiveMenuTracker.h"
#include "App/AppState.h"
#include "App/ClipboardWiring.h"
#include "App/StatusMenu.h"
#include "App/StatusMenuStandIns.h"
#include "App/TerminationSignals.h"
#include "Base/Log.h"
#include "Platform/Host.h"
#include "Platform/MenuTracking.h"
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
    // The status item and its menu, over stand-ins until the application delegate wires the real
    // controllers in.
    AppState state;
    ActiveMenuTracker activeMenus(MenuTrackingCenter::application(), true);
    StatusMenuStandIns standIns;
    const auto asked = [](const char* what) { return [what] { Log::app().notice(QString::fromUtf8(what)); }; };
    StatusMenu statusMenu(ConfigStore::shared(), state, standIns.clipboard, &activeMenus, asked("菜单：打开设置（尚未接入）"),
                          asked("菜单：打开性能设置（尚未接入）"), asked("菜单：打开剪贴板历史（尚未接入）"),
                          [](CaptureMode mode) {
                              Log::app().notice(QStringLiteral("菜单：截图 mode=%1（尚未接入）")
                                                    .arg(mode == CaptureMode::image ? "image" : "text"));
                          },
                          {standIns.performance, standIns.updater, standIns.pins});

    TerminationSignals termination;
    clipboard.endOn(termination, [] { QApplication::quit(); });

    const int status = QApplication::exec();
    // Changes gathered for a later write go to disk before the process ends.
    Host::current().userDefaults().flush();
    return status;
}
