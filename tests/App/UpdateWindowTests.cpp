#include "App/ReleaseNotesBox.h"
#include "App/UpdateView.h"
#include "App/UpdateWindowController.h"

#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/UserDefaults.h"
#include "Shared/UI/Symbol.h"
#include "Shared/Window/QtWindowFrame.h"
#include "Updates/Updater.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

ReleaseInfo releaseWith(const QString& version, const QString& notes = QString())
{
    return ReleaseInfo{version, QUrl(QStringLiteral("https://rel.example/") + version), notes, std::nullopt};
}

}  // namespace

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        sim->simDisplays().setDisplays(
            {SimDisplays::make(1, {{0, 0}, {1440, 900}}, true), SimDisplays::make(2, {{1440, 0}, {1920, 1080}})});
        const QString app = folder.path() + QStringLiteral("/Tovrane.app");
        QDir().mkpath(app + QStringLiteral("/Contents"));
        QFile plist(app + QStringLiteral("/Contents/Info.plist"));
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
        plist.write(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                    "<key>CFBundleShortVersionString</key><string>1.0.0</string></dict></plist>");
        plist.close();
        Updater::Options options;
        options.bundle = AppBundle::at(app);
        // An address no check may fetch: a check fails at once without the network.
        options.environment.insert(QStringLiteral("TOVRANE_UPDATE_FEED"), QStringLiteral("http://example.com/feed.json"));
        updater = std::make_shared<Updater>(options);
        controller = std::make_unique<UpdateWindowController>(updater);
    }
    void TearDown() override
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    UpdateView& shown()
    {
        controller->show(false, {100, 100});
        settle();
        return *controller->view();
    }

    std::vector<QString> buttons()
    {
        std::vector<QString> names;
        QWidget* controls = controller->view()->findChild<QWidget*>(QStringLiteral("controls"));
        if (!controls) return names;
        for (auto* button : controls->findChildren<QAbstractButton*>())
            if (button->isVisible()) names.push_back(button->objectName());
        return names;
    }

    std::optional<QString> labelText(const char* name)
    {
        auto* label = controller->view()->findChild<QLabel*>(QString::fromLatin1(name));
        if (!label || !label->isVisible()) return std::nullopt;
        return label->text();
    }

    SimHost::Scope sim;
    TempFolder folder;
    std::shared_ptr<Updater> updater;
    std::unique_ptr<UpdateWindowController> controller;
};

