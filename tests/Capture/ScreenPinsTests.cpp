#include "Base/SerialQueue.h"
#include "Capture/CaptureMark.h"
#include "Capture/LongCaptureEditor.h"
#include "Capture/PinPicture.h"
#include "Capture/PinSurface.h"
#include "Capture/ScreenPins.h"
#include "Platform/Alerts.h"
#include "Platform/EventSystem.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/SaveChooser.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/SystemSound.h"
#include "Shared/ScreenPinRecords.h"
#include "support/Gate.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>

namespace {

// A picture whose corners differ, so every turn and mirror shows in its pixels.
QImage pinCorners(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(255, 0, 0));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(0, 160, 0));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(0, 0, 255));
    return image;
}

PinPicture pinPictureOf(const QImage& image) { return *PinPicture::make(image, *CaptureImage::pngData(image)); }

bool samePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// Spins the event loop until `done` holds (background work hands back through the main queue).
template <typename Done>
bool pinSpinUntil(Done done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

PasteboardItem pinItem(const QString& type, const QByteArray& data)
{
    PasteboardItem item;
    item.setData(data, type);
    return item;
}

PasteboardItem pinFileItem(const QString& path)
{
    PasteboardItem item;
    item.setString(QUrl::fromLocalFile(path).toString(), PasteboardType::fileURL);
    return item;
}

}  // namespace

class ScreenPinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host->services().service<Alerts>([this]() -> std::shared_ptr<Alerts> { return alerts; });
        host->services().service<SaveChooser>([this]() -> std::shared_ptr<SaveChooser> { return chooser; });
        // One large display at scale 2, its visible frame below a 25-point menu bar.
        host->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 3000, 2000), true)});
        host->simDisplays().setMainDisplay(0);
        // The recogniser may outlive the test on its worker thread: it holds only shared state.
        ScreenPins::shared().services.recognizeText = [state = recognizer](const QImage&, Duration,
                                                                           const std::function<bool()>& cancelled) {
            if (Gate* gate = state->gate.load()) gate->pass();
            return cancelled() ? QString() : state->text.read();
        };
    }
    void TearDown() override { ScreenPins::shared().closeAll(); }

    ScreenPinPanel* open(const QImage& image, std::optional<Rect> frame = std::nullopt)
    {
        ScreenPinPanel* pin = ScreenPins::shared().show(pinPictureOf(image), frame, pasteboard);
        EXPECT_NE(pin, nullptr);
        return pin;
    }
    // Sends a wheel event to the pin's surface at its centre.
    void wheel(ScreenPinPanel* pin, QPoint angle, QPoint pixels, bool inverted = false, Qt::KeyboardModifiers modifiers = {},
               Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        PinSurface* surface = pin->surface();
        const QPointF local(surface->width() / 2.0, surface->height() / 2.0);
        QWheelEvent event(local, surface->mapToGlobal(local), pixels, angle, Qt::NoButton, modifiers, phase, inverted);
        QApplication::sendEvent(surface, &event);
    }
    int beeps() const { return Host::current().services().service<SystemSound>()->beepCount(); }

    SimHost::Scope host;
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::shared_ptr<ScriptedSaveChooser> chooser = std::make_shared<ScriptedSaveChooser>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>(QStringLiteral("pins"));
    TempFolder temp;
    struct Recognizer {
        Locked<QString> text{QStringLiteral("识别的文字")};
        std::atomic<Gate*> gate{nullptr};
    };
    std::shared_ptr<Recognizer> recognizer = std::make_shared<Recognizer>();
};

// ---- PinPicture

