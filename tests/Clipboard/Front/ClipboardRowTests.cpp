#include "Clipboard/Panel/ClipboardCellContainer.h"
#include "Clipboard/Panel/ClipboardHistoryList.h"
#include "Clipboard/Panel/ClipboardHistoryViews.h"
#include "Clipboard/Panel/ClipboardRow.h"
#include "Clipboard/Panel/ClipboardRowHeightEstimator.h"
#include "Clipboard/Panel/ClipboardRowParts.h"
#include "FrontTestSupport.h"
#include "Platform/Pasteboard.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QSize>
#include <QTextLayout>
#include <QtTest/QTest>

// One row widget driven by a payload, with its actions recorded.
class ClipboardRowTest : public FrontTest {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        model = std::make_unique<ClipboardPanelModel>(*history, sim->sharedPasteboard());
        auto record = [this](const char* name) {
            return [this, name](const ClipboardItem&) { calls.append(QString::fromUtf8(name)); };
        };
        actions.select = record("select");
        actions.pasteEffective = record("paste");
        actions.toggleBatch = record("toggleBatch");
        actions.selectBatchRange = record("range");
    }
    CellPayload payloadFor(const ClipboardItem& item)
    {
        CellPayload payload;
        payload.item = item;
        if (item.text) payload.previewText = ClipboardRow::preview(*item.text);
        payload.rowWidth = 384;
        return payload;
    }
    ClipboardItem textItem(const QString& text)
    {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.text = text;
        item.fingerprint = text;
        item.lastUsed = now();
        return item;
    }

    std::unique_ptr<ClipboardPanelModel> model;
    ClipboardRowActions actions;
    QStringList calls;
};

TEST_F(ClipboardRowTest, ClicksFollowClickToPasteAndModifierClicksTakePriority)
{
    const struct {
        bool clickToPaste;
        Qt::KeyboardModifiers modifiers;
        bool doubleClick;
        QStringList expected;
    } cases[] = {
        {false, Qt::NoModifier, false, {"select"}},
        {true, Qt::NoModifier, false, {"select", "paste"}},
        // QTest's double click delivers the double-click event alone.
        {false, Qt::NoModifier, true, {"paste"}},
        {true, Qt::NoModifier, true, {}},  // the single click has pasted already
        {false, Qt::ControlModifier, false, {"toggleBatch"}},
        {true, Qt::ShiftModifier, false, {"range"}},
    };
    for (const auto& c : cases) {
        ClipboardRow row(*model, actions);
        CellPayload payload = payloadFor(textItem(QStringLiteral("文本")));
        payload.clickToPaste = c.clickToPaste;
        row.setPayload(payload);
        row.resize(384, 80);
        row.show();
        calls.clear();
        if (c.doubleClick)
            QTest::mouseDClick(&row, Qt::LeftButton, c.modifiers, QPoint(200, 40));
        else
            QTest::mouseClick(&row, Qt::LeftButton, c.modifiers, QPoint(200, 40));
        EXPECT_EQ(calls, c.expected) << c.clickToPaste << " " << int(c.modifiers) << " " << c.doubleClick;
    }
}

