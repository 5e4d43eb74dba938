#include "ControllerTestSupport.h"
#include "ItemBuilders.h"
#include "Platform/FolderChooser.h"
#include "Platform/HostServices.h"
#include "Platform/SystemSound.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class ClipboardItemActionsTest : public ControllerTest {
protected:
    ClipboardItemActionsTest()
        : chooser(sim->services().service<FolderChooser>([] { return std::make_shared<ScriptedFolderChooser>(); })),
          beeps(sim->services().service<SystemSound>())
    {
        makeController();
    }
    ScriptedFolderChooser& scripted() { return static_cast<ScriptedFolderChooser&>(*chooser); }
    void save(const std::vector<ClipboardItem>& items, bool merged)
    {
        controller->saveAsFiles(items, merged);
        controller->finishFileWrites();
        deliver();
    }
    QString feedback() { return controller->model().copyFeedback().value_or(QString()); }

    std::shared_ptr<FolderChooser> chooser;
    std::shared_ptr<SystemSound> beeps;
};

TEST_F(ClipboardItemActionsTest, SavingWritesIntoTheChosenFolderAndShowsTheFiles)
{
    std::shared_ptr<SimFinder> finder = sim->launch<SimFinder>();
    movePointer({400, 400});
    showAtPointer();
    controller->model().toggleWindowPin();
    const QString folder = temp.file(QStringLiteral("chosen"));
    scripted().answer(folder);
    save({makeTextItem(QStringLiteral("one")), makeTextItem(QStringLiteral("two"))}, false);

    ASSERT_EQ(scripted().requests().size(), 1u);
    EXPECT_EQ(scripted().requests()[0].prompt, QStringLiteral("保存到这里"));
    EXPECT_EQ(scripted().requests()[0].message, QStringLiteral("选择保存文件的文件夹"));
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_EQ(feedback(), QStringLiteral("已保存 2 个文件"));
    const QList<QList<QUrl>> revealed = sim->simWorkspace().revealedSelections();
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(revealed[0], (QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("/one.txt")),
                                        QUrl::fromLocalFile(folder + QStringLiteral("/two.txt"))}));
    EXPECT_EQ(finder->folder(), folder);
    EXPECT_EQ(finder->selection(), (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
    ASSERT_TRUE(sim->desktop().frontApplication());
    EXPECT_EQ(sim->desktop().frontApplication()->pid, finder->pid());

    // Merged: the other message; an unpinned panel hides before the dialog.
    controller->model().toggleWindowPin();
    scripted().answer(folder);
    save({makeTextItem(QStringLiteral("one")), makeTextItem(QStringLiteral("two"))}, true);
    EXPECT_EQ(scripted().requests()[1].message, QStringLiteral("选择合并保存文件的文件夹"));
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/one (2).txt")));
    EXPECT_EQ(beeps->beepCount(), 0);
}

// Files that land after the controller has gone are not shown, nor is their failure sounded: a
// released controller asks nothing more of the desktop it was given.
TEST_F(ClipboardItemActionsTest, SavesThatEndAfterTheControllerIsReleasedAskNothingOfTheDesktop)
{
    struct Case {
        const char* name;
        bool fails;
    } cases[] = {{"saved", false}, {"failed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeController();
        QString folder = temp.file(QStringLiteral("late-") + QLatin1String(c.name));
        if (c.fails) {
            // A folder below a regular file cannot be written.
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            folder += QStringLiteral("/sub");
        }
        scripted().answer(folder);
        controller->saveAsFiles({makeTextItem(QStringLiteral("late"))}, false);
        controller->finishFileWrites();
        controller.reset();
        deliver();
        EXPECT_TRUE(sim->simWorkspace().revealedSelections().isEmpty());
        EXPECT_EQ(beeps->beepCount(), 0);
    }
}

TEST_F(ClipboardItemActionsTest, NothingToSaveACancelAndATotalFailure)
{
    ClipboardItem image;
    image.id = QUuid::createUuid();
    image.kind = ClipboardItem::Kind::image;  // without an image file: nothing to save
    save({image}, false);
    EXPECT_EQ(feedback(), QStringLiteral("没有可保存的内容"));
    EXPECT_TRUE(scripted().requests().empty());

    save({makeTextItem(QStringLiteral("x"))}, false);  // no answer queued: cancelled
    EXPECT_EQ(scripted().requests().size(), 1u);
    EXPECT_TRUE(sim->simWorkspace().revealedSelections().isEmpty());

    // A folder below a regular file cannot be written; the panel is hidden: one beep.
    QFile blocker(temp.file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    scripted().answer(temp.file(QStringLiteral("blocker/sub")));
    save({makeTextItem(QStringLiteral("x"))}, false);
    EXPECT_EQ(beeps->beepCount(), 1);
    EXPECT_TRUE(sim->simWorkspace().revealedSelections().isEmpty());
}

TEST_F(ClipboardItemActionsTest, OpeningALinkOrRevealingFilesThatAreStillThere)
{
    controller->openExternal(makeTextItem(QStringLiteral("  https://example.com/a b\n")));
    controller->openExternal(makeTextItem(QStringLiteral(" https://example.com/page \n")));
    controller->openExternal(makeTextItem(QStringLiteral("just text")));
    EXPECT_EQ(sim->simWorkspace().openedURLs(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/page"))});

    QList<QUrl> gone;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) gone.append(QUrl::fromLocalFile(temp.file(QString::fromUtf8(name))));
    controller->openExternal(makeFilesItem(gone));
    EXPECT_EQ(feedback(), QStringLiteral("部分文件已移动、删除或暂不可用"));
    EXPECT_TRUE(sim->simWorkspace().revealedSelections().isEmpty());

    controller->model().clearFeedback();
    QFile kept(gone[1].toLocalFile());
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    controller->openExternal(makeFilesItem(gone));
    EXPECT_EQ(sim->simWorkspace().revealedSelections(), QList<QList<QUrl>>{QList<QUrl>{gone[1]}});
    EXPECT_TRUE(feedback().isEmpty());
}

TEST(ClipboardImageEditorFrame, TheWindowFitsTheImageWithinTheScreenArea)
{
    struct Case {
        Size pixels;
        double scale;
        Rect area;
        Size size;
    };
    const std::vector<Case> cases = {
        {{2000, 1000}, 2, {0, 0, 1440, 875}, {1040, 640}},
        {{10, 10}, 2, {0, 0, 1440, 875}, {540, 360}},  // never below 540 × 360 …
        {{10, 10}, 2, {0, 0, 500, 300}, {420, 220}},  // … nor above the area less 80
        {{8000, 8000}, 1, {0, 0, 1000, 1000}, {820, 820}},  // a large image takes 82 % of the area
    };
    for (const Case& c : cases) {
        const Rect exact(c.area.midX() - c.size.width / 2, c.area.midY() - c.size.height / 2, c.size.width, c.size.height);
        const Rect frame = ClipboardController::imageEditorFrame(c.pixels, c.scale, c.area);
        EXPECT_EQ(frame, exact.integral());
        EXPECT_LE(frame.width() - c.size.width, 1.0);
        EXPECT_LE(frame.height() - c.size.height, 1.0);
    }
}