TEST_F(ScreenPinsTest, PicturesComeFromPNGFirstThenImageFilesThenOtherFlavours)
{
    const QImage source = image_fixtures::halves(40, 20);
    const QByteArray jpeg = image_fixtures::encode(source, "jpeg");
    const QByteArray png = *CaptureImage::pngData(source);
    const QByteArray tiff = image_fixtures::encode(pinCorners(12, 8), "tiff");
    EXPECT_FALSE(PinPicture::fromPNG(jpeg));
    EXPECT_FALSE(PinPicture::make(QImage(), png));
    EXPECT_FALSE(PinPicture::make(source, QByteArray()));

    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = temp.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    // A photo turned by its EXIF orientation 6 (a quarter turn clockwise to stand upright).
    const QString photo = write(QStringLiteral("photo.jpg"),
                                image_fixtures::jpegWithOrientation(image_fixtures::halves(40, 20), 6));
    const QString notes = write(QStringLiteral("notes.txt"), QByteArray("plain text"));
    const QString bomb = write(QStringLiteral("bomb.png"), image_fixtures::pngHeaderClaiming(100000, 100000));
    const QString fifo = temp.path() + QStringLiteral("/x.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        const char* name;
        std::vector<PasteboardItem> items;
        std::optional<QSize> pixels;
    };
    const std::vector<Case> cases{
        {"PNG data wins over other flavours",
         {pinItem(PasteboardType::png, png), pinItem(PasteboardType::tiff, tiff)},
         QSize(40, 20)},
        {"JPEG under the PNG type is not PNG", {pinItem(PasteboardType::png, jpeg)}, std::nullopt},
        {"an image file stands upright", {pinFileItem(photo)}, QSize(20, 40)},
        {"a non-image file gives none, even beside a TIFF",
         {pinFileItem(notes), pinItem(PasteboardType::tiff, tiff)},
         std::nullopt},
        {"a TIFF flavour without files", {pinItem(PasteboardType::tiff, tiff)}, QSize(12, 8)},
        {"a FIFO named x.png", {pinFileItem(fifo)}, std::nullopt},
        {"a header claiming 100,000 × 100,000 pixels", {pinFileItem(bomb)}, std::nullopt},
        {"PNG data claiming 100,000 × 100,000 pixels",
         {pinItem(PasteboardType::png, image_fixtures::pngHeaderClaiming(100000, 100000))},
         std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPasteboard board(QStringLiteral("read"));
        board.write(c.items);
        const std::optional<PinPicture> picture = PinPicture::read(board);
        ASSERT_EQ(picture.has_value(), c.pixels.has_value());
        if (!picture) continue;
        EXPECT_EQ(picture->pixels, *c.pixels);
        // The PNG holds the same pixels as the image.
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(picture->png, "PNG"));
        EXPECT_TRUE(samePixels(decoded, picture->image));
    }

    // The upright photo: its left half (red) is now on top.
    MemoryPasteboard board(QStringLiteral("photo"));
    board.write({pinFileItem(photo)});
    const std::optional<PinPicture> upright = PinPicture::read(board);
    ASSERT_TRUE(upright);
    EXPECT_GT(upright->image.pixelColor(10, 5).red(), 200);
    EXPECT_GT(upright->image.pixelColor(10, 35).blue(), 200);
}

TEST_F(ScreenPinsTest, TurnsAndMirrorsComeBackToTheStart)
{
    const PinPicture start = pinPictureOf(pinCorners(30, 20));
    PinPicture turned = start;
    for (int i = 0; i < 4; ++i) {
        std::optional<PinPicture> next = turned.transformed(PinPicture::Transform::rotateClockwise);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->pixels, turned.pixels.transposed());
        turned = *next;
    }
    EXPECT_TRUE(samePixels(turned.image, start.image));
    // One quarter turn puts the top-left (red) corner at the top right.
    const QImage once = start.transformed(PinPicture::Transform::rotateClockwise)->image;
    EXPECT_EQ(once.pixelColor(once.width() - 2, 1), QColor(255, 0, 0));
    for (const PinPicture::Transform flip : {PinPicture::Transform::flipHorizontal, PinPicture::Transform::flipVertical}) {
        const std::optional<PinPicture> mirrored = start.transformed(flip);
        ASSERT_TRUE(mirrored);
        EXPECT_FALSE(samePixels(mirrored->image, start.image));
        EXPECT_TRUE(samePixels(mirrored->transformed(flip)->image, start.image));
        // The PNG is the mirrored picture.
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(mirrored->png, "PNG"));
        EXPECT_TRUE(samePixels(decoded, mirrored->image));
    }
}

// ---- Geometry