TEST_F(UpdateWindowTest, WhatEachStateShows)
{
    using A = Updater::Activity;
    struct Row {
        const char* what;
        A activity;
        std::optional<QString> release;
        std::optional<QString> problem;
        bool lastCheckFailed;
        bool skipped;
        const char* headline;
        const char* detail;  // nullptr: none
        std::vector<QString> buttons;
        const char* defaultButton;
    };
    const Row rows[] = {
        {"checking", A::checking(), std::nullopt, std::nullopt, false, false, "正在检查更新…", nullptr, {}, nullptr},
        {"up to date",
         A::none(),
         std::nullopt,
         std::nullopt,
         false,
         false,
         "已经是最新版本",
         "Tovrane 1.0.0 是目前最新的版本。",
         {QStringLiteral("ok")},
         "ok"},
        {"failed check",
         A::none(),
         std::nullopt,
         QStringLiteral("网络断了"),
         true,
         false,
         "检查更新失败",
         nullptr,
         {QStringLiteral("openSite"), QStringLiteral("retry")},
         "retry"},
        {"failed install",
         A::none(),
         QStringLiteral("1.1.0"),
         QStringLiteral("安装时出错（tar）。"),
         false,
         false,
         "Tovrane 1.1.0 可以更新了",
         "你现在用的是 1.0.0。更新后设置和授权都会保留。",
         {QStringLiteral("skip"), QStringLiteral("openSite"), QStringLiteral("retry")},
         "retry"},
        {"release and failed check",
         A::none(),
         QStringLiteral("1.1.0"),
         QStringLiteral("网络断了"),
         true,
         false,
         "检查更新失败",
         "你现在用的是 1.0.0。更新后设置和授权都会保留。",
         {QStringLiteral("skip"), QStringLiteral("openSite"), QStringLiteral("retry")},
         "retry"},
        {"release",
         A::none(),
         QStringLiteral("1.1.0"),
         std::nullopt,
         false,
         false,
         "Tovrane 1.1.0 可以更新了",
         "你现在用的是 1.0.0。更新后设置和授权都会保留。",
         {QStringLiteral("skip"), QStringLiteral("later"), QStringLiteral("install")},
         "install"},
        {"skipped release",
         A::none(),
         QStringLiteral("1.1.0"),
         std::nullopt,
         false,
         true,
         "Tovrane 1.1.0 可以更新了",
         "你现在用的是 1.0.0。更新后设置和授权都会保留。",
         {QStringLiteral("later"), QStringLiteral("install")},
         "install"},
        {"downloading",
         A::downloading(0.5),
         QStringLiteral("1.1.0"),
         std::nullopt,
         false,
         false,
         "Tovrane 1.1.0 可以更新了",
         "你现在用的是 1.0.0。更新后设置和授权都会保留。",
         {QStringLiteral("cancel")},
         nullptr},
        {"installing",
         A::installing(),
         QStringLiteral("1.1.0"),
         QStringLiteral("旧的问题"),
         false,
         false,
         "Tovrane 1.1.0 可以更新了",
         "你现在用的是 1.0.0。更新后设置和授权都会保留。",
         {},
         nullptr},
    };
    UpdateView& view = shown();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.skipped)
            updater->defaults.setString(Updater::skippedVersionKey, *row.release);
        else
            updater->defaults.remove(Updater::skippedVersionKey);
        updater->available = row.release ? std::optional(releaseWith(*row.release, QStringLiteral("说明。Notes.")))
                                         : std::nullopt;
        updater->activity = row.activity;
        updater->problem = row.problem;
        updater->lastCheckFailed = row.lastCheckFailed;
        settle();
        EXPECT_EQ(labelText("headline"), QString::fromUtf8(row.headline));
        EXPECT_EQ(labelText("detail"), row.detail ? std::optional(QString::fromUtf8(row.detail)) : std::nullopt);
        EXPECT_EQ(labelText("problem"), row.problem);
        EXPECT_EQ(buttons(), row.buttons);
        EXPECT_EQ(view.defaultButton() ? view.defaultButton()->objectName() : QString(),
                  row.defaultButton ? QString::fromUtf8(row.defaultButton) : QString());
        EXPECT_EQ(view.findChild<QProgressBar*>(QStringLiteral("spinner")) != nullptr, row.activity == A::checking());
        EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("notesPanel")) != nullptr, row.release.has_value());
        EXPECT_EQ(view.width(), UpdateView::contentWidth);
        if (row.activity.kind == A::Kind::downloading) {
            EXPECT_EQ(labelText("progressText"), QStringLiteral("正在下载 50%"));
        }
        if (row.activity.kind == A::Kind::installing) {
            EXPECT_EQ(labelText("progressText"), QStringLiteral("正在安装，装好后自动重新打开…"));
        }
    }
}

TEST_F(UpdateWindowTest, ActionsOfTheButtons)
{
    UpdateView& view = shown();
    updater->available = releaseWith(QStringLiteral("1.1.0"));
    updater->activity = Updater::Activity::downloading(0.42);
    settle();
    EXPECT_EQ(labelText("progressText"), QStringLiteral("正在下载 42%"));
    view.findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
    settle();
    EXPECT_EQ(updater->activity.value(), Updater::Activity::none());
    EXPECT_EQ(buttons(), (std::vector<QString>{QStringLiteral("skip"), QStringLiteral("later"), QStringLiteral("install")}));

    // "打开官网下载" and the release page open their pages; the window stays.
    updater->problem = QStringLiteral("x");
    settle();
    controller->view()->findChild<QAbstractButton*>(QStringLiteral("openSite"))->click();
    controller->view()->findChild<QAbstractButton*>(QStringLiteral("releasePageLink"))->click();
    EXPECT_EQ(sim->simWorkspace().openedURLs(),
              (QList<QUrl>{QUrl(QStringLiteral("https://updates.tovrane.invalid/projects/tovrane#downloads")),
                           QUrl(QStringLiteral("https://rel.example/1.1.0"))}));
    EXPECT_TRUE(controller->isVisible());

    // "重试" after a failed check checks again (and this address fails at once).
    updater->lastCheckFailed = true;
    settle();
    controller->view()->findChild<QAbstractButton*>(QStringLiteral("retry"))->click();
    settle();
    EXPECT_EQ(updater->problem.value(), QStringLiteral("更新信息无效，请稍后重试。"));

    // Escape is "以后再说": the window closes and the release stays.
    updater->problem = std::nullopt;
    settle();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(controller->view(), &escape);
    settle();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_TRUE(updater->available.value());

    // The skip link stores the version and closes.
    shown();
    controller->view()->findChild<QAbstractButton*>(QStringLiteral("skip"))->click();
    settle();
    EXPECT_EQ(updater->defaults.string(Updater::skippedVersionKey), QStringLiteral("1.1.0"));
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(controller->window(), nullptr);
}

