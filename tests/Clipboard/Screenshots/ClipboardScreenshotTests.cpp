#include "ScreenshotHarness.h"

#include "Capture/ScreenPins.h"
#include "Clipboard/Panel/ClipboardPanelView.h"
#include "Clipboard/Panel/ClipboardRowParts.h"
#include "Clipboard/Previews/ClipboardHoverCard.h"
#include "Clipboard/Previews/ClipboardHoverPreview.h"
#include "Clipboard/Previews/ClipboardImageLightbox.h"
#include "ClipboardStore/ClipboardImageView.h"
#include "Platform/Host.h"
#include "Shared/UI/SearchField.h"
#include "XServer.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QCursor>

namespace {

// What the harness writes; the X11 run checks that each came out of it.
const QStringList shotNames{
    QStringLiteral("list-below-caret"),      QStringLiteral("list-above-caret"), QStringLiteral("list-tall"),
    QStringLiteral("list-hovered-row"),      QStringLiteral("list-batch"),       QStringLiteral("list-quick-paste-numbers"),
    QStringLiteral("lightbox-beside-panel"), QStringLiteral("card-text"),        QStringLiteral("card-picture"),
    QStringLiteral("card-colour"),           QStringLiteral("card-files"),       QStringLiteral("card-masked"),
    QStringLiteral("pin-text-card"),         QStringLiteral("list-before-copy"), QStringLiteral("list-after-copy")};

}  // namespace

using ClipboardScreenshots = ScreenshotHarness;

// Below the caret the first result is the top row; above it the list is turned round, the first
// result the bottom row nearest the caret, the pinned section furthest from it.
TEST_F(ClipboardScreenshots, TheListBelowAndAboveTheCaret)
{
    for (const bool above : {false, true}) {
        openPanel(above);
        ClipboardRow* first = rowOf(controller->model().results().at(0).id);
        ClipboardRow* second = rowOf(controller->model().results().at(1).id);
        ASSERT_TRUE(first && second) << above;
        const int firstY = first->mapToGlobal(QPoint(0, 0)).y(), secondY = second->mapToGlobal(QPoint(0, 0)).y();
        EXPECT_EQ(firstY > secondY, above) << "first row at " << firstY << ", second at " << secondY;
        const QRect panel = controller->panel().frameGeometry();
        EXPECT_TRUE(panel.contains(first->mapToGlobal(first->rect().center())));
        EXPECT_TRUE(expectChineseDrawn(&controller->panel(), QStringLiteral("the list")));
        save(shoot({&controller->panel()}), above ? QStringLiteral("list-above-caret") : QStringLiteral("list-below-caret"));
    }
}

// A copy made while the panel is open becomes the first row after the pinned section and moves
// every row after it down one: each moved row draws as it did before, the long new text in two
// lines cut with "…".
TEST_F(ClipboardScreenshots, ANewCopyMovesEveryRowDown)
{
    openPanel(false);
    save(shoot({&controller->panel()}), QStringLiteral("list-before-copy"));
    const auto firstUnpinned = [&] {
        const ClipboardResults& results = controller->model().results();
        for (std::size_t i = 0; i < results.size(); ++i)
            if (!results.at(i).pinned) return i;
        return results.size();
    };
    const std::size_t place = firstUnpinned();
    ASSERT_LT(place, controller->model().results().size());
    const QUuid movedID = controller->model().results().at(place).id;
    sim->clock().advance(3);
    history->add(textCapture(QStringLiteral("会议纪要：下周一上午十点在三楼会议室讨论新版本的发布计划，请各组提前准备演示材料。"
                                            "Agenda: release plan, demo, budget review and the next steps for every team.")),
                 200, 0, false, now());
    const QUuid addedID = history->items().back().id;
    settle();
    const ClipboardResults& results = controller->model().results();
    ASSERT_GT(results.size(), place + 1);
    EXPECT_EQ(results.at(place).id, addedID);
    EXPECT_EQ(results.at(place + 1).id, movedID);
    ClipboardRow* added = rowOf(addedID);
    ClipboardRow* moved = rowOf(movedID);
    ASSERT_TRUE(added && moved);
    EXPECT_LT(added->mapToGlobal(QPoint(0, 0)).y(), moved->mapToGlobal(QPoint(0, 0)).y());
    const QStringList lines = added->findChild<TwoLineText*>(QStringLiteral("preview"))->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    EXPECT_TRUE(expectChineseDrawn(&controller->panel(), QStringLiteral("the list after a copy")));
    save(shoot({&controller->panel()}), QStringLiteral("list-after-copy"));
}