TEST(PinGeometryTest, NewPinsOpenBesideThePointerInsideTheVisibleFrame)
{
    const Rect large(0, 0, 3000, 2000);
    struct Case {
        const char* name;
        Size size;
        Point near;
        Rect visible;
        Rect expected;
    };
    const std::vector<Case> cases{
        {"top-left: 12 right of and below the pointer", {300, 200}, {100, 1900}, large, Rect(112, 1688, 300, 200)},
        {"bottom-right: moved to the right and bottom edges", {300, 200}, {2950, 50}, large, Rect(2700, 0, 300, 200)},
        {"too large: scaled to fit", {4000, 1000}, {10, 10}, Rect(0, 0, 1600, 900), Rect(0, 0, 1600, 400)},
        {"never past the left or bottom edge", {500, 500}, {0, 0}, Rect(100, 100, 400, 400), Rect(100, 100, 400, 400)},
        {"halves round away from zero", {10.5, 3.2}, {0, 100}, large, Rect(12, 85, 11, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PinGeometry::fit(c.size, c.near, c.visible), c.expected);
    }
}

TEST(PinSurfaceLayoutTest, CloseButtonBadgeAndCorners)
{
    // The close button shows only on pins at least 70 × 52 with the pointer inside.
    EXPECT_FALSE(PinSurface::layoutFor({60, 200}, true, std::nullopt).closeVisible);
    EXPECT_FALSE(PinSurface::layoutFor({100, 60}, false, std::nullopt).closeVisible);
    const PinSurface::Layout small = PinSurface::layoutFor({100, 60}, true, QSize(30, 14));
    EXPECT_TRUE(small.closeVisible);
    EXPECT_EQ(small.close, Rect(66, 26, 24, 24));
    EXPECT_EQ(small.badge, Rect(6, 60 - 16 - 8, 40, 16));  // a badge 40 wide stays at the top
    // A badge wider than 54 points moves to the bottom while the button shows.
    EXPECT_EQ(PinSurface::layoutFor({100, 60}, true, QSize(50, 14)).badge.minY(), 4);
    EXPECT_EQ(PinSurface::layoutFor({100, 60}, false, QSize(50, 14)).badge.minY(), 36);

    EXPECT_EQ(PinSurface::cornerMargin({200, 100}), 8);
    EXPECT_EQ(PinSurface::cornerMargin({20, 20}), 5);
    const Rect frame(1000, 500, 200, 100);
    // 5 points from the right and bottom edges: anchored at the top-left corner.
    EXPECT_EQ(PinSurface::resizeAnchorFor({195, 5}, frame), Point(1000, 600));
    EXPECT_EQ(PinSurface::resizeAnchorFor({5, 95}, frame), Point(1200, 500));
    EXPECT_FALSE(PinSurface::resizeAnchorFor({191, 9}, frame));
    EXPECT_FALSE(PinSurface::resizeAnchorFor({100, 5}, frame));
}

// ---- Zoom, opacity, click-through

TEST_F(ScreenPinsTest, ZoomStaysWithinTheBackingStoreBounds)
{
    host->simPointer().moveTo({500, 300});
    ScreenPinPanel* pin = open(QImage(4000, 3000, QImage::Format_RGB32));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->naturalSize(), (Size{2000, 1500}));
    EXPECT_EQ(pin->frame().size, (Size{2000, 1500}));
    EXPECT_EQ(pin->initialZoom(), 1);
    pin->scale(100, pin->center());
    EXPECT_NEAR(pin->zoom(), 1.633, 0.001);
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("163%"));
    pin->scale(0.001, pin->center());
    EXPECT_DOUBLE_EQ(pin->zoom(), 0.1);
    EXPECT_EQ(pin->frame().size, (Size{200, 150}));
}

TEST_F(ScreenPinsTest, APinAtAFrameReturnsToItWithKeyZeroAndADoubleClick)
{
    const Rect frame(400, 500, 300, 200);
    ScreenPinPanel* pin = open(pinCorners(600, 400), frame);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->frame(), frame);
    EXPECT_EQ(pin->initialZoom(), 1);
    // + (Shift and =) zooms in around the centre; Shift and - is not the pin's.
    EXPECT_TRUE(pin->handle(24, EventFlag::shift));
    EXPECT_NEAR(pin->zoom(), 1.1, 1e-9);
    EXPECT_EQ(pin->frame(), Rect(385, 490, 330, 220));
    EXPECT_FALSE(pin->handle(27, EventFlag::shift));
    EXPECT_TRUE(pin->handle(29, 0));
    EXPECT_EQ(pin->frame(), frame);
    pin->scale(2, pin->center());
    QTest::mouseDClick(pin->surface(), Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_EQ(pin->zoom(), 1);
    EXPECT_EQ(pin->frame().size, frame.size);
}

