#include "Clipboard/Previews/ClipboardPreview.h"
#include "Clipboard/Previews/ClipboardPreviewColorSection.h"
#include "Clipboard/Previews/ClipboardPreviewFileSection.h"
#include "Clipboard/Previews/ClipboardPreviewImageSection.h"
#include "Clipboard/Previews/ClipboardPreviewTextSection.h"
#include "FrontTestSupport.h"
#include "Platform/Pasteboard.h"
#include "PreviewTestSupport.h"
#include "Shared/AppInfo.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

class ClipboardPreviewTest : public FrontTest {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        model = std::make_unique<ClipboardPanelModel>(*history, sim->sharedPasteboard());
    }

    static QString contentKind(const ClipboardPreview& pane)
    {
        QWidget* content = pane.content();
        if (qobject_cast<ClipboardPreviewEditorSection*>(content)) return QStringLiteral("editor");
        if (qobject_cast<ClipboardPreviewTextSection*>(content)) return QStringLiteral("text");
        if (qobject_cast<ClipboardPreviewColorSection*>(content)) return QStringLiteral("colour");
        if (qobject_cast<ClipboardPreviewImageSection*>(content)) return QStringLiteral("image");
        if (qobject_cast<ClipboardPreviewFileSection*>(content)) return QStringLiteral("files");
        return QStringLiteral("masked");
    }
    static ClipboardItem text(const QString& value)
    {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.text = value;
        return item;
    }
    static ClipboardItem files(const QStringList& paths) { return previewFilesItem(paths); }
    QString make(const QString& name, const QByteArray& bytes = "text")
    {
        QFile file(temp.file(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return temp.file(name);
    }
    // Runs the load's background steps on the spot; their answers still come through the main queue.
    static ClipboardPreview::Operations inline_()
    {
        ClipboardPreview::Operations ops;
        ops.runInBackground = [](std::function<void()> job, bool) { job(); };
        return ops;
    }

    std::unique_ptr<ClipboardPanelModel> model;
};

TEST_F(ClipboardPreviewTest, HeaderContentAndActionsFollowTheItemAndTheModel)
{
    const std::optional<ClipboardGroup> group = history->addGroup(QStringLiteral("工作"));
    ASSERT_TRUE(group);
    const QString app = QStringLiteral("com.example.editor");
    const QString appName = AppInfo::name(app);

    ClipboardItem grouped = text(QStringLiteral("正文"));
    grouped.sourceApp = app;
    grouped.groupID = group->id;
    ClipboardItem fromDevice = text(QStringLiteral("正文"));
    fromDevice.sourceApp = app;
    fromDevice.sourceDeviceName = QStringLiteral("书房的电脑");
    ClipboardItem emptyDevice = fromDevice;
    emptyDevice.sourceDeviceName = QString();
    ClipboardItem masked = text(QStringLiteral("秘密"));
    masked.masked = true;
    ClipboardItem image;
    image.id = QUuid::createUuid();
    image.kind = ClipboardItem::Kind::image;
    ClipboardItem maskedImage = image;
    maskedImage.masked = true;
    const ClipboardItem oneImageFile = files({temp.file(QStringLiteral("a.png"))});
    const ClipboardItem twoImageFiles = files({temp.file(QStringLiteral("a.png")), temp.file(QStringLiteral("b.jpg"))});
    ClipboardItem pending;
    pending.id = QUuid::createUuid();
    pending.kind = ClipboardItem::Kind::files;
    pending.remoteFiles = RemoteFileInfo{};
    pending.remoteFiles->originDeviceName = QStringLiteral("书房的电脑");
    const ClipboardItem link = text(QStringLiteral("https://example.com/page"));
    const ClipboardItem colour = text(QStringLiteral("#FF8800"));

    const QStringList copyPaste = {QStringLiteral("复制"), QStringLiteral("粘贴")};
    const struct {
        const char* name;
        ClipboardItem item;
        std::function<void(ClipboardPanelModel&, const ClipboardItem&)> setUp;
        QString title;
        QString meta;
        QString edit;  // the edit button's help, empty: none
        QString close;
        QString content;
        QStringList actions;
    } cases[] = {
        {"application and group", grouped, {}, "预览", appName + " · 工作", "修改文字（⌘E）", "关闭预览", "text", copyPaste},
        {"from a device", fromDevice, {}, "预览", "来自 书房的电脑", "修改文字（⌘E）", "关闭预览", "text", copyPaste},
        {"empty device name", emptyDevice, {}, "预览", appName, "修改文字（⌘E）", "关闭预览", "text", copyPaste},
        {"masked text", masked, {}, "预览", "", "", "关闭预览", "masked", copyPaste},
        {"masked image", maskedImage, {}, "预览", "", "", "关闭预览", "masked", copyPaste},
        {"image", image, {}, "预览", "", "编辑标注（⌘E）", "关闭预览", "image", copyPaste},
        {"editing",
         grouped,
         [](ClipboardPanelModel& m, const ClipboardItem& item) {
             m.setTextDraft(*item.text);
             m.setEditingTextItemID(item.id);
         },
         "修改文字",
         appName + " · 工作",
         "",
         "取消",
         "editor",
         {"取消", "保存修改"}},
        {"one image file", oneImageFile, {}, "预览", "", "编辑标注（⌘E）", "关闭预览", "files", copyPaste},
        {"two image files", twoImageFiles, {}, "预览", "", "", "关闭预览", "files", copyPaste},
        {"pending remote files", pending, {}, "预览", "", "", "关闭预览", "files", {"接收并复制", "存到下载", "接收并粘贴"}},
        {"web link", link, {}, "预览", "", "修改文字（⌘E）", "关闭预览", "text", {"复制", "打开链接", "粘贴"}},
        {"web link with a selection",
         link,
         [](ClipboardPanelModel& m, const ClipboardItem&) { m.setHasPreviewSelection(true); },
         "预览",
         "",
         "修改文字（⌘E）",
         "关闭预览",
         "text",
         {"复制", "打开链接", "粘贴选中文字"}},
        {"plain text by default",
         grouped,
         [](ClipboardPanelModel& m, const ClipboardItem&) { m.setPastePlainByDefault(true); },
         "预览",
         appName + " · 工作",
         "修改文字（⌘E）",
         "关闭预览",
         "text",
         {"复制", "纯文本粘贴"}},
        {"plain text by default, image", image,
         [](ClipboardPanelModel& m, const ClipboardItem&) { m.setPastePlainByDefault(true); }, "预览", "", "编辑标注（⌘E）",
         "关闭预览", "image", copyPaste},
        {"colour", colour, {}, "预览", "", "修改文字（⌘E）", "关闭预览", "colour", copyPaste},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardPanelModel fresh(*history, sim->sharedPasteboard());
        if (c.setUp) c.setUp(fresh, c.item);
        ClipboardPreview pane(fresh, c.item, true, inline_());
        deliver();
        EXPECT_EQ(pane.titleLabel()->text(), c.title);
        EXPECT_EQ(pane.metaText(), c.meta);
        EXPECT_EQ(pane.editButton() ? pane.editButton()->toolTip() : QString(), c.edit);
        EXPECT_EQ(pane.closeButton()->toolTip(), c.close);
        EXPECT_EQ(contentKind(pane), c.content);
        EXPECT_EQ(pane.actionTitles(), c.actions);
    }
}

TEST_F(ClipboardPreviewTest, EditingAndUnmaskingReplaceTheContent)
{
    addTexts({"第一段文字"});
    const QUuid id = idOf(QStringLiteral("第一段文字"));
    history->toggleMasked(id);
    model->refresh(false);
    model->setPreviewOpen(true);
    ClipboardPreview pane(*model, *model->selectedItem(), true, inline_());
    deliver();
    ASSERT_EQ(contentKind(pane), QStringLiteral("masked"));

    // "显示内容" unmasks through the store; the panel hands the pane the new value.
    pane.content()->findChild<QPushButton*>()->click();
    deliver();
    pane.setItem(*model->selectedItem());
    EXPECT_EQ(contentKind(pane), QStringLiteral("text"));

    // The edit button opens the editor; the close button then cancels the edit.
    pane.editButton()->click();
    deliver();
    EXPECT_EQ(contentKind(pane), QStringLiteral("editor"));
    EXPECT_EQ(pane.contentIdentity(), id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-true-false"));
    EXPECT_EQ(model->textDraft(), QStringLiteral("第一段文字"));
    pane.closeButton()->click();
    deliver();
    EXPECT_EQ(model->editingTextItemID(), std::nullopt);
    EXPECT_EQ(contentKind(pane), QStringLiteral("text"));
    EXPECT_EQ(pane.titleLabel()->text(), QStringLiteral("预览"));
}

TEST_F(ClipboardPreviewTest, FeedbackLineOnlyWhenThePaneShowsIt)
{
    model->showFeedback(QStringLiteral("已复制"), false);
    ClipboardPreview shows(*model, text(QStringLiteral("a")), true, inline_());
    ClipboardPreview hides(*model, text(QStringLiteral("a")), false, inline_());
    shows.show();
    hides.show();
    deliver();
    EXPECT_TRUE(shows.feedbackLabel()->isVisible());
    EXPECT_EQ(shows.feedbackLabel()->text(), QStringLiteral("已复制"));
    EXPECT_FALSE(hides.feedbackLabel()->isVisible());
}

TEST_F(ClipboardPreviewTest, LoadTaskChecksTheFilesAndReadsTheSnippet)
{
    const QString notes = make(QStringLiteral("notes.txt"), "第一行\n第二行");
    const struct {
        const char* name;
        ClipboardItem item;
        bool unavailable;
        std::optional<QString> snippet;
    } cases[] = {
        {"a text file", files({notes}), false, QStringLiteral("第一行\n第二行")},
        {"a deleted file", files({temp.file(QStringLiteral("gone.txt"))}), true, std::nullopt},
        {"no URLs", files({}), true, std::nullopt},
        {"a text item", text(QStringLiteral("x")), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardPreview pane(*model, c.item, true, inline_());
        deliver();
        EXPECT_EQ(pane.state().fileUnavailable(), c.unavailable);
        EXPECT_EQ(pane.state().fileSnippet(), c.snippet);
    }
}

TEST_F(ClipboardPreviewTest, QuickSwitchingNeverShowsAnEarlierItemsSnippet)
{
    const QString first = make(QStringLiteral("first.txt"), "first");
    const QString second = make(QStringLiteral("second.md"), "second");
    std::vector<std::function<void()>> jobs;
    ClipboardPreview::Operations held;
    held.runInBackground = [&](std::function<void()> job, bool) { jobs.push_back(std::move(job)); };

    // The first pane goes away while its checks are still out; the second gets only its own text.
    auto firstPane = std::make_unique<ClipboardPreview>(*model, files({first}), true, held);
    ClipboardPreview secondPane(*model, files({second}), true, held);
    firstPane.reset();
    for (int round = 0; round < 2; ++round) {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending) job();
        deliver();
    }
    EXPECT_EQ(secondPane.state().fileSnippet(), QStringLiteral("second"));
    EXPECT_FALSE(secondPane.state().fileUnavailable());
}