TEST_F(ClipboardRowTest, ShowsHistoryTextLiterallyAndMasksAnyKind)
{
    ClipboardRow row(*model, actions);
    ClipboardItem item = textItem(QStringLiteral("<b>粗体</b>"));
    item.note = QStringLiteral("<img src=\"file:///etc/passwd\">");
    row.setPayload(payloadFor(item));
    auto* preview = row.findChild<TwoLineText*>(QStringLiteral("preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(), QStringLiteral("<b>粗体</b>"));
    auto* note = row.findChild<QLabel*>(QStringLiteral("note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->textFormat(), Qt::PlainText);

    item.masked = true;
    row.setPayload(payloadFor(item));
    EXPECT_FALSE(preview->isVisibleTo(&row));
    auto* bullets = row.findChild<QLabel*>(QStringLiteral("masked"));
    ASSERT_NE(bullets, nullptr);
    EXPECT_TRUE(bullets->isVisibleTo(&row));
    EXPECT_EQ(bullets->text(), QStringLiteral("••••••••"));
    EXPECT_TRUE(note->isVisibleTo(&row)) << "the note line still shows";

    // The same row given another record (rows are recycled) shows only what that one has.
    ClipboardItem other = textItem(QStringLiteral("下一条"));
    row.setPayload(payloadFor(other));
    EXPECT_TRUE(preview->isVisibleTo(&row));
    EXPECT_EQ(preview->text(), QStringLiteral("下一条"));
    EXPECT_FALSE(bullets->isVisibleTo(&row));
    EXPECT_FALSE(note->isVisibleTo(&row));
}

// One recycled row shown a picture, picture files and a text in turn shows only the current one.
TEST_F(ClipboardRowTest, ARecycledRowShowsPicturesFilesAndTextByKind)
{
    ClipboardRow row(*model, actions);
    const auto shownTags = [&row] {
        QStringList tags;
        for (auto* label : row.findChildren<QLabel*>())
            if (label->isVisibleTo(&row) && label->parentWidget()->objectName() == QStringLiteral("thumbnail"))
                tags.append(label->text());
        return tags;
    };
    const auto thumbnail = [&row]() -> QWidget* {
        for (auto* widget : row.findChildren<QWidget*>(QStringLiteral("thumbnail")))
            if (widget->isVisibleTo(&row)) return widget;
        return nullptr;
    };
    auto* preview = row.findChild<TwoLineText*>(QStringLiteral("preview"));
    ASSERT_NE(preview, nullptr);

    ClipboardItem picture;
    picture.id = QUuid::createUuid();
    picture.kind = ClipboardItem::Kind::image;
    picture.imageFile = QStringLiteral("动图.GIF");
    picture.imageWidth = 1000;
    picture.imageHeight = 500;
    picture.lastUsed = now();
    row.setPayload(payloadFor(picture));
    ASSERT_NE(thumbnail(), nullptr);
    EXPECT_EQ(thumbnail()->size(), QSize(144, 72));
    EXPECT_EQ(shownTags(), QStringList{QStringLiteral("GIF")});
    EXPECT_FALSE(preview->isVisibleTo(&row));

    ClipboardItem files;
    files.id = QUuid::createUuid();
    files.kind = ClipboardItem::Kind::files;
    files.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")),
                                 QUrl::fromLocalFile(QStringLiteral("/tmp/b.jpg")),
                                 QUrl::fromLocalFile(QStringLiteral("/tmp/c.png"))};
    files.lastUsed = now();
    CellPayload payload = payloadFor(files);
    payload.previewText = QStringLiteral("a.png、b.jpg、c.png");
    row.setPayload(payload);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old thumbnail goes later
    ASSERT_NE(thumbnail(), nullptr);
    EXPECT_EQ(thumbnail()->size(), QSize(90, 56));
    EXPECT_EQ(shownTags(), QStringList{QStringLiteral("3")});
    EXPECT_EQ(row.findChildren<QWidget*>(QStringLiteral("thumbnail")).size(), 1) << "one thumbnail at a time";

    row.setPayload(payloadFor(textItem(QStringLiteral("又是文本"))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(thumbnail(), nullptr);
    EXPECT_TRUE(preview->isVisibleTo(&row));
    EXPECT_EQ(preview->text(), QStringLiteral("又是文本"));
}

TEST_F(ClipboardRowTest, AssistiveTechnologySeesTheSelectedStateAndCanPaste)
{
    ClipboardRow row(*model, actions);
    const ClipboardItem item = textItem(QStringLiteral("无障碍"));
    const struct {
        bool isSelected, isBatchSelected, expected;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& c : cases) {
        CellPayload payload = payloadFor(item);
        payload.isSelected = c.isSelected;
        payload.isBatchSelected = c.isBatchSelected;
        row.setPayload(payload);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
        ASSERT_NE(accessible, nullptr);
        EXPECT_TRUE(accessible->state().selectable);
        EXPECT_EQ(bool(accessible->state().selected), c.expected) << c.isSelected << " " << c.isBatchSelected;
    }
    QAccessibleActionInterface* action = QAccessible::queryAccessibleInterface(&row)->actionInterface();
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->actionNames().contains(QStringLiteral("粘贴")));
    calls.clear();
    action->doAction(QStringLiteral("粘贴"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("paste")});
}

// The preview is laid out over a prefix of the text; the lines must be those of the whole text.
TEST_F(ClipboardRowTest, TwoLineTextShowsTheLinesOfTheWholeText)
{
    const QString words = QStringLiteral("report meeting 会议纪要 budget ").repeated(20);
    const struct {
        const char* name;
        QString text;
        int width;
    } cases[] = {
        {"short", QStringLiteral("短文本 short"), 300},
        {"long mixed words", words, 300},
        {"narrow characters past the first prefix", QStringLiteral("il.").repeated(130), 300},
        {"one unbroken word", QString(400, u'w'), 250},
        {"fits the width exactly-ish", QStringLiteral("abc def"), 40},
        {"a line and a half", QStringLiteral("report meeting budget ").repeated(3), 300},
        {"an emoji in the second line", QStringLiteral("report meeting budget 😀 ").repeated(8), 300},
        {"a direction mark far past the second line", words + QChar(0x202B) + QStringLiteral("abc"), 300},
    };
    TwoLineText text;
    text.setFont(ClipboardRowHeightEstimator::bodyFont());
    const QFontMetricsF metrics(text.font());
    const int line = int(std::ceil(metrics.lineSpacing()));
    for (const auto& c : cases) {
        text.setText(c.text);
        text.resize(c.width, 2 * line);
        QStringList expected{c.text};
        if (metrics.horizontalAdvance(c.text) > c.width) {
            QTextLayout layout(c.text, text.font());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine first = layout.createLine();
            first.setLineWidth(c.width);
            const int length = first.textLength();
            layout.endLayout();
            expected = {c.text.left(length).trimmed(), metrics.elidedText(c.text.mid(length), Qt::ElideRight, c.width)};
        }
        EXPECT_EQ(text.shownLines(), expected) << c.name;
        EXPECT_EQ(text.heightForWidth(c.width), line * int(expected.size())) << c.name;
    }
}

// Rows share how a text breaks into lines: a row in another font, or a row whose font changed,
// breaks the same text at the same width by its own font.
TEST_F(ClipboardRowTest, TwoLineTextBreaksByItsOwnFont)
{
    const QString words = QStringLiteral("report meeting 会议纪要 budget ").repeated(6);
    const int width = 300;
    TwoLineText small, large;
    small.setFont(ClipboardRowHeightEstimator::bodyFont());
    QFont big = ClipboardRowHeightEstimator::bodyFont();
    if (big.pixelSize() > 0)
        big.setPixelSize(big.pixelSize() * 3);
    else
        big.setPointSizeF(big.pointSizeF() * 3);
    large.setFont(big);
    for (TwoLineText* text : {&small, &large}) {
        text->setText(words);
        text->resize(width, 200);
    }
    const QStringList smallLines = small.shownLines();
    const QStringList largeLines = large.shownLines();
    ASSERT_EQ(smallLines.size(), 2);
    ASSERT_EQ(largeLines.size(), 2);
    EXPECT_LT(largeLines.front().size(), smallLines.front().size()) << "the larger font fits fewer characters a line";

    TwoLineText again;  // another row with the first row's text and font
    again.setFont(ClipboardRowHeightEstimator::bodyFont());
    again.setText(words);
    again.resize(width, 200);
    EXPECT_EQ(again.shownLines(), smallLines);

    small.setFont(big);
    EXPECT_EQ(small.shownLines(), largeLines) << "a new font breaks the text anew";
    const QString fits = QStringLiteral("短 short");
    small.setText(fits);
    large.setText(fits);
    EXPECT_EQ(small.heightForWidth(width), int(std::ceil(QFontMetricsF(big).lineSpacing())));
    EXPECT_EQ(again.heightForWidth(width), 2 * int(std::ceil(QFontMetricsF(again.font()).lineSpacing())));
}

// The preview keeps its lines laid out and draws them again without shaping: every pixel must be
// what drawing each line with QPainter::drawText gives, for text of either direction and when
// painted again.
TEST_F(ClipboardRowTest, TwoLineTextDrawsWhatDrawTextDraws)
{
    const QString words = QStringLiteral("report meeting 会议纪要 budget ").repeated(8);
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"one line", QStringLiteral("短文本 short text")},
        {"two lines, the second cut", words},
        {"a tab and trailing spaces", QStringLiteral("tab\there   ")},
        {"kerned pairs", QStringLiteral("AVATAR WAVE To Ty Yo LT ").repeated(4)},
        {"right-to-left text", QStringLiteral("שלום עולם hello ").repeated(6)},
        {"right-to-left text that fits", QStringLiteral("שלום עולם")},
    };
    for (const auto& c : cases) {
        TwoLineText text;
        text.setFont(ClipboardRowHeightEstimator::bodyFont());
        text.setText(c.text);
        const int line = int(std::ceil(QFontMetricsF(text.font()).lineSpacing()));
        text.resize(300, 2 * line);
        const auto drawn = [&] {
            QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            text.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // the text alone
            return image;
        };
        QImage expected(text.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setFont(text.font());
            painter.setPen(text.palette().color(QPalette::WindowText));
            int y = 0;
            for (const QString& shown : text.shownLines()) {
                painter.drawText(QRectF(0, y, 300, line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
                y += line;
            }
        }
        EXPECT_EQ(drawn(), expected) << c.name;
        EXPECT_EQ(drawn(), expected) << c.name << ", painted again";
    }
}

TEST_F(ClipboardRowTest, MetaTextNamesFilesPendingSizeSourceAndTime)
{
    const WallTime at = now();
    ClipboardItem text = textItem(QStringLiteral("a"));
    text.lastUsed = at - std::chrono::seconds(59);
    EXPECT_EQ(ClipboardRow::metaText(text, at), QStringLiteral("刚刚")) << "no source: the time alone";
    text.lastUsed = at - std::chrono::seconds(60);
    EXPECT_NE(ClipboardRow::metaText(text, at), QStringLiteral("刚刚"));
    EXPECT_FALSE(ClipboardRow::metaText(text, at).isEmpty());

    ClipboardItem remote;
    remote.kind = ClipboardItem::Kind::files;
    remote.lastUsed = at;
    RemoteFileInfo info;
    info.totalBytes = 2'500'000;
    remote.remoteFiles = info;
    remote.sourceDeviceName = QStringLiteral("书房电脑");
    remote.sourceApp = QStringLiteral("com.example.editor");
    const QString meta = ClipboardRow::metaText(remote, at);
    EXPECT_TRUE(meta.contains(QStringLiteral(" · 待接收 · "))) << meta.toStdString();
    EXPECT_TRUE(meta.contains(QStringLiteral("来自 书房电脑"))) << meta.toStdString();
    EXPECT_TRUE(meta.endsWith(QStringLiteral(" · 刚刚")));

    remote.sourceDeviceName = QString();  // empty: the application instead
    EXPECT_FALSE(ClipboardRow::metaText(remote, at).contains(QStringLiteral("来自")));

    ClipboardItem gif;
    gif.kind = ClipboardItem::Kind::image;
    gif.imageFile = QStringLiteral("x.GIF");
    gif.imageWidth = 30;
    gif.imageHeight = 20;
    gif.lastUsed = at;
    EXPECT_EQ(ClipboardRow::metaText(gif, at), QStringLiteral("动图 30×20 · 刚刚"));
}

TEST_F(ClipboardRowTest, DraggingOutCarriesThePreparedFileElseTheText)
{
    const ClipboardItem text = textItem(QStringLiteral("拖出去"));
    std::unique_ptr<QMimeData> data(ClipboardRow::dragData(text, actions));
    EXPECT_EQ(data->text(), QStringLiteral("拖出去")) << "no file prepared";
    ClipboardItem picture;
    picture.kind = ClipboardItem::Kind::image;
    data.reset(ClipboardRow::dragData(picture, actions));
    EXPECT_TRUE(data->hasText());
    EXPECT_EQ(data->text(), QString());
    actions.prepareDragURL = [](const ClipboardItem&) {
        return std::optional(QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt")));
    };
    data.reset(ClipboardRow::dragData(text, actions));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))});
}

TEST_F(ClipboardRowTest, ListScreenshotsWithChineseItems)
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard"));
    QDir().mkpath(folder);
    addTexts({"会议纪要：下周三上午十点在三楼会议室讨论新版本的发布计划，请提前准备材料。", "#3478F6",
              "https://example.com/文档/发布说明", "<b>粗体</b> 不会被当作标记",
              "第一行\n第二行\n第三行：多行文本只显示两行，超出的部分以省略号结尾，这里再多写一些文字让它换行。"});
    auto items = history->items();
    history->setNote(QStringLiteral("重要"), ClipboardNoteColor::orange, items.front().id);
    history->togglePin(items[2].id);
    model->refresh(false);
    deliver();

    ClipboardHistoryList list(*model);
    list.resize(400, 460);
    list.show();
    deliver();
    ASSERT_FALSE(list.coordinator().activeCells().empty());
    // The estimate matches what the rows measure, so nothing moves once they are laid out.
    for (const auto& [d, slot] : list.coordinator().activeCells())
        EXPECT_EQ(slot.view->fittingHeight(384), list.coordinator().geometry().heights[d]) << d;
    ASSERT_TRUE(list.grab().save(folder + QStringLiteral("/list-below.png")));

    model->setHoveredID(model->results()[1].id);
    model->setShowsQuickPasteNumbers(true);
    deliver();
    ASSERT_TRUE(list.grab().save(folder + QStringLiteral("/list-hover-quickpaste.png")));

    model->setShowsQuickPasteNumbers(false);
    model->setBatchIDs({model->results()[1].id, model->results()[3].id});
    model->setOpensAbove(true);
    deliver();
    ASSERT_TRUE(list.grab().save(folder + QStringLiteral("/list-above-batch.png")));
}
