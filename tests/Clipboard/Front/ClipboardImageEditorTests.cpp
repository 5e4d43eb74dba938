#include "Capture/CaptureActionButton.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/LongCaptureEditor.h"
#include "Clipboard/Panel/ClipboardPanelView.h"
#include "ClipboardStore/ClipboardWatcher.h"
#include "ControllerTestSupport.h"
#include "ItemBuilders.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/SystemSound.h"
#include "Platform/WindowLevel.h"
#include "Shared/UI/SearchField.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/UI/Symbol.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

// The image editor opened from the panel on the simulated desktop: one 1440 × 900 display with a
// menu bar (visible area 1440 × 875) at scale 2.
class ClipboardImageEditorTest : public ControllerTest {
protected:
    void SetUp() override
    {
        Displays::Display display = SimDisplays::make(1, Rect(0, 0, 1440, 900), true);
        display.backingScale = 2;
        setDisplays({display});
        makeController();
        controller->applyConfig();
    }
    // An image record of a PNG of `width` × `height` pixels (two halves of different colours).
    ClipboardItem addImage(int width, int height)
    {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::image;
        capture.png = image_fixtures::encode(image_fixtures::halves(width, height), "PNG");
        capture.imageSize = Size(width, height);
        capture.fingerprint = QStringLiteral("original-%1x%2").arg(width).arg(height);
        sim->clock().advance(1);
        history->add(capture, 200, 0, false, now());
        return history->items().front();
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(temp.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    LongCaptureEditor* editor() const
    {
        QWidget* window = controller->imageEditorPanel();
        return window ? window->findChild<LongCaptureEditor*>() : nullptr;
    }
    int beeps() { return sim->services().service<SystemSound>()->beepCount(); }
};

TEST_F(ClipboardImageEditorTest, OpensOneTitledFloatingWindowSizedForTheImage)
{
    showAtPointer();
    const ClipboardItem item = addImage(2000, 1000);
    controller->model().onEditImage(item);  // as the row menu and the preview call it
    deliver();

    QPointer<QWidget> first = controller->imageEditorPanel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(controller->panel().isVisible());  // not pinned: hidden first
    EXPECT_EQ(first->windowTitle(), QStringLiteral("编辑图片标注"));
    // 1,040 × 640 centred on the area; the centre falls on a half point, so rounding outwards
    // adds one point to the height.
    EXPECT_EQ(ScreenGeometry::fromQt(first->geometry()), Rect(200, 117, 1040, 641));
    EXPECT_EQ(first->minimumSize(), QSize(440, 300));
    EXPECT_TRUE(first->windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_TRUE(first->windowHandle());
    EXPECT_EQ(WindowLevel::of(*first->windowHandle()), WindowLevel::floating);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->photo().size, Size(1000, 500));
    EXPECT_EQ(editor()->doneButton()->text(), QStringLiteral("完成标注"));
    EXPECT_EQ(editor()->backButton()->text(), QStringLiteral("取消"));

    // A second edit replaces the first window; a pinned panel stays open.
    showAtPointer();
    controller->model().toggleWindowPin();
    controller->editImage(item);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    ASSERT_TRUE(controller->imageEditorPanel());
    EXPECT_TRUE(controller->imageEditorPanel()->isVisible());
    EXPECT_TRUE(controller->panel().isVisible());

    // Back closes it.
    editor()->backButton()->click();
    EXPECT_EQ(controller->imageEditorPanel(), nullptr);
    EXPECT_EQ(beeps(), 0);
}

TEST_F(ClipboardImageEditorTest, WhatCannotBeEditedBeepsOnce)
{
    const QByteArray png = image_fixtures::encode(image_fixtures::halves(8, 8), "PNG");
    const QString a = writeFile(QStringLiteral("a.png"), png);
    const QString b = writeFile(QStringLiteral("b.png"), png);
    const QString broken = writeFile(QStringLiteral("broken.png"), QByteArrayLiteral("not a picture"));
    const QString huge = writeFile(QStringLiteral("huge.png"), image_fixtures::pngHeaderClaiming(100000, 100000));
    RemoteFileInfo remote;
    remote.transferID = QUuid::createUuid();
    remote.entries = {SharedFileEntry{0, QStringLiteral("c.png"), false, 10, 0}};
    const ClipboardItem gone = [&] {
        ClipboardItem item = addImage(4, 4);
        QFile::remove(history->imageURL(item)->toLocalFile());
        return item;
    }();

    const std::vector<std::pair<const char*, ClipboardItem>> cases{
        {"two image files", makeFilesItem({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)})},
        {"a pending remote image", makeFilesItem({}, remote)},
        {"a text", makeTextItem(QStringLiteral("text"))},
        {"an unreadable file", makeFilesItem({QUrl::fromLocalFile(broken)})},
        {"a header beyond the decoder's bound", makeFilesItem({QUrl::fromLocalFile(huge)})},
        {"an image whose file is gone", gone},
    };
    for (const auto& [name, item] : cases) {
        SCOPED_TRACE(name);
        const int before = beeps();
        controller->editImage(item);
        EXPECT_EQ(beeps(), before + 1);
        EXPECT_EQ(controller->imageEditorPanel(), nullptr);
    }

    // One local image file opens.
    controller->editImage(makeFilesItem({QUrl::fromLocalFile(a)}));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->photo().image.size(), QSize(8, 8));
}

