#include "App/TovraneMain.h"

#include "App/AppDelegate.h"
#include "App/CommandLine.h"
#include "App/FormerName.h"
#include "App/ProcessArguments.h"
#include "App/SingleInstance.h"
#include "App/StartupMode.h"
#include "App/TerminationSignals.h"
#include "Extraction/ContentExtractor.h"
#include "FileSearch/Index/FileIndex.h"
#include "Platform/Host.h"
#include "Platform/UserDefaults.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Updates/HttpSession.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <memory>
#include <cstdio>

int TovraneMain::main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Help, the version and a switch the program does not know end the run before anything starts.
    if (const auto decision = CommandLine::decide(arguments, AppBundle::main().shortVersion());
        decision.action != CommandLine::Decision::Action::run) {
        const QByteArray text = decision.text.toLocal8Bit();
        std::fputs(text.constData(), decision.action == CommandLine::Decision::Action::refuse ? stderr : stdout);
        return decision.exitStatus();
    }
    ProcessArguments::set(arguments);
    const StartupMode mode = startupMode(arguments);

    // The worker and the helper never create the application, take the instance lock or touch
    // the data folder.
    if (mode == StartupMode::worker) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGPIPE, SIG_IGN);
        ContentExtractor::runWorker();
    }
    if (mode == StartupMode::helper) {
        const auto request = ContentExtractor::helperRequest(arguments);
        std::signal(SIGTERM, SIG_DFL);
        ContentExtractor::runHelper(request->kind, request->path, request->ocr);
    }
    if (mode == StartupMode::transfer) HttpSession::runTransferProcess(argc, argv);

    // Before anything slow: a termination signal during start-up then still ends the run in order.
    TerminationSignals::installHandlers();
    LinuxHostOptions hostOptions;
    hostOptions.simulatedApplicationsOffX11 = mode == StartupMode::selfTest || mode == StartupMode::guideTest;
    // The file dialog test's fixture runs beside the program on the simulated desktop.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--self-test-file-dialog"));
        mode == StartupMode::selfTest && at >= 0 && at + 2 < arguments.size()) {
        LinuxHostOptions::FileDialogFixture fixture;
        fixture.folder = arguments[at + 1].toStdString();
        fixture.marker = arguments[at + 2].toStdString();
        fixture.fromFinder = arguments.contains(QStringLiteral("--from-finder"));
        fixture.finderDenied = arguments.contains(QStringLiteral("--finder-denied"));
        hostOptions.fileDialogFixture = fixture;
    }
    Host::install(makeLinuxHost(hostOptions));

    chooseLinuxQtPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    QApplication::setOrganizationName(QStringLiteral("Tovrane"));
    QApplication::setQuitOnLastWindowClosed(false);
    // After the application object, which finding the bundle needs.
    FormerName::atLaunch(mode != StartupMode::normal);

    // One instance per user in normal operation; the scripted test runs keep their own history and
    // run beside it.
    std::unique_ptr<SingleInstance> instance;
    if (mode == StartupMode::normal) {
        const std::optional<QString> runtime = SingleInstance::runtimeFolder();
        if (!runtime) {
            std::fputs("Tovrane: the user's runtime folder is missing or not private (mode 0700); "
                       "cannot make sure only one instance runs\n",
                       stderr);
            return 1;
        }
        instance = std::make_unique<SingleInstance>(*runtime);
        switch (instance->acquire(arguments)) {
        case SingleInstance::Outcome::primary: break;
        case SingleInstance::Outcome::forwarded: return 0;
        case SingleInstance::Outcome::noAnswer:
        case SingleInstance::Outcome::failed:
            std::fprintf(stderr, "Tovrane: %s\n", instance->error().toLocal8Bit().constData());
            return 1;
        }
    }

    Host::current().start();
    Localization::settleForProcess();
    Localization::installToolkitTranslations();

    DelegateServices services = DelegateServices::program();
    // The file search controller drives the file-name index once it is made. The index, if any:
    // stopped before the program ends, so that no scan still runs while the process tears down
    // what it reads.
    auto started = std::make_shared<std::weak_ptr<FileIndex>>();
    services.makeFileSearch = [started, make = std::move(services.makeFileSearch)] {
        *started = FileIndex::shared();
        return make();
    };
    services.prepareFileIndexForQuit = [started] {
        const std::shared_ptr<FileIndex> index = started->lock();
        if (!index) return;
        // The drives changed since their last save are saved first, within its own short limit.
        index->prepareForQuit();
        index->stop(false);
        // A scan under way stops at its next folder; the work the stop queued runs after it.
        index->scanQueue().sync([] {});
        index->watchQueue().sync([] {});
        index->queue().sync([] {});
    };
    AppDelegate delegate(std::move(services));
    if (instance)
        instance->onReopen = [&delegate](const QStringList& forwarded) { delegate.applicationShouldHandleReopen(forwarded); };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });

    QApplication::exec();
    delegate.applicationWillTerminate();
    // Changes gathered for a later write go to disk before the process ends.
    UserDefaults::current().flush();
    return delegate.exitStatus();
}
