// While another application (the Finder) is in use, asking for the settings window brings the
// program to the front with a visible key window of its own.
#include "App/SelfTest/SelfTest.h"

#include "Platform/ApplicationControl.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/PrivateTemporary.h"
#include "Shared/Window/FocusInspector.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {

// The program's key window when it is shown and is not the test window.
QWidget* settingsTestKeyWindow(const QWidget* testWindow)
{
    QWidget* key = QApplication::activeWindow();
    if (!key || key == testWindow || !key->isVisible()) return nullptr;
    return key;
}

}  // namespace

void SelfTest::settingsWindowTest(Next done)
{
    say(L("— 设置窗口"));

    // Made exclusively inside the private temporary folder, never reusing a folder already there.
    // Another run started in the same second (a second copy, a parallel test) may hold the
    // plain name: the next free "-2", "-3", … is taken then.
    const std::optional<PrivateTemporary::MadeFolder> folder = PrivateTemporary::makeFreeFolder(
        QStringLiteral("Tovrane自测-设置-%1").arg(QDateTime::currentSecsSinceEpoch()));
    const QString name = folder ? QFileInfo(folder->path).fileName() : QString();
    QString file;
    if (folder) {
        file = QDir(folder->path).filePath(QStringLiteral("测试文件.txt"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) out.write("Tovrane");
    }
    auto cleanUp = [this, folder, name, done = std::move(done)] {
        if (folder) {
            closeFinderWindows([&name](const QString& title) { return titleNames(title, name); });
            PrivateTemporary::removeFolder(*folder);
        }
        done();
    };
    auto skipped = [this, cleanUp] {
        say(L("跳过：没能打开 %@ 窗口", DesktopWords::fileManagerInLines()));
        countSkipped(1, L("没能打开 %@ 窗口", DesktopWords::fileManagerInLines()));
        cleanUp();
    };
    if (!folder) return skipped();

    revealInFinder(file, [=, this](bool shown) {
        if (!shown) return skipped();
        std::optional<Rect> finderFrame;
        for (const AXUIElement& window : finderWindows()) {
            // Thunar titles its window "folder - Thunar", pcmanfm with the folder alone.
            if (!titleNames(FocusInspector::string(window, QStringLiteral("AXTitle")), name)) continue;
            finderFrame = frame(window);
            break;
        }
        if (!finderFrame) return skipped();
        // A click into the Finder's window puts the Finder, not the program, in use.
        postClick({finderFrame->midX(), finderFrame->maxY() - 40}, std::nullopt);
        sleep(800, [=, this] {
            openSettings(std::nullopt);
            waitUntil(
                2,
                [this] {
                    const auto front = Workspace::current().frontmostApplication();
                    const std::optional<QString> frontID = front ? front->bundleIdentifier : std::nullopt;
                    return frontID == m_ownBundleID && settingsTestKeyWindow(window()) != nullptr;
                },
                [=, this](bool inFront) {
                    const auto front = Workspace::current().frontmostApplication();
                    const QString frontName = front && front->localizedName ? *front->localizedName : QStringLiteral("?");
                    const bool active = ApplicationControl::current().isActive();
                    check(L("正在用别的程序时，设置窗口到最前面"), inFront,
                          L("前台：%@，本程序%@激活", frontName, active ? L("已") : L("未")));
                    if (QWidget* key = settingsTestKeyWindow(window())) key->close();
                    cleanUp();
                });
        });
    });
}
