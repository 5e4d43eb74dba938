// Termination: the signal, and the ordered shutdown.
#include "App/AppDelegate.h"

#include "App/AppState.h"
#include "App/TerminationSignals.h"
#include "App/TestRuns.h"
#include "Base/Log.h"
#include "EventTap/EventTapService.h"
#include "Platform/ApplicationControl.h"
#include "Shared/PrivateTemporary.h"

#include <QDir>
#include <QFileInfo>

void AppDelegate::handleTerminationSignal()
{
    if (m_terminationSignal) return;
    m_terminationSignal = std::make_unique<TerminationSignals>();
    connect(m_terminationSignal.get(), &TerminationSignals::received, this, [] { ApplicationControl::current().terminate(); });
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated) return;
    m_terminated = true;

    m_permissionTimer.reset();
    m_permissionTimerInterval = 0;
    m_maintenanceTimer.reset();
    m_workspaceObservers.clear();
    m_appObservers.clear();

    // The history is written first: the steps below can wait several seconds, and a session that
    // ends or a service manager that kills the process after its grace period must not lose the
    // last copies. Nothing can be added meanwhile, since the main thread is busy here.
    if (m_clipboard && !SelfTest::isRequested()) {
        m_clipboard->setSaveScheduled(false);
        if (!m_clipboard->enqueueSave(true)) Log::clipboard().error(QStringLiteral("退出时保存剪贴板历史失败"));
    }

    if (m_eventTaps) m_eventTaps->stop();
    if (m_services.stopPerformanceMonitor) m_services.stopPerformanceMonitor();
    m_pointer->restore();
    m_cursor->set(systemCursorScale(), false);
    if (m_services.prepareFileIndexForQuit) m_services.prepareFileIndexForQuit();
    if (m_services.prepareContentIndexForQuit) m_services.prepareContentIndexForQuit();
    if (m_services.terminateAllHelpers) m_services.terminateAllHelpers();
    if (m_clipboard) {
        if (m_clipboard->fileToastLoaded()) m_clipboard->hideFileToast();
        m_clipboard->sync().stop();
    }
    if (m_services.cleanDragCache) m_services.cleanDragCache();

    if (SelfTest::isRequested()) removeSelfTestFolder();
}

void AppDelegate::removeSelfTestFolder()
{
    if (!m_selfTestFolder || m_selfTestFolder->isEmpty()) return;
    m_clipboard.reset();  // the store lets go of its files first
    removeSelfTestHistory();
}

void AppDelegate::removeSelfTestHistory()
{
    // Only the folder this process made, and only while it is still a real folder of ours: what
    // was put in its place (a link) is left alone and never followed.
    if (!m_selfTestFolder || m_selfTestFolder->isEmpty()) return;
    const QString path = *m_selfTestFolder;
    if (PrivateTemporary::isPrivateFolder(path)) {
        if (!QDir(path).removeRecursively()) Log::app().error(QStringLiteral("自测的剪贴板文件夹删不掉：%1").arg(path));
    } else if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        Log::app().error(QStringLiteral("自测的剪贴板文件夹已被替换，未删除：%1").arg(path));
    }
}
