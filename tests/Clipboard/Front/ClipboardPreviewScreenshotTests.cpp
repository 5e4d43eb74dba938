#include "Clipboard/Previews/ClipboardPreview.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"
#include "Clipboard/Previews/ClipboardPreviewTextSection.h"
#include "Clipboard/Previews/ClipboardPreviewImageSection.h"
#include "ClipboardStore/ClipboardImageView.h"
#include "FrontTestSupport.h"
#include "ImageCacheTestSupport.h"
#include "Platform/Pasteboard.h"
#include "Shared/UI/QuickLookView.h"
#include "Shared/UI/Symbol.h"
#include "support/ImageFixtures.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSize>

// Renders the preview pane as the panel shows it beside the list, one picture per kind of content,
// into build/screenshots/preview/ for a reviewer; checks what can be measured: every action button
// and the header lie inside the pane and show their whole text, and the picture is not blank.
class ClipboardPreviewScreenshotTest : public FrontTest {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        model = std::make_unique<ClipboardPanelModel>(*history, sim->sharedPasteboard());
        folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/preview"));
        QDir().mkpath(folder);
    }

    static ClipboardPreview::Operations inline_()
    {
        ClipboardPreview::Operations ops;
        ops.runInBackground = [](std::function<void()> job, bool) { job(); };
        return ops;
    }

    void shoot(QWidget& widget, const QString& name, QSize size = {344, 460})
    {
        widget.resize(size);
        widget.show();
        deliver();
        const QImage image = widget.grab().toImage();
        ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        // Not blank: more than a handful of distinct colours.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8) << name.toStdString();
        for (QPushButton* button : widget.findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            const QRect inPane(button->mapTo(&widget, QPoint(0, 0)), button->size());
            EXPECT_TRUE(widget.rect().contains(inPane)) << name.toStdString() << " " << button->text().toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << name.toStdString() << " " << button->text().toStdString();
        }
    }

    std::unique_ptr<ClipboardPanelModel> model;
    QString folder;
};

TEST_F(ClipboardPreviewScreenshotTest, TextWithASelection)
{
    addTexts({"剪贴板历史里的一段中文文字，用来检查预览窗格的显示效果。\n第二行：选中的文字会替换粘贴按钮的标题。"});
    model->refresh(false);
    model->setPreviewOpen(true);
    ClipboardPreview pane(*model, *model->selectedItem(), true, inline_());
    auto* section = qobject_cast<ClipboardPreviewTextSection*>(pane.content());
    ASSERT_NE(section, nullptr);
    pane.resize(344, 460);
    pane.show();
    deliver();
    QTextCursor cursor = section->excerpt()->text()->textView()->textCursor();
    cursor.setPosition(7);
    cursor.setPosition(14, QTextCursor::KeepAnchor);
    section->excerpt()->text()->textView()->setTextCursor(cursor);
    deliver();
    EXPECT_TRUE(model->hasPreviewSelection());
    EXPECT_EQ(pane.actionTitles().last(), QStringLiteral("粘贴选中文字"));
    shoot(pane, QStringLiteral("text-selection"));
}

TEST_F(ClipboardPreviewScreenshotTest, InlineEditor)
{
    addTexts({"修改这段文字，保存后会替换原来的条目。"});
    model->refresh(false);
    const ClipboardItem item = *model->selectedItem();
    model->setTextDraft(*item.text);
    model->setEditingTextItemID(item.id);
    ClipboardPreview pane(*model, item, true, inline_());
    shoot(pane, QStringLiteral("editor"));
}

TEST_F(ClipboardPreviewScreenshotTest, PictureWithRecognisedText)
{
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(70, 130, 180));
    {
        QPainter painter(&picture);
        painter.fillRect(100, 100, 600, 400, QColor(250, 240, 200));
    }
    const QString name = QStringLiteral("screenshot.png");
    QDir().mkpath(history->blobsDirectory());
    ASSERT_TRUE(picture.save(history->blobsDirectory() + QLatin1Char('/') + name));
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::image;
    item.imageFile = name;
    item.imageWidth = 800;
    item.imageHeight = 600;
    item.imageText = QStringLiteral("会议纪要\n一、下周三前提交方案\n二、确认预算");
    ClipboardPreview pane(*model, item, true, inline_());
    auto* section = qobject_cast<ClipboardPreviewImageSection*>(pane.content());
    ASSERT_NE(section, nullptr);
    pane.resize(344, 460);
    pane.show();
    ASSERT_TRUE(image_cache_support::spinUntil([&] { return section->imageView()->shownImage().has_value(); }));
    shoot(pane, QStringLiteral("image-text"));
}

TEST_F(ClipboardPreviewScreenshotTest, FilesListAndSingleFile)
{
    QStringList paths;
    for (const char* name : {"季度报告.pdf", "照片 001.jpg", "会议记录.docx"}) {
        QFile file(temp.file(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        paths << file.fileName();
    }
    paths << temp.file(QStringLiteral("已删除的文件.txt"));
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::files;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    item.fileURLs = urls;
    ClipboardPreview list(*model, item, true, inline_());
    shoot(list, QStringLiteral("files-list"));
    EXPECT_TRUE(list.state().fileUnavailable());

    // One PDF made here: its first page through the Quick Look view.
    const QString pdf = temp.file(QStringLiteral("说明.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(28);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 3), Qt::AlignCenter, QStringLiteral("第一页 标题"));
        painter.fillRect(QRect(writer.width() / 8, writer.height() / 2, writer.width() * 3 / 4, writer.height() / 8),
                         Qt::darkCyan);
    }
    item.id = QUuid::createUuid();
    item.fileURLs = QList<QUrl>{QUrl::fromLocalFile(pdf)};
    ClipboardPreview single(*model, item, true, inline_());
    shoot(single, QStringLiteral("files-pdf"));
}

TEST_F(ClipboardPreviewScreenshotTest, Colour)
{
    addTexts({"rgba(255, 136, 0, 0.5)"});
    model->refresh(false);
    ClipboardPreview pane(*model, *model->selectedItem(), true, inline_());
    shoot(pane, QStringLiteral("colour"));
}

TEST_F(ClipboardPreviewScreenshotTest, QuickLookFolderAndUnavailable)
{
    QDir(temp.path()).mkpath(QStringLiteral("项目文件夹/子目录"));
    QuickLookView folderView;
    folderView.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("项目文件夹"))));
    shoot(folderView, QStringLiteral("quicklook-folder"), {300, 200});
    QFile claims(temp.file(QStringLiteral("claims.png")));
    ASSERT_TRUE(claims.open(QIODevice::WriteOnly));
    claims.write(image_fixtures::pngHeaderClaiming(100000, 100000));
    claims.close();
    QuickLookView unavailable;
    unavailable.setPreviewItem(QUrl::fromLocalFile(claims.fileName()));
    EXPECT_EQ(unavailable.kind(), QuickLookView::Kind::unavailable);
    unavailable.resize(300, 200);
    unavailable.show();
    deliver();
    ASSERT_TRUE(unavailable.grab().toImage().save(folder + QStringLiteral("/quicklook-unavailable.png")));
}