TEST_F(ScreenPinsTest, TheWheelZoomsAndWithControlFades)
{
    ScreenPinPanel* pin = open(pinCorners(400, 200), Rect(400, 500, 400, 200));
    ASSERT_TRUE(pin);
    struct Case {
        const char* name;
        QPoint angle;
        QPoint pixels;
        bool inverted;
        Qt::ScrollPhase phase;
        double factor;
    };
    const std::vector<Case> cases{
        {"a notch away from the user", {0, 120}, {}, false, Qt::NoScrollPhase, 1.1},
        {"a notch towards the user", {0, -120}, {}, false, Qt::NoScrollPhase, 1 / 1.1},
        {"away from the user under natural scrolling", {0, -120}, {}, true, Qt::NoScrollPhase, 1.1},
        {"a fast trackpad swipe: at most two steps", {0, 600}, {0, 300}, false, Qt::ScrollUpdate, 1.21},
        {"a small trackpad move", {0, 14}, {0, 7}, false, Qt::ScrollUpdate, std::pow(1.1, 0.5)},
        {"momentum is ignored", {0, 600}, {0, 300}, false, Qt::ScrollMomentum, 1},
        {"horizontal only is ignored", {120, 0}, {}, false, Qt::NoScrollPhase, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pin->scale(1, pin->center());
        wheel(pin, c.angle, c.pixels, c.inverted, {}, c.phase);
        EXPECT_NEAR(pin->zoom(), c.factor, 1e-9);
    }
    // Control (Qt's Meta) with the wheel: 5 % a notch, never below 20 %.
    wheel(pin, {0, -120}, {}, false, Qt::MetaModifier);
    EXPECT_NEAR(pin->alphaValue(), 0.95, 0.01);
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("透明度 95%"));
    for (int i = 0; i < 30; ++i) wheel(pin, {0, -120}, {}, false, Qt::MetaModifier);
    EXPECT_NEAR(pin->alphaValue(), 0.2, 0.01);
    // The menu's "恢复不透明" makes it opaque again.
    std::unique_ptr<QMenu> menu(pin->surface()->makeMenu());
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("恢复不透明")) action->trigger();
    EXPECT_NEAR(pin->alphaValue(), 1.0, 0.01);
}

TEST_F(ScreenPinsTest, ClickThroughCapsAndRestoresTheOpacity)
{
    struct Case {
        double alpha;
        double whileThrough;
        double after;
    };
    for (const Case c : {Case{0.5, 0.5, 1.0}, Case{1.0, 0.72, 1.0}, Case{0.995, 0.72, 1.0}}) {
        SCOPED_TRACE(c.alpha);
        ScreenPinPanel* pin = open(pinCorners(100, 100), Rect(100, 100, 100, 100));
        ASSERT_TRUE(pin);
        pin->setAlphaValue(c.alpha);
        EXPECT_TRUE(pin->handle(17, 0));  // T
        EXPECT_TRUE(pin->clickThrough());
        EXPECT_TRUE(pin->windowHandle()->flags() & Qt::WindowTransparentForInput);
        EXPECT_NEAR(pin->alphaValue(), c.whileThrough, 0.01);
        EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("鼠标穿透 · 菜单栏恢复"));
        // No key of the pin turns it off.
        EXPECT_TRUE(pin->handle(17, 0));
        EXPECT_TRUE(pin->clickThrough());
        pin->setAlphaValue(c.alpha);
        pin->setClickThrough(false);
        EXPECT_FALSE(pin->windowHandle()->flags() & Qt::WindowTransparentForInput);
        EXPECT_NEAR(pin->alphaValue(), c.alpha < 0.99 ? c.after : c.alpha, 0.001);
        pin->close();
    }
}

TEST_F(ScreenPinsTest, TurningKeepsTheCentreAndTheZoom)
{
    ScreenPinPanel* pin = open(pinCorners(300, 100), Rect(1000, 1000, 300, 100));
    ASSERT_TRUE(pin);
    pin->scale(1.5, pin->center());
    const Point centre = pin->center();
    const QByteArray before = pin->picture().png;
    EXPECT_TRUE(pin->handle(15, 0));  // R
    EXPECT_EQ(pin->frame().size, (Size{150, 450}));
    EXPECT_NEAR(pin->center().x, centre.x, 1);
    EXPECT_NEAR(pin->center().y, centre.y, 1);
    EXPECT_EQ(pin->zoom(), 1.5);
    EXPECT_EQ(pin->picture().pixels, QSize(100, 300));
    EXPECT_NE(pin->picture().png, before);
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("已旋转 90°"));
    EXPECT_EQ(ScreenPins::frames().read().at(pin->windowNumber()), pin->frame());
}

