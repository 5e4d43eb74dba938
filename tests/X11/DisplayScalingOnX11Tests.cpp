// Display modes of a real X server (Xvfb) through RandR, and the display scaling model the running
// program builds from them. Nothing here switches a mode: a test run never changes a display.

#include "XServer.h"

#include "Platform/Linux/QtDisplays.h"
#include "Platform/Linux/RandrDisplayConfiguration.h"
#include "support/TempFolder.h"
#include "support/ThreadNames.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

// Xvfb's one output, "screen", with the one 1280 × 800 mode it was started with.
class DisplayScalingOnX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        s_server = XServer::start(&why, QStringLiteral("1280x800x24")).release();
        if (!s_server) s_why = new QString(why);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_why;
        s_why = nullptr;
    }
    void SetUp() override
    {
        if (!s_server) SKIP_OR_FAIL_WITHOUT_X_SERVER(*s_why);
    }

    static inline XServer* s_server = nullptr;
    static inline QString* s_why = nullptr;
};

TEST_F(DisplayScalingOnX11Test, TheVirtualScreenIsOneActiveMainDisplayWithOneModeWithoutARate)
{
    // Connected at once, and connected on the first question (as the program opens it): the same
    // answers, and no connection or thread of its own before that question.
    xcb_connection_t* sameServer = xcb_connect(s_server->display().toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(sameServer));
    const int threadsBefore = threadsNamed("Tovrane.RandR");
    for (const bool onFirstUse : {false, true}) {
        SCOPED_TRACE(onFirstUse ? "on first use" : "at once");
        // The last round's connection ends its thread as it goes; the kernel lists a joined thread
        // for a moment after the join returns.
        ASSERT_TRUE(waitUntil([&] { return threadsNamed("Tovrane.RandR") == threadsBefore; }));
        const auto config = onFirstUse ? RandrDisplayConfiguration::openOnFirstUse(s_server->display(), sameServer)
                                       : RandrDisplayConfiguration::open(s_server->display());
        ASSERT_TRUE(config);
        if (onFirstUse) {
            EXPECT_EQ(threadsNamed("Tovrane.RandR"), threadsBefore);
        }
        std::vector<DisplayConfiguration::DisplayID> online;
        ASSERT_EQ(config->onlineDisplayList(16, &online), DisplayConfiguration::success);
        // The thread names itself once it runs.
        EXPECT_TRUE(waitUntil([&] { return threadsNamed("Tovrane.RandR") == threadsBefore + 1; }));
        const DisplayConfiguration::DisplayID screen = QtDisplays::numberForName(QStringLiteral("screen"));
        ASSERT_EQ(online, (std::vector<DisplayConfiguration::DisplayID>{screen}));
        EXPECT_TRUE(config->isActive(screen));
        EXPECT_TRUE(config->isMain(screen));
        EXPECT_FALSE(config->mirrorsDisplay(screen));
        const auto current = config->currentMode(screen);
        ASSERT_TRUE(current);
        EXPECT_EQ(current->width, 1280);
        EXPECT_EQ(current->height, 800);
        EXPECT_EQ(current->pixelWidth, 1280);
        EXPECT_EQ(current->refreshRate, 0);
        EXPECT_TRUE(current->ioFlags & DisplayConfiguration::defaultModeFlag);
        const auto modes = config->allModes(screen, true);
        ASSERT_TRUE(modes);
        ASSERT_EQ(modes->size(), 1u);
        EXPECT_EQ(modes->front(), *current);
    }
    xcb_disconnect(sameServer);
}

TEST_F(DisplayScalingOnX11Test, TheProgramListsTheScreenAtOneHundredPerCentWithoutRefreshChoices)
{
    TempFolder home;
    const QStringList environment = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("HOME=") + home.path(),
                                     QStringLiteral("XDG_CONFIG_HOME=") + home.path() + QStringLiteral("/config"),
                                     QStringLiteral("XDG_DATA_HOME=") + home.path() + QStringLiteral("/data")};
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_display_scaling_helper");
    const QString said = home.file(QStringLiteral("said.txt"));
    s_server->spawn(
        {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" > \"$1\" 2>/dev/null"), helper, said},
        environment);
    QString answer;
    ASSERT_TRUE(waitUntil([&] {
        QFile file(said);
        if (file.open(QIODevice::ReadOnly)) answer = QString::fromUtf8(file.readAll());
        return answer.endsWith(QStringLiteral("end\n"));
    })) << answer.toStdString();
    const QString expected = QStringLiteral("%1 name=screen main=1 native=1280x800 options=1280x800@100 refresh= "
                                            "current=1280x800 limited=1\nend\n")
                                 .arg(QtDisplays::numberForName(QStringLiteral("screen")));
    EXPECT_EQ(answer, expected);
}