TEST_F(ClipboardImageEditorTest, DoneCopiesTheImageAsPNGWithTIFFOnDemandAndRecordsItOnce)
{
    const ClipboardItem item = addImage(40, 20);
    const QImage original(history->imageURL(item)->toLocalFile());
    ASSERT_FALSE(original.isNull());
    controller->editImage(item);
    ASSERT_TRUE(editor());
    const std::size_t count = history->items().size();
    editor()->doneButton()->click();

    EXPECT_EQ(controller->imageEditorPanel(), nullptr);
    const QByteArray png = sim->simPasteboard().data(PasteboardType::png).value_or(QByteArray());
    expectPNGNowAndTIFFOnDemand(png);
    EXPECT_EQ(QImage::fromData(png).convertToFormat(QImage::Format_ARGB32), original.convertToFormat(QImage::Format_ARGB32));
    ASSERT_EQ(history->items().size(), count + 1);
    const QString fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("image"), png});
    const auto found = std::find_if(history->items().begin(), history->items().end(),
                                    [&](const ClipboardItem& i) { return i.fingerprint == fingerprint; });
    ASSERT_NE(found, history->items().end());
    const ClipboardItem& added = *found;
    EXPECT_EQ(added.kind, ClipboardItem::Kind::image);
    EXPECT_EQ(added.sourceApp, QStringLiteral(TOVRANE_BUNDLE_ID));
    EXPECT_EQ(added.imageWidth, 40);
    EXPECT_EQ(added.imageHeight, 20);
    controller->watcher().check(std::nullopt);
    EXPECT_EQ(history->items().size(), count + 1);  // the watcher leaves the program's own write alone

    // Images not recorded: only the pasteboard.
    editClipboard([](ClipboardConfig& c) { c.recordImages = false; });
    const std::int64_t changes = sim->simPasteboard().changeCount();
    controller->editImage(item);
    editor()->doneButton()->click();
    EXPECT_GT(sim->simPasteboard().changeCount(), changes);
    EXPECT_EQ(history->items().size(), count + 1);
}