// ---- Keys and menu

TEST_F(ScreenPinsTest, TheKeyTable)
{
    const EventFlags cmd = EventFlag::command;
    const EventFlags ctrl = EventFlag::control;
    const EventFlags shift = EventFlag::shift;
    const EventFlags opt = EventFlag::option;
    struct Case {
        std::uint16_t key;
        EventFlags flags;
        bool handled;
    };
    const std::vector<Case> cases{
        {4, 0, true},    {4, shift, false},       {9, 0, true},   {15, 0, true},      {8, shift, true},  {8, cmd, true},
        {8, ctrl, true}, {8, cmd | shift, false}, {8, 0, false},  {24, 0, true},      {24, shift, true}, {24, opt, false},
        {27, 0, true},   {27, shift, false},      {29, 0, true},  {31, 0, true},      {1, cmd, true},    {1, ctrl, true},
        {1, 0, false},   {1, cmd | opt, false},   {11, 0, false}, {53, shift, false},
    };
    ScreenPinPanel* pin = open(pinCorners(80, 60), Rect(100, 100, 80, 60));
    ASSERT_TRUE(pin);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " flags " << c.flags);
        EXPECT_EQ(pin->handle(c.key, c.flags), c.handled);
        if (chooser->openCount()) chooser->finish(std::nullopt);
    }
    // Function keys' own bits (caps lock, the numeric pad) do not count as modifiers.
    EXPECT_TRUE(pin->handle(24, EventFlag::numericPad));
    // Escape closes; real key events reach the same table.
    QTest::keyClick(pin, Qt::Key_Escape);
    EXPECT_TRUE(ScreenPins::shared().windows().empty());
}

TEST_F(ScreenPinsTest, TheContextMenuListsThePinsActionsInOrder)
{
    ScreenPinPanel* pin = open(pinCorners(80, 60), Rect(100, 100, 80, 60));
    ASSERT_TRUE(pin);
    std::unique_ptr<QMenu> menu(pin->surface()->makeMenu());
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(titles, QStringList({"复制图片", "识别文字", "编辑标注…", "保存 PNG…", "—", "顺时针旋转 90°", "水平翻转",
                                   "垂直翻转", "—", "鼠标穿透（T）", "恢复原始大小", "恢复不透明", "—", "关闭贴图"}));
    // A surface outside a pin offers nothing.
    PinSurface loose;
    EXPECT_EQ(loose.makeMenu(), nullptr);
}

// ---- Copy, recognition, editing, saving

TEST_F(ScreenPinsTest, CopyWritesOnePNGItemAndARefusedWriteKeepsTheClipboard)
{
    ScreenPinPanel* pin = open(pinCorners(80, 60), Rect(100, 100, 80, 60));
    ASSERT_TRUE(pin);
    EXPECT_TRUE(pin->handle(8, EventFlag::command));
    ASSERT_EQ(pasteboard->items().size(), 1u);
    EXPECT_EQ(pasteboard->items()[0].types(), QStringList{PasteboardType::png});
    EXPECT_EQ(pasteboard->data(PasteboardType::png), pin->picture().png);
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("已复制图片"));

    PasteboardItem text;
    text.setString(QStringLiteral("keep me"));
    pasteboard->write({text});
    pasteboard->setFailsWrites(true);
    const int before = beeps();
    pin->copyPicture();
    EXPECT_EQ(beeps(), before + 1);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("keep me"));
}