TEST_F(UpdateWindowTest, PlacementOnShow)
{
    shown();
    QWidget* window = controller->window();
    ASSERT_TRUE(window);
    const Rect first = QtWindowFrame::frame(*window);
    EXPECT_GE(first.origin.x, 0);
    EXPECT_LT(first.maxX(), 1440);

    // Not activating a visible window changes nothing.
    QtWindowFrame::setFrame(*window, Rect{{50, 60}, first.size});
    const Rect moved = QtWindowFrame::frame(*window);
    controller->show(false, {2000, 500});
    EXPECT_EQ(QtWindowFrame::frame(*window), moved);

    // Activating for a pointer on the other screen centres it there.
    controller->show(true, {2000, 500});
    const Rect there = QtWindowFrame::frame(*window);
    EXPECT_GE(there.origin.x, 1440);
    EXPECT_NEAR(there.center().x, 1440 + 960, 2);

    // Closed and shown again: a fresh window, centred again.
    controller->close();
    settle();
    EXPECT_EQ(controller->window(), nullptr);
    controller->show(false, {100, 100});
    ASSERT_TRUE(controller->window());
    EXPECT_NEAR(QtWindowFrame::frame(*controller->window()).center().x, 720, 2);
}

TEST_F(UpdateWindowTest, NotesPanelAndMarkdown)
{
    EXPECT_EQ(UpdateView::downloadText(0.995), QStringLiteral("正在下载 100%"));
    EXPECT_EQ(UpdateView::downloadText(0.004), QStringLiteral("正在下载 0%"));
    EXPECT_EQ(UpdateView::downloadText(0.005), QStringLiteral("正在下载 1%"));

    const QString rendered = ReleaseNotesBox::markdown(QStringLiteral("**粗** `code` [链接](https://x.example)"));
    EXPECT_TRUE(rendered.contains(QStringLiteral("<b>粗</b>")));
    EXPECT_TRUE(rendered.contains(QStringLiteral("<code>code</code>")));
    EXPECT_TRUE(rendered.contains(QStringLiteral("<a href=\"https://x.example\">链接</a>")));
    EXPECT_TRUE(ReleaseNotesBox::markdown(QStringLiteral("# 标题")).contains(QStringLiteral("# 标题")));
    EXPECT_TRUE(ReleaseNotesBox::markdown(QStringLiteral("- 项")).contains(QStringLiteral("- 项")));
    const QString html = ReleaseNotesBox::markdown(QStringLiteral("<b>x</b> <img src=\"file:///etc/passwd\">"));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;")));
    EXPECT_TRUE(
        ReleaseNotesBox::markdown(QStringLiteral("[x](javascript:\"><b>)")).contains(QStringLiteral("&quot;&gt;&lt;b&gt;")));

    EXPECT_FALSE(ReleaseNotesBox::openLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(ReleaseNotesBox::openLink(QStringLiteral("javascript:alert(1)")));
    EXPECT_TRUE(sim->simWorkspace().openedURLs().isEmpty());
    EXPECT_TRUE(ReleaseNotesBox::openLink(QStringLiteral("https://x.example")));
    EXPECT_EQ(sim->simWorkspace().openedURLs().size(), 1);

    QString notes = QStringLiteral("## What's New\n");
    for (int i = 0; i < 30; ++i) notes += QStringLiteral("- 第 %1 项\n").arg(i);
    ReleaseNotesBox box(releaseWith(QStringLiteral("2.0"), notes));
    auto* panel = box.findChild<QScrollArea*>(QStringLiteral("notesPanel"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->height(), ReleaseNotesBox::maxPanelHeight);
    EXPECT_GT(panel->widget()->height(), ReleaseNotesBox::maxPanelHeight);
    const auto symbols = box.findChildren<QLabel*>(QStringLiteral("highlightSymbol"));
    ASSERT_EQ(symbols.size(), 30);
    EXPECT_EQ(symbols[0]->text(), QStringLiteral("•"));

    ReleaseNotesBox empty(releaseWith(QStringLiteral("2.0"), QStringLiteral("# 只有标题")));
    EXPECT_EQ(empty.findChild<QScrollArea*>(QStringLiteral("notesPanel")), nullptr);
    EXPECT_TRUE(empty.findChild<QAbstractButton*>(QStringLiteral("releasePageLink")));
}
