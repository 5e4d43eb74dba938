#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Platform/Permissions.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimWorld.h"
#include "Platform/Workspace.h"

#include <QUrl>

#include <gtest/gtest.h>

TEST(SimSystemSettings, OpeningAnAddressLaunchesOrActivatesItAndItsWindowShowsAfterTheDelay)
{
    SimHost::Scope sim;
    const QUrl accessibility(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    const QUrl paste(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard"));

    EXPECT_EQ(sim->systemSettings(), nullptr);
    ASSERT_TRUE(sim->host().workspace().open(QUrl(QStringLiteral("https://example.com/"))));
    EXPECT_EQ(sim->systemSettings(), nullptr);  // other addresses are not its own

    ASSERT_TRUE(sim->host().workspace().open(accessibility));
    auto settings = sim->systemSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(sim->desktop().frontApplication()->bundleID, QStringLiteral("com.apple.systempreferences"));
    EXPECT_FALSE(settings->windowNumber().has_value());
    sim->clock().advance(0.29);
    EXPECT_FALSE(settings->windowNumber().has_value());
    sim->clock().advance(0.02);
    ASSERT_TRUE(settings->windowNumber().has_value());
    const auto window = sim->simWindows().window(*settings->windowNumber());
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->pid, settings->pid());
    EXPECT_EQ(window->layer, 0);
    EXPECT_EQ(window->bounds.size, (Size{780, 560}));

    // A second address goes to the same process and window.
    sim->desktop().activate(sim->desktop().ownApplication().pid);
    ASSERT_TRUE(sim->host().workspace().open(paste));
    EXPECT_EQ(sim->systemSettings(), settings);
    EXPECT_EQ(sim->desktop().frontApplication()->pid, settings->pid());
    const auto number = settings->windowNumber();
    sim->clock().advance(1.0);
    EXPECT_EQ(settings->windowNumber(), number);
    EXPECT_EQ(settings->panes(), (QStringList{QStringLiteral("com.apple.preference.security?Privacy_Accessibility"),
                                              QStringLiteral("com.apple.preference.security?Privacy_Pasteboard")}));

    settings->closeWindow();
    EXPECT_FALSE(sim->simWindows().window(*number).has_value());
    settings->quit();
    EXPECT_EQ(sim->systemSettings(), nullptr);
    EXPECT_TRUE(sim->desktop().frontApplication()->isOwn);
}

TEST(SimSystemSettings, ItsWindowMayNeverShowOrShowAtOnceAndAQuitBeforeItShowsLeavesNone)
{
    const QUrl pane(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"));
    {
        SimHost::Scope sim;
        SimSystemSettings::Behaviour never;
        never.windowDelay = std::nullopt;
        sim->setSystemSettingsBehaviour(never);
        ASSERT_TRUE(sim->host().workspace().open(pane));
        sim->clock().advance(60.0);
        EXPECT_FALSE(sim->systemSettings()->windowNumber().has_value());
    }
    {
        SimHost::Scope sim;
        SimSystemSettings::Behaviour atOnce;
        atOnce.windowDelay = Duration::zero();
        atOnce.frame = Rect{{10, 40}, {640, 480}};
        sim->setSystemSettingsBehaviour(atOnce);
        ASSERT_TRUE(sim->host().workspace().open(pane));
        const auto number = sim->systemSettings()->windowNumber();
        ASSERT_TRUE(number.has_value());
        EXPECT_EQ(sim->simWindows().window(*number)->bounds, (Rect{{10, 40}, {640, 480}}));
    }
    {
        SimHost::Scope sim;
        ASSERT_TRUE(sim->host().workspace().open(pane));
        auto settings = sim->systemSettings();
        const int pid = settings->pid();
        settings->quit();
        settings.reset();
        sim->clock().advance(1.0);
        EXPECT_TRUE(sim->simWindows().windows(pid).empty());
    }
}

TEST(SimSystemSettings, EachPaneTitlesTheWindowAndListsTheProgramOnlyWhereTheSystemKnowsIt)
{
    const QString security = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const struct {
        const char* pane;
        int major;
        QLocale locale;
        const char* title;
    } titles[] = {
        {"Privacy_Accessibility", 15, chinese, "辅助功能"},
        {"Privacy_Accessibility", 27, chinese, "设备控制和数据访问"},
        {"Privacy_Accessibility", 15, QLocale(QLocale::English), "Accessibility"},
        {"Privacy_ListenEvent", 15, chinese, "输入监控"},
        {"Privacy_Pasteboard", 15, chinese, "粘贴"},
        {"Privacy_Pasteboard", 27, QLocale(QLocale::English), "Paste from Other Apps"},
        {"Privacy_AllFiles", 15, chinese, "完全磁盘访问权限"},
    };
    for (const auto& c : titles) {
        SCOPED_TRACE(std::string(c.pane) + " " + std::to_string(c.major));
        EXPECT_EQ(SimSystemSettings::paneTitle(SimSystemSettings::paneOf(QUrl(security + QString::fromLatin1(c.pane))), c.major,
                                               c.locale),
                  QString::fromUtf8(c.title));
    }
    EXPECT_EQ(SimSystemSettings::paneTitle(
                  SimSystemSettings::paneOf(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.BluetoothSettings"))), 15,
                  chinese),
              QStringLiteral("蓝牙"));

    // The window's texts: its title, then the applications of the pane's list.
    SimHost::Scope sim;
    SimSystemSettings::Behaviour behaviour;
    behaviour.windowDelay = Duration::zero();
    behaviour.locale = chinese;
    sim->setSystemSettingsBehaviour(behaviour);
    auto texts = [&] {
        QStringList found;
        const auto number = sim->systemSettings()->windowNumber();
        std::function<void(const AXUIElement&)> visit = [&](const AXUIElement& e) {
            for (const char* attribute : {"AXTitle", "AXValue"})
                if (const auto v = sim->world().accessibility.attribute(e, QString::fromLatin1(attribute)); v && v->string())
                    found << *v->string();
            AXAnyValue children;
            if (sim->host().accessibility().copyAttributeValue(e, QStringLiteral("AXChildren"), children) == AXError::success
                && children.array())
                for (const AXAnyValue& child : *children.array()) visit(*child.element());
        };
        AXAnyValue window;
        EXPECT_EQ(
            sim->host().accessibility().copyAttributeValue(sim->host().accessibility().application(sim->systemSettings()->pid()),
                                                           QStringLiteral("AXFocusedWindow"), window),
            AXError::success);
        EXPECT_TRUE(number.has_value());
        if (window.element()) visit(*window.element());
        return found;
    };
    auto& perms = sim->simPermissions();
    perms.setPasteboardAccessBehavior(SystemPermissions::pasteboardDefault);
    ASSERT_TRUE(sim->host().workspace().open(QUrl(security + QStringLiteral("Privacy_Accessibility"))));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("辅助功能"), QStringLiteral("Terminal"), QStringLiteral("Finder"),
                                    QStringLiteral("Tovrane")}));
    ASSERT_TRUE(sim->host().workspace().open(QUrl(security + QStringLiteral("Privacy_Pasteboard"))));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("粘贴"), QStringLiteral("Terminal"), QStringLiteral("Finder")}));
    perms.setPasteboardAccessBehavior(SystemPermissions::pasteboardAsk);
    ASSERT_TRUE(sim->host().workspace().open(QUrl(security + QStringLiteral("Privacy_Pasteboard"))));
    EXPECT_TRUE(texts().contains(QStringLiteral("Tovrane")));
    ASSERT_TRUE(sim->host().workspace().open(QUrl(security + QStringLiteral("Privacy_AllFiles"))));
    EXPECT_FALSE(texts().contains(QStringLiteral("Tovrane")));
    // Asked to quit through the workspace, it goes with its window.
    const int pid = sim->systemSettings()->pid();
    EXPECT_TRUE(sim->host().workspace().terminate(pid));
    EXPECT_EQ(sim->systemSettings(), nullptr);
    EXPECT_FALSE(sim->host().workspace().terminate(pid));
    EXPECT_FALSE(sim->host().workspace().terminate(sim->desktop().ownApplication().pid));
}
