#include "App/UpdateView.h"
#include "App/UpdateWindowController.h"

#include "Platform/Sim/SimHost.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "Updates/Updater.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include "XServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

const QString chineseNotes = QStringLiteral(
    "这一版让剪贴板历史更快，并修复了截图的几个问题。感谢大家的反馈！\n"
    "The clipboard history is faster and several capture issues are fixed. Thanks for your feedback!\n\n"
    "## What's New\n"
    "- ✨ 剪贴板历史支持按**分组**筛选\n  Filter the clipboard history by **group**\n"
    "- 🛠️ 修复长截图偶尔错位的问题\n  Fixed long screenshots that were sometimes misaligned\n"
    "- 文件搜索更快，`Ctrl` 双击即可打开\n  Faster file search; double-tap `Ctrl` to open it\n");

}  // namespace

TEST(UpdateWindowScreenshots, EveryState)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    TempFolder folder;
    const QString app = folder.path() + QStringLiteral("/Tovrane.app");
    QDir().mkpath(app + QStringLiteral("/Contents"));
    QFile plist(app + QStringLiteral("/Contents/Info.plist"));
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                "<key>CFBundleShortVersionString</key><string>1.0.0</string></dict></plist>");
    plist.close();
    Updater::Options options;
    options.bundle = AppBundle::at(app);
    auto updater = std::make_shared<Updater>(options);
    UpdateWindowController controller(updater);

    // Under xcb (the run on an X server below) the windows are grabbed from the server into x11/.
    const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    const QString out = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/updates")
                                        + (onX11 ? QStringLiteral("/x11") : QString()));
    ASSERT_TRUE(QDir().mkpath(out));
    const ReleaseInfo release{QStringLiteral("1.4.0"), QUrl(QStringLiteral("https://rel.example/1.4.0")), chineseNotes,
                              std::nullopt};

    struct State {
        const char* name;
        Updater::Activity activity;
        std::optional<ReleaseInfo> available;
        std::optional<QString> problem;
        bool lastCheckFailed;
        bool english;
    };
    const State states[] = {
        {"checking", Updater::Activity::checking(), std::nullopt, std::nullopt, false, false},
        {"up-to-date", Updater::Activity::none(), std::nullopt, std::nullopt, false, false},
        {"failed-check", Updater::Activity::none(), std::nullopt, QStringLiteral("更新服务返回了错误（500）。"), true, false},
        {"release-chinese", Updater::Activity::none(), release, std::nullopt, false, false},
        {"release-english", Updater::Activity::none(), release, std::nullopt, false, true},
        {"downloading-42", Updater::Activity::downloading(0.42), release, std::nullopt, false, false},
        {"installing", Updater::Activity::installing(), release, std::nullopt, false, false},
        {"failed-install", Updater::Activity::none(), release, QStringLiteral("下载的文件不完整，请重试。"), false, false},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        Localization::settle({state.english ? QStringLiteral("en") : QStringLiteral("zh-Hans")},
                             state.english ? AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")) : QString());
        updater->available = state.available;
        updater->activity = state.activity;
        updater->problem = state.problem;
        updater->lastCheckFailed = state.lastCheckFailed;
        controller.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.show(false, {400, 400});
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QWidget* window = controller.window();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->width(), UpdateView::contentWidth);
        // Nothing clipped: every label gets the height its text needs at its width.
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->wordWrap()) continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        QImage image;
        if (onX11) {
            // From the server once the window is mapped and two grabs in a row agree.
            QImage last;
            const QDateTime deadline = QDateTime::currentDateTime().addSecs(10);
            while (QDateTime::currentDateTime() < deadline) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(20);  // the X server paints on its own time
                if (!window->windowHandle() || !window->windowHandle()->isExposed()) continue;
                last = std::exchange(image, window->screen()->grabWindow(window->winId()).toImage());
                if (!image.isNull() && image == last) break;
            }
        } else {
            image = window->grab().toImage();
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(out + u'/' + QString::fromLatin1(state.name) + QStringLiteral(".png")));
    }
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
}

// The same states on an X server of its own (Xvfb with openbox) with the xcb platform, grabbed from
// the server into build/screenshots/updates/x11/.
TEST(UpdateWindowScreenshotsOnX11, EveryStateOnARealXServer)
{
    QString why;
    const std::unique_ptr<XServer> server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    QProcess harness;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    harness.setProcessEnvironment(environment);
    harness.setProcessChannelMode(QProcess::MergedChannels);
    harness.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=UpdateWindowScreenshots.EveryState")});
    ASSERT_TRUE(harness.waitForFinished(300'000));
    const QByteArray output = harness.readAll();
    ASSERT_EQ(harness.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(harness.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/updates/x11"));
    for (const char* name : {"checking", "up-to-date", "failed-check", "release-chinese", "release-english", "downloading-42",
                             "installing", "failed-install"}) {
        const QFileInfo shot(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
        EXPECT_TRUE(shot.exists() && shot.lastModified() >= started) << name;
        const QImage image(shot.filePath());
        EXPECT_EQ(image.width(), 460) << name;
    }
}