// A rectangle drawn on the canvas is in the copied picture.
TEST_F(ClipboardImageEditorTest, AMarkDrawnOnTheCanvasReachesThePasteboard)
{
    const ClipboardItem item = addImage(400, 300);
    controller->editImage(item);
    ASSERT_TRUE(editor());
    deliver();
    CaptureCanvas* canvas = editor()->canvas();
    canvas->tool = CaptureMark::Kind::rectangle;
    const QPoint from = canvas->toWidget(Point(20, 130)).toPoint();
    const QPoint to = canvas->toWidget(Point(120, 60)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 3; ++step) {
        const QPoint p = from + (to - from) * step / 3;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), canvas->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    ASSERT_EQ(canvas->annotations.marks.size(), 1u);
    const CaptureImage photo = editor()->photo();
    const std::vector<CaptureMark> marks = canvas->annotations.marks;
    editor()->doneButton()->click();

    EXPECT_EQ(controller->imageEditorPanel(), nullptr);
    const QByteArray png = sim->simPasteboard().data(PasteboardType::png).value_or(QByteArray());
    const QImage expected = *photo.render(Rect(0, 0, photo.size.width, photo.size.height), marks, std::nullopt);
    EXPECT_EQ(QImage::fromData(png).convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(QImage::fromData(png).convertToFormat(QImage::Format_ARGB32), photo.image.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(ClipboardImageEditorTest, AFailedEncodeOrARefusedWriteKeepsTheEditorOpen)
{
    const ClipboardItem item = addImage(40, 20);
    const std::size_t count = history->items().size();
    const std::int64_t changes = sim->simPasteboard().changeCount();
    LogCapture log;
    controller->editImage(item);
    ASSERT_TRUE(editor());

    controller->encodeEditedImage = [](const QImage&) { return std::optional<QByteArray>(); };
    editor()->doneButton()->click();
    ASSERT_TRUE(editor());
    EXPECT_TRUE(controller->imageEditorPanel()->isVisible());
    EXPECT_FALSE(editor()->isRendering());
    EXPECT_EQ(editor()->doneButton()->text(), QStringLiteral("完成标注"));
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(log.count(QStringLiteral("could not be encoded")), 1);

    controller->encodeEditedImage = nullptr;
    sim->simPasteboard().setFailsWrites(true);
    editor()->doneButton()->click();
    ASSERT_TRUE(editor());
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(log.count(QStringLiteral("refused the edited image")), 1);
    EXPECT_EQ(sim->simPasteboard().changeCount(), changes);
    EXPECT_EQ(history->items().size(), count);

    // Once the write goes through the editor closes.
    sim->simPasteboard().setFailsWrites(false);
    editor()->doneButton()->click();
    EXPECT_EQ(controller->imageEditorPanel(), nullptr);
    EXPECT_EQ(history->items().size(), count + 1);
}

TEST_F(ClipboardImageEditorTest, CommandEOpensTheSelectedImageOrAnImagesItemOfOneFile)
{
    const QByteArray png = image_fixtures::encode(image_fixtures::halves(8, 8), "PNG");
    const QString a = writeFile(QStringLiteral("a.png"), png);
    const QString b = writeFile(QStringLiteral("b.png"), png);
    const auto addFiles = [&](const QList<QUrl>& urls) {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::files;
        capture.fileURLs = urls;
        capture.fingerprint = urls.first().toString() + QString::number(urls.size());
        sim->clock().advance(1);
        history->add(capture, 200, 0, false, now());
    };
    const auto addPendingImage = [&] {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::files;
        capture.remoteFiles = RemoteFileInfo{QUuid::createUuid(),
                                             QStringLiteral("peer-1"),
                                             QStringLiteral("Studio"),
                                             10,
                                             {SharedFileEntry{0, QStringLiteral("c.png"), false, 10, 0}}};
        capture.fingerprint = QStringLiteral("pending");
        sim->clock().advance(1);
        history->add(capture, 200, 0, false, now());
    };
    struct Case {
        const char* name;
        std::function<void()> add;
        bool opens;
    };
    const std::vector<Case> cases{
        {"an image", [&] { addImage(8, 8); }, true},
        {"one image file", [&] { addFiles({QUrl::fromLocalFile(a)}); }, true},
        {"two image files",
         [&] {
             addFiles({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
         },
         false},
        {"one image on a peer", addPendingImage, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = beeps();
        c.add();
        showAtPointer();
        controller->model().refresh(false);
        deliver();
        QLineEdit* field = controller->panel().findChild<ClipboardPanelView*>()->searchField();
        ASSERT_TRUE(field);
        field->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier);  // Qt's Control is Command
        QApplication::sendEvent(field, &press);
        deliver();
        EXPECT_TRUE(press.isAccepted());
        EXPECT_EQ(controller->imageEditorPanel() != nullptr, c.opens);
        EXPECT_EQ(beeps(), before);
        if (editor()) editor()->back();
        controller->hide();
    }
}

// The editor as the user sees it, and in its applying state, into build/screenshots/clipboard/.
TEST_F(ClipboardImageEditorTest, Screenshot)
{
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard"));
    QDir().mkpath(folder);
    controller->editImage(addImage(1200, 900));
    ASSERT_TRUE(editor());
    QWidget* window = controller->imageEditorPanel();
    deliver();
    const QImage editing = window->grab().toImage();
    ASSERT_TRUE(editing.save(folder + QStringLiteral("/image-editor.png")));
    editor()->setRendering(true);
    deliver();
    ASSERT_TRUE(window->grab().toImage().save(folder + QStringLiteral("/image-editor-applying.png")));
    EXPECT_EQ(editor()->doneButton()->text(), QStringLiteral("正在应用标注…"));
    // The footer's buttons show their whole texts.
    for (CaptureActionButton* button : {editor()->doneButton(), editor()->backButton()})
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    EXPECT_EQ(editing.size(), window->size() * editing.devicePixelRatio());
}