// The history at the tallest remembered panel height, for a reviewer: the pinned section, a note
// with its colour, the pending files of another device, a colour swatch and a masked text (the
// pictures and files further down show beside their hover cards).
TEST_F(ClipboardScreenshots, TheHistoryInATallPanel)
{
    Host::current().userDefaults().setNumber(ClipboardController::panelHeightKey, 780);
    openPanel(false);
    EXPECT_EQ(controller->panel().height(), 780);
    for (const QUuid& id : {pinnedNoteID, noteID, pendingID, colourID, maskedID})
        EXPECT_TRUE(rowOf(id)) << "a row of the fixture is out of view";
    save(shoot({&controller->panel()}), QStringLiteral("list-tall"));
}

TEST_F(ClipboardScreenshots, AHoveredRowABatchAndTheQuickPasteNumbers)
{
    openPanel(false);
    ClipboardPanelModel& model = controller->model();

    ASSERT_TRUE(hoverRow(chineseID));
    settle();
    ASSERT_EQ(model.hoveredID(), chineseID);
    ClipboardRow* hovered = rowOf(chineseID);
    ASSERT_TRUE(hovered);
    int buttons = 0;
    for (QAbstractButton* button : hovered->findChildren<QAbstractButton*>())
        if (button->isVisible()) {
            ++buttons;
            const QRect inRow(button->mapTo(hovered, QPoint(0, 0)), button->size());
            EXPECT_TRUE(hovered->rect().contains(inRow)) << "a hover action sticks out of its row";
        }
    EXPECT_GE(buttons, 4) << "the hover actions: preview, paste, pin, more";
    save(shoot({&controller->panel()}), QStringLiteral("list-hovered-row"));
    // The pointer leaves the panel: no row is hovered.
    QCursor::setPos(controller->panel().frameGeometry().topLeft() - QPoint(20, 20));
    settle();
    EXPECT_EQ(model.hoveredID(), std::nullopt);

    model.setBatchIDs({pinnedNoteID, chineseID, pinnedID});
    save(shoot({&controller->panel()}), QStringLiteral("list-batch"));
    model.setBatchIDs({});

    // Option held while the panel has the keyboard (Qt's Alt is Option).
    controller->panel().activateWindow();
    ASSERT_TRUE(waitUntil([&] { return controller->panel().isActiveWindow(); }));
    QWidget* field = controller->panel().findChild<ClipboardPanelView*>()->searchField();
    field->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(field, &down);
    ASSERT_TRUE(model.showsQuickPasteNumbers());
    save(shoot({&controller->panel()}), QStringLiteral("list-quick-paste-numbers"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Alt, {});
    QApplication::sendEvent(field, &up);
    EXPECT_FALSE(model.showsQuickPasteNumbers());
}

// The hover card beside the panel, through the model's hovered row and the controller's content,
// 0.36 s later on the fake clock.
TEST_F(ClipboardScreenshots, HoverCardsBesideThePanel)
{
    openPanel(false);
    struct Case {
        QUuid id;
        QString name;
        bool chinese;
    };
    for (const Case& c : std::vector<Case>{{chineseID, QStringLiteral("card-text"), true},
                                           {pictureID, QStringLiteral("card-picture"), true},
                                           {colourID, QStringLiteral("card-colour"), false},
                                           {filesID, QStringLiteral("card-files"), true},
                                           {maskedID, QStringLiteral("card-masked"), true}}) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(hoverRow(c.id));
        for (int i = 0; i < 40; ++i) sim->clock().advance(0.01);
        deliver();
        ASSERT_EQ(controller->model().hoveredID(), c.id);
        HoverPreviewPanel* card = controller->hoverPreview().panel();
        ASSERT_TRUE(card && card->isVisible());
        ASSERT_EQ(card->card()->payload().item.id, c.id);
        if (auto* image = card->findChild<ClipboardImageView*>()) {
            ASSERT_TRUE(waitUntil([&] { return image->shownImage().has_value(); }));
        }
        const QRect panel = controller->panel().frameGeometry(), beside = card->frameGeometry();
        EXPECT_FALSE(panel.intersects(beside)) << "the card covers the panel";
        EXPECT_EQ(expectChineseDrawn(card, c.name), c.chinese);
        // The card's content stands on its translucent background: nothing inside paints a
        // ground of its own (a scroll area fills its widget's background unless told not to).
        for (QWidget* inside : card->card()->findChildren<QWidget*>())
            if (inside->isVisible() && inside->objectName() != QLatin1String("hoverCardBackground")) {
                EXPECT_FALSE(inside->autoFillBackground()) << inside->metaObject()->className();
            }
        save(shoot({&controller->panel(), card}), c.name);
    }
}