TEST_F(ScreenPinsTest, RecognisedTextIsCopiedUnlessTheClipboardOrThePinChanged)
{
    ScreenPinPanel* pin = open(pinCorners(80, 60), Rect(100, 100, 80, 60));
    ASSERT_TRUE(pin);
    pin->recognizeText();
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("正在识别文字…"));
    ASSERT_TRUE(pinSpinUntil([&] { return !pin->isRecognizing(); }));
    EXPECT_EQ(pasteboard->string(), QStringLiteral("识别的文字"));
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("已复制识别的文字"));

    recognizer->text.write(QString());
    pin->handle(31, 0);  // O
    ASSERT_TRUE(pinSpinUntil([&] { return !pin->isRecognizing(); }));
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("选区里没有识别到文字"));

    // A copy made while the text is read stays.
    recognizer->text.write(QStringLiteral("late"));
    Gate held;
    recognizer->gate = &held;
    pin->recognizeText();
    held.awaitArrival();
    PasteboardItem newer;
    newer.setString(QStringLiteral("newer copy"));
    pasteboard->write({newer});
    held.open();
    ASSERT_TRUE(pinSpinUntil([&] { return !pin->isRecognizing(); }));
    EXPECT_EQ(pasteboard->string(), QStringLiteral("newer copy"));
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("剪贴板已更改，请重新取字"));

    // A second request cancels the first; closing the pin drops the text.
    Gate first;
    recognizer->gate = &first;
    pin->recognizeText();
    first.awaitArrival();
    recognizer->gate = nullptr;
    const std::int64_t count = pasteboard->changeCount();
    pin->recognizeText();
    first.open();
    ASSERT_TRUE(pinSpinUntil([&] { return !pin->isRecognizing(); }));
    EXPECT_EQ(pasteboard->changeCount(), count + 1);  // one write, from the second request

    Gate closing;
    recognizer->gate = &closing;
    pin->recognizeText();
    closing.awaitArrival();
    pin->close();
    closing.open();
    const std::int64_t afterClose = pasteboard->changeCount();
    pinSpinUntil([&] { return false; }, 300);
    EXPECT_EQ(pasteboard->changeCount(), afterClose);
    recognizer->gate = nullptr;
}

TEST_F(ScreenPinsTest, EditingRendersTheMarksIntoThePicture)
{
    ScreenPinPanel* pin = open(pinCorners(200, 100), Rect(800, 800, 200, 100));
    ASSERT_TRUE(pin);
    EXPECT_TRUE(pin->handle(14, 0));  // E
    QWidget* window = pin->editorWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("编辑贴图标注"));
    EXPECT_EQ(window->minimumSize(), QSize(440, 300));
    // A second request brings the same editor forward.
    pin->editAnnotations();
    EXPECT_EQ(pin->editorWindow(), window);
    auto* editor = window->findChild<LongCaptureEditor*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->photo().size, (Size{200, 100}));

    // Done with no marks keeps the picture and closes the editor.
    const QByteArray before = pin->picture().png;
    editor->finish();
    EXPECT_FALSE(pin->editorWindow());
    EXPECT_EQ(pin->picture().png, before);

    // With a mark the picture becomes the annotated one, at the same pixel size.
    pin->editAnnotations();
    QPointer<QWidget> second = pin->editorWindow();
    ASSERT_TRUE(second);
    CaptureMark mark;
    mark.kind = CaptureMark::Kind::rectangle;
    mark.start = {20, 20};
    mark.end = {180, 80};
    pin->finishEditing({mark});
    EXPECT_FALSE(pin->editorWindow());
    EXPECT_NE(pin->picture().png, before);
    EXPECT_EQ(pin->picture().pixels, QSize(200, 100));
    EXPECT_FALSE(samePixels(pin->picture().image, pinCorners(200, 100)));
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("已更新贴图标注"));
    // Back closes the editor and keeps the picture.
    const QByteArray annotated = pin->picture().png;
    pin->editAnnotations();
    pin->editorWindow()->findChild<LongCaptureEditor*>()->back();
    EXPECT_FALSE(pin->editorWindow());
    EXPECT_EQ(pin->picture().png, annotated);
}

TEST_F(ScreenPinsTest, SavingWritesThePNGAndShowsAWriteFailure)
{
    ScreenPinPanel* pin = open(pinCorners(80, 60), Rect(100, 100, 80, 60));
    ASSERT_TRUE(pin);
    EXPECT_TRUE(pin->handle(1, EventFlag::command));
    ASSERT_EQ(chooser->openCount(), 1);
    EXPECT_EQ(chooser->asked().back().proposedName, QStringLiteral("屏幕贴图.png"));
    EXPECT_EQ(chooser->asked().back().extension, QStringLiteral("png"));
    EXPECT_EQ(chooser->asked().back().level, 8);
    // A second request while the dialog is open opens no other.
    pin->savePicture();
    EXPECT_EQ(chooser->openCount(), 1);
    const QString path = temp.path() + QStringLiteral("/pin.png");
    ASSERT_TRUE(chooser->finish(path));
    EXPECT_FALSE(pin->hasSavePanel());
    ASSERT_TRUE(pinSpinUntil([&] { return QFile::exists(path); }));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), pin->picture().png);
    EXPECT_TRUE(alerts->requests().empty());

    pin->savePicture();
    ASSERT_TRUE(chooser->finish(temp.path() + QStringLiteral("/missing/folder/pin.png")));
    ASSERT_TRUE(pinSpinUntil([&] { return !alerts->requests().empty(); }));
    EXPECT_EQ(alerts->requests().back().message, QStringLiteral("无法保存贴图"));
    EXPECT_FALSE(alerts->requests().back().informativeText.isEmpty());
}

