#include "Clipboard/Previews/ClipboardHoverCard.h"
#include "Clipboard/Previews/ClipboardHoverPreview.h"
#include "ClipboardStore/ClipboardImageCache.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPointer.h"
#include "PreviewTestSupport.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

ClipboardItem hoverText(const QString& text)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::text;
    item.text = text;
    return item;
}

ClipboardItem hoverImage(std::optional<std::int64_t> width, std::optional<std::int64_t> height, QString file = {})
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::image;
    item.imageWidth = width;
    item.imageHeight = height;
    if (!file.isEmpty()) item.imageFile = file;
    return item;
}

ClipboardHoverPayload payloadOf(ClipboardItem item, std::optional<QString> snippet = std::nullopt)
{
    ClipboardHoverPayload payload;
    payload.item = std::move(item);
    payload.fileTextSnippet = std::move(snippet);
    return payload;
}

QStringList numberedFiles(int count, const QString& extension)
{
    QStringList paths;
    for (int i = 1; i <= count; ++i) paths.append(QStringLiteral("/tmp/f%1.%2").arg(i).arg(extension));
    return paths;
}

}  // namespace

TEST(ClipboardHoverPayloadSize, AsTheItemAsks)
{
    ClipboardItem masked = hoverImage(1000, 500);
    masked.masked = true;
    ClipboardItem remote = previewFilesItem({});
    remote.fileURLs.reset();
    remote.remoteFiles = RemoteFileInfo{};
    for (const char* path : {"a/x.txt", "a/y.txt", "b.txt", "c/d/e.txt", "f.txt"}) {
        SharedFileEntry entry;
        entry.relativePath = QString::fromUtf8(path);
        remote.remoteFiles->entries.push_back(entry);
    }
    const QString line80(80, QLatin1Char('a'));
    struct Case {
        const char* name;
        ClipboardHoverPayload payload;
        Size expected;
    };
    const Case cases[] = {
        {"masked", payloadOf(masked), {240, 96}},
        {"colour", payloadOf(hoverText(QStringLiteral("#1E90FF"))), {260, 152}},
        {"80 characters", payloadOf(hoverText(line80)), {280, 87}},
        {"81 characters", payloadOf(hoverText(line80 + QLatin1Char('b'))), {340, 87}},
        {"200-character line", payloadOf(hoverText(QString(200, QLatin1Char('a')))), {340, 125}},
        {"many lines", payloadOf(hoverText(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn"))), {280, 290}},
        {"long and many lines",
         payloadOf(hoverText(QString(100, QLatin1Char('\n')) + QString(100, QLatin1Char('x')))),
         {340, 290}},
        {"CR LF counts once", payloadOf(hoverText(QStringLiteral("a\r\nb\r\nc\r\nd"))), {280, 30 + 19 * 4}},
        {"empty text", payloadOf(hoverText(QString())), {280, 87}},
        {"Chinese", payloadOf(hoverText(QString(84, QChar(0x4E2D)))), {340, 30 + 19 * 3}},
        {"wide picture", payloadOf(hoverImage(1000, 500)), {364, 206}},
        {"small picture", payloadOf(hoverImage(100, 50)), {220, 130}},
        {"unknown size", payloadOf(hoverImage(std::nullopt, std::nullopt)), {304, 236}},
        {"one file with a snippet", payloadOf(previewFilesItem({QStringLiteral("/tmp/a.txt")}), QStringLiteral("x")), {340, 260}},
        {"two files", payloadOf(previewFilesItem(numberedFiles(2, QStringLiteral("bin")))), {300, 76}},
        {"five files", payloadOf(previewFilesItem(numberedFiles(5, QStringLiteral("bin")))), {300, 136}},
        {"twenty files", payloadOf(previewFilesItem(numberedFiles(20, QStringLiteral("bin")))), {300, 196}},
        {"a peer's files by top-level names", payloadOf(remote), {300, 36 + 20 * 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.payload.preferredSize(), c.expected) << c.name;
}

TEST(ClipboardHoverCardLayouts, OneForEachKindOfItem)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    ClipboardImageCache cache(ClipboardImageCache::Size::preview);
    ClipboardItem masked = hoverText(QStringLiteral("密码 secret"));
    masked.masked = true;
    ClipboardItem maskedColour = hoverText(QStringLiteral("#FF0000"));
    maskedColour.masked = true;
    ClipboardItem gif = hoverImage(64, 48, QStringLiteral("anim.GIF"));
    ClipboardItem pictures = previewFilesItem(
        {QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/b.jpg"), QStringLiteral("/tmp/c.png"), QStringLiteral("/tmp/d.png")});
    QStringList twenty = numberedFiles(20, QStringLiteral("txt"));
    using Layout = ClipboardHoverCard::Layout;
    struct Case {
        const char* name;
        ClipboardHoverPayload payload;
        Layout layout;
        QStringList labels;  // labels that must show, in order among those shown
        QStringList absent;
    };
    const Case cases[] = {
        {"masked",
         payloadOf(masked),
         Layout::masked,
         {QStringLiteral("••••••••"), QStringLiteral("内容已遮住")},
         {QStringLiteral("密码 secret")}},
        {"masked colour", payloadOf(maskedColour), Layout::masked, {QStringLiteral("内容已遮住")}, {QStringLiteral("HEX")}},
        {"colour",
         payloadOf(hoverText(QStringLiteral("#1E90FF"))),
         Layout::colour,
         {QStringLiteral("HEX"), QStringLiteral("RGB"), QStringLiteral("HSL")},
         {QStringLiteral("ARGB")}},
        {"text", payloadOf(hoverText(QStringLiteral("你好"))), Layout::text, {}, {}},
        {"gif", payloadOf(gif), Layout::image, {QStringLiteral("动图 64×48")}, {}},
        {"picture without size", payloadOf(hoverImage(std::nullopt, 48)), Layout::image, {}, {QStringLiteral("图片")}},
        {"snippet",
         payloadOf(previewFilesItem({QStringLiteral("/tmp/notes.md")}), QStringLiteral("# 标题")),
         Layout::fileSnippet,
         {QStringLiteral("notes.md")},
         {}},
        {"image files", payloadOf(pictures), Layout::imageFiles, {QStringLiteral("a.png、b.jpg、c.png")}, {}},
        {"file list",
         payloadOf(previewFilesItem(twenty)),
         Layout::fileList,
         {QStringList(QStringList{"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt", "f7.txt", "f8.txt", "f9.txt",
                                  "f10.txt", "f11.txt", "f12.txt", "f13.txt", "f14.txt", "f15.txt", "f16.txt"})
              .join(QLatin1Char('\n'))},
         {}},
    };
    for (const Case& c : cases) {
        ClipboardHoverPayload payload = c.payload;
        payload.cache = &cache;
        ClipboardHoverCard card(payload, {});
        EXPECT_EQ(card.layout(), c.layout) << c.name;
        const QStringList shown = card.labelTexts();
        for (const QString& label : c.labels) EXPECT_TRUE(shown.contains(label)) << c.name << " " << label.toStdString();
        for (const QString& label : c.absent) EXPECT_FALSE(shown.contains(label)) << c.name << " " << label.toStdString();
    }
    // The text card shows at most 6,000 characters, and a new text keeps the text view.
    ClipboardHoverCard card(payloadOf(hoverText(QString(7000, QChar(0x4E2D)))), {});
    ASSERT_NE(card.selectableText(), nullptr);
    EXPECT_EQ(card.selectableText()->text().size(), 6000);
    HoverSelectableText* view = card.selectableText();
    card.setPayload(payloadOf(hoverText(QStringLiteral("第二段"))));
    EXPECT_EQ(card.selectableText(), view);
    EXPECT_EQ(view->text(), QStringLiteral("第二段"));
}

TEST(ClipboardHoverFrame, BesideTheOwnerWithinTheScreen)
{
    const Rect screen(0, 0, 1440, 900);
    struct Case {
        const char* name;
        Size preferred;
        Rect owner;
        Point pointer;
        std::optional<Rect> expected;
    };
    const Case cases[] = {
        {"two files on the right", {300, 76}, Rect(100, 100, 400, 460), {300, 330}, Rect(508, 282, 300, 96)},
        {"masked", {240, 96}, Rect(100, 100, 400, 460), {300, 330}, Rect(508, 282, 240, 96)},
        {"width clamped to 380, height to 320", {600, 600}, Rect(100, 100, 400, 460), {300, 330}, Rect(508, 170, 380, 320)},
        {"small widths raised to 220", {100, 100}, Rect(100, 100, 400, 460), {300, 330}, Rect(508, 280, 220, 100)},
        {"the left when the right is short", {340, 260}, Rect(1000, 100, 400, 460), {1100, 330}, Rect(652, 200, 340, 260)},
        {"the larger side limits the width", {380, 96}, Rect(240, 100, 960, 460), {500, 330}, Rect(1208, 282, 224, 96)},
        {"neither side has 180", {300, 96}, Rect(190, 100, 1060, 460), {500, 330}, std::nullopt},
        {"near the bottom", {300, 200}, Rect(100, 100, 400, 780), {300, 880}, Rect(508, 692, 300, 200)},
    };
    for (const Case& c : cases) {
        const std::optional<Rect> got = ClipboardHoverPreview::frame(c.preferred, c.owner, screen, c.pointer);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name;
        }
    }
}

class ClipboardHoverPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        owner.setGeometry(40, 60, 300, 400);
        owner.show();
        sim->simPointer().moveTo({100, 200});
    }
    // A card that was dismissed goes at the next turn of the event loop, which a test never
    // reaches: it goes here, so that no hidden card keeps the focus for the tests after this one.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // A content callback that counts its calls and answers the text, or nothing.
    ClipboardHoverPreview::Content content(const QString& text, int* calls = nullptr, bool answer = true)
    {
        return [=]() -> std::optional<ClipboardHoverPayload> {
            if (calls) ++*calls;
            if (!answer) return std::nullopt;
            return payloadOf(hoverText(text));
        };
    }
    QString shownText() const
    {
        HoverPreviewPanel* panel = preview.panel();
        if (!panel || !panel->isVisible() || !panel->card() || !panel->card()->selectableText()) return {};
        return panel->card()->selectableText()->text();
    }

    SimHost::Scope sim;
    QWidget owner;
    ClipboardHoverPreview preview;
};

TEST_F(ClipboardHoverPreviewTest, OnlyTheLastRowShowsAndReplacementsKeepTheWindow)
{
    int first = 0;
    preview.schedule(&owner, content(QStringLiteral("第一行"), &first));
    sim->clock().advance(0.2);
    preview.schedule(&owner, content(QStringLiteral("第二行")));
    sim->clock().advance(0.3);
    EXPECT_EQ(preview.panel(), nullptr);
    sim->clock().advance(0.06);
    EXPECT_EQ(first, 0);
    ASSERT_EQ(shownText(), QStringLiteral("第二行"));
    HoverPreviewPanel* window = preview.panel();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(window->windowHandle()->transientParent(), owner.windowHandle());
    EXPECT_GE(window->x(), owner.frameGeometry().right());

    // Another row: the old card stays until the new one replaces it in the same window.
    preview.schedule(&owner, content(QStringLiteral("第三行")));
    sim->clock().advance(0.3);
    EXPECT_EQ(shownText(), QStringLiteral("第二行"));
    sim->clock().advance(0.06);
    EXPECT_EQ(shownText(), QStringLiteral("第三行"));
    EXPECT_EQ(preview.panel(), window);

    // A callback answering nothing keeps the card.
    int calls = 0;
    preview.schedule(&owner, content(QString(), &calls, false));
    sim->clock().advance(0.36);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shownText(), QStringLiteral("第三行"));

    // After cancel the next card gets a new window.
    preview.cancel();
    EXPECT_EQ(preview.panel(), nullptr);
    preview.schedule(&owner, content(QStringLiteral("第四行")));
    sim->clock().advance(0.36);
    EXPECT_EQ(shownText(), QStringLiteral("第四行"));
}

TEST_F(ClipboardHoverPreviewTest, NoCardWhenThePointerHasLeftOrTheOwnerIsHidden)
{
    sim->simPointer().moveTo({600, 590});
    preview.schedule(&owner, content(QStringLiteral("a")));
    sim->clock().advance(0.36);
    EXPECT_EQ(preview.panel(), nullptr);

    sim->simPointer().moveTo({100, 200});
    preview.schedule(&owner, content(QStringLiteral("a")));
    owner.hide();
    sim->clock().advance(0.36);
    EXPECT_EQ(preview.panel(), nullptr);

    // cancel with no card only resets.
    preview.cancel();
    EXPECT_FALSE(preview.isPointerInside());
    EXPECT_FALSE(preview.selectedText());
}

TEST_F(ClipboardHoverPreviewTest, TheCardStaysWhileThePointerIsOnIt)
{
    preview.schedule(&owner, content(QStringLiteral("卡片")));
    sim->clock().advance(0.36);
    HoverPreviewPanel* window = preview.panel();
    ASSERT_NE(window, nullptr);

    // The hover ends; the pointer reaches the card within 0.16 s.
    preview.scheduleDismissIfOutside(&owner);
    sim->clock().advance(0.1);
    const QPoint onCard = window->geometry().center();
    sim->simPointer().moveTo({double(onCard.x()), double(onCard.y())});
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(onCard));
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(preview.isPointerInside());
    sim->clock().advance(0.2);
    EXPECT_EQ(preview.panel(), window);

    // Leaving the card closes it 0.16 s later, unless the pointer comes back.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window, &leave);
    sim->clock().advance(0.1);
    QApplication::sendEvent(window, &enter);
    sim->clock().advance(0.2);
    EXPECT_EQ(preview.panel(), window);
    sim->simPointer().moveTo({790, 590});
    QApplication::sendEvent(window, &leave);
    sim->clock().advance(0.16);
    EXPECT_EQ(preview.panel(), nullptr);
    EXPECT_FALSE(preview.isPointerInside());
}

TEST_F(ClipboardHoverPreviewTest, SelectingTextInTheCardLeavesTheOwnerTheFocus)
{
    owner.activateWindow();
    QApplication::processEvents();
    QWindow* focusBefore = QGuiApplication::focusWindow();
    preview.schedule(&owner, content(QStringLiteral("选中这几个字然后粘贴")));
    sim->clock().advance(0.36);
    ASSERT_NE(preview.panel(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), focusBefore) << "after show";
    QWidget* viewport = preview.panel()->card()->selectableText()->textView()->viewport();
    QApplication::processEvents();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(2, 8));
    QMouseEvent drag(QEvent::MouseMove, QPointF(60, 8), viewport->mapToGlobal(QPointF(60, 8)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(60, 8));
    ASSERT_TRUE(preview.selectedText());
    EXPECT_TRUE(QStringLiteral("选中这几个字然后粘贴").startsWith(*preview.selectedText()));
    EXPECT_FALSE(preview.selectedText()->isEmpty());
    EXPECT_EQ(QGuiApplication::focusWindow(), focusBefore);
    EXPECT_NE(QGuiApplication::focusWindow(), preview.panel()->windowHandle());
}