TEST_F(ClipboardScreenshots, TheLightboxBesideThePanel)
{
    openPanel(false);
    ClipboardItem picture;
    for (const ClipboardItem& item : history->items())
        if (item.id == pictureID) picture = item;
    controller->openLightbox(picture);
    ASSERT_TRUE(controller->lightbox().isVisible());
    QWidget* lightbox = controller->lightbox().panel();
    EXPECT_FALSE(controller->lightbox().view()->unavailableLabel()->isVisible());
    // Beside the panel where a side of the screen has room for it (centred over it otherwise).
    const QRect screen = controller->panel().screen()->availableGeometry(), panel = controller->panel().frameGeometry();
    if (screen.right() - panel.right() >= 366 || panel.left() - screen.left() >= 366) {
        EXPECT_FALSE(panel.intersects(lightbox->frameGeometry()));
    }
    EXPECT_TRUE(expectChineseDrawn(lightbox, QStringLiteral("the lightbox")));
    save(shoot({&controller->panel(), lightbox}), QStringLiteral("lightbox-beside-panel"));
    controller->lightbox().close();
}

// A text floated from its row: the card pinned on the screen.
TEST_F(ClipboardScreenshots, APinnedTextCard)
{
    openPanel(false);
    ClipboardItem text;
    for (const ClipboardItem& item : history->items())
        if (item.id == noteID) text = item;
    // The pin opens centred under the pointer.
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    QCursor::setPos(centre);
    sim->simPointer().moveTo({double(centre.x()), double(centre.y())});
    const std::size_t before = ScreenPins::shared().windows().size();
    controller->floatText(text);
    ASSERT_EQ(ScreenPins::shared().windows().size(), before + 1);
    ScreenPinPanel* pin = ScreenPins::shared().windows().back();
    save(shoot({pin}, 16), QStringLiteral("pin-text-card"));
    ScreenPins::shared().closeAll();
}

// The same harness on an X server of its own (Xvfb with openbox) with the xcb platform: the real
// X11 windows grabbed from the server into build/screenshots/clipboard/x11/.
TEST(ClipboardScreenshotsOnX11, TheHarnessRunsOnARealXServer)
{
    QString why;
    const std::unique_ptr<XServer> server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    QProcess harness;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // CTest runs this process as a shard: the child runs the whole harness.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    harness.setProcessEnvironment(environment);
    harness.setProcessChannelMode(QProcess::MergedChannels);
    harness.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ClipboardScreenshots.*")});
    ASSERT_TRUE(harness.waitForFinished(300'000));
    const QByteArray output = harness.readAll();
    ASSERT_EQ(harness.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(harness.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 7 tests")) << output.toStdString();

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard/x11"));
    for (const QString& name : shotNames) {
        const QFileInfo shot(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        EXPECT_TRUE(shot.exists() && shot.lastModified() >= started) << name.toStdString();
    }
}
