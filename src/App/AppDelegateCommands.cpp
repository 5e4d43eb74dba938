// Commands of the engines, the status menu and the program's own requests.
#include "App/AppDelegate.h"

#include "Platform/Workspace.h"

#include <QDir>
#include <QUrl>

void AppDelegate::run(const SystemCommand& command)
{
    using Case = SystemCommand::Case;
    switch (command.kind()) {
    case Case::capture: screenCapture().start(command.captureMode().value_or(CaptureMode::image), false); break;
    case Case::window:
        if (command.windowShortcut()) windowSnapper().handle(*command.windowShortcut());
        break;
    case Case::openFinder: Workspace::current().open(QUrl::fromLocalFile(QDir::homePath() + QLatin1Char('/'))); break;
    case Case::showDesktop: m_services.systemActions->showDesktop(); break;
    case Case::lockScreen: m_services.systemActions->lockScreen(); break;
    case Case::spotlight: m_services.systemActions->openSpotlight(); break;
    case Case::clipboardHistory:
        if (clipboard().panelLoaded() && clipboard().panelVisible())
            clipboard().close();
        else
            showClipboard();
        break;
    case Case::pastePlainText: clipboard().pastePlainTextNow(); break;
    case Case::finishScrollingCapture:
        if (screenCapture().scrolling()) screenCapture().requestScrollingFinish();
        break;
    case Case::cancelScrollingCapture:
        if (screenCapture().scrolling()) screenCapture().cancel();
        break;
    case Case::switchInputSource: m_services.systemActions->switchInputSource(); break;
    case Case::fileSearch:
        // Over the search panel, the clipboard panel hands the keyboard back to it.
        if (clipboard().panelLoaded() && clipboard().panelVisible() && fileSearch().panelLoaded() && fileSearch().panelVisible())
            clipboard().close();
        else
            clipboard().hide();
        fileSearch().summon(mouseLocation());
        break;
    case Case::missionControl: m_services.systemActions->missionControl(); break;
    }
}

void AppDelegate::showClipboard()
{
    DelegateServices::FileSearch& search = fileSearch();
    if (search.panelLoaded() && search.panelVisible())
        clipboard().show(search.clipboardHost(), mouseLocation());
    else
        clipboard().show(nullptr, mouseLocation());
}