TEST_F(ScreenPinsTest, ShowClipboardExplainsWhenThereIsNoPicture)
{
    const QString notes = temp.path() + QStringLiteral("/notes.txt");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    host->simPasteboard().write({pinFileItem(notes)});
    ScreenPins::shared().showClipboard();
    EXPECT_TRUE(ScreenPins::shared().windows().empty());
    ASSERT_EQ(alerts->requests().size(), 1u);
    EXPECT_EQ(alerts->requests()[0].message, QStringLiteral("剪贴板里没有可贴出的图片"));
    EXPECT_EQ(alerts->requests()[0].informativeText, QStringLiteral("请先复制图片，或在截图选区里点“贴到屏幕”。"));

    host->simPasteboard().write({pinItem(PasteboardType::png, *CaptureImage::pngData(pinCorners(64, 32)))});
    host->simPointer().moveTo({300, 400});
    ScreenPins::shared().showClipboard();
    ASSERT_EQ(ScreenPins::shared().windows().size(), 1u);
    ScreenPinPanel* pin = ScreenPins::shared().windows()[0];
    // 64 × 32 pixels at scale 2, its top-left 12 points right of and below the pointer.
    EXPECT_EQ(pin->frame().size, (Size{32, 16}));
    EXPECT_EQ(pin->frame().origin, (Point{312, 2000 - 400 - 12 - 16}));
    EXPECT_EQ(pin->pasteboard().get(), &host->host().pasteboard());
}

TEST_F(ScreenPinsTest, MessagesLastTheirOwnDurations)
{
    ScreenPinPanel* pin = open(pinCorners(200, 100), Rect(100, 100, 200, 100));
    ASSERT_TRUE(pin);
    pin->showMessage(QStringLiteral("first"), 1.0);
    host->clock().advance(0.6);
    pin->showMessage(QStringLiteral("second"), 1.0);
    host->clock().advance(0.6);
    EXPECT_TRUE(pin->surface()->isBadgeVisible());  // the first one's end does not hide the second
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("second"));
    host->clock().advance(0.5);
    EXPECT_FALSE(pin->surface()->isBadgeVisible());
}

// ---- Registers

TEST_F(ScreenPinsTest, TheRegistersFollowThePins)
{
    const Rect frame(300, 400, 200, 100);
    ScreenPinPanel* pin = open(pinCorners(200, 100), frame);
    ASSERT_TRUE(pin);
    const std::uint32_t number = pin->windowNumber();
    ASSERT_NE(number, 0u);
    EXPECT_EQ(ScreenPins::frames().read().at(number), frame);
    pin->setFrame(Rect(350, 420, 200, 100));
    EXPECT_EQ(ScreenPins::frames().read().at(number), Rect(350, 420, 200, 100));
    pin->scale(2, pin->center());
    EXPECT_EQ(ScreenPins::frames().read().at(number), pin->frame());
    // A drag by the picture moves the window (here the pin follows it itself: the offscreen
    // platform has no window manager to move it).
    const Rect before = pin->frame();
    QTest::mousePress(pin->surface(), Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(pin->surface(), QPoint(130, 70));
    QTest::mouseRelease(pin->surface(), Qt::LeftButton, {}, QPoint(130, 70));
    EXPECT_EQ(pin->frame(), before.offsetBy(30, -20));
    EXPECT_EQ(ScreenPins::frames().read().at(number), pin->frame());

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(pin->surface(), &enter);
    EXPECT_TRUE(ScreenPins::hovered().read().count(number));
    EXPECT_TRUE(pin->surface()->pointerInside());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pin->surface(), &leave);
    EXPECT_FALSE(ScreenPins::hovered().read().count(number));
    QApplication::sendEvent(pin->surface(), &enter);
    pin->setClickThrough(true);
    EXPECT_FALSE(ScreenPins::hovered().read().count(number));

    pin->close();
    EXPECT_FALSE(ScreenPins::frames().read().count(number));
    EXPECT_TRUE(ScreenPins::shared().windows().empty());
}
