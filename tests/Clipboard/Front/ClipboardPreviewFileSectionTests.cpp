#include "Clipboard/Previews/ClipboardPreviewFileSection.h"
#include "Clipboard/Previews/ClipboardPreviewState.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"
#include "Clipboard/Previews/ClipboardQuickLookView.h"
#include "Platform/Sim/SimHost.h"
#include "PreviewTestSupport.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/QuickLookView.h"
#include "Shared/UI/Symbol.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

class ClipboardPreviewFileSectionTest : public ::testing::Test {
protected:
    void SetUp() override { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }

    QString make(const QString& name, const QByteArray& bytes = "text")
    {
        QFile file(temp.file(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return temp.file(name);
    }
    static ClipboardItem files(const QStringList& paths) { return previewFilesItem(paths); }
    static ClipboardItem pending(std::int64_t total)
    {
        ClipboardItem item;
        item.kind = ClipboardItem::Kind::files;
        RemoteFileInfo manifest;
        manifest.originDeviceName = QStringLiteral("书房的电脑");
        manifest.totalBytes = total;
        for (const char* path : {"照片/a.jpg", "照片/b.jpg", "notes.txt", "照片/sub/c.jpg"})
            manifest.entries.push_back({0, QString::fromUtf8(path), false, 1, 0});
        item.remoteFiles = manifest;
        return item;
    }

    SimHost::Scope sim;
    TempFolder temp;
};

TEST_F(ClipboardPreviewFileSectionTest, ChoosesTheLayoutFromTheItemAndThePaneState)
{
    const QString text = make(QStringLiteral("a.txt"));
    const QString image = make(QStringLiteral("b.png"));
    const QString pdf = make(QStringLiteral("c.pdf"));
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("folder")));
    const QString folder = temp.file(QStringLiteral("folder"));
    const QString gone = temp.file(QStringLiteral("gone.txt"));

    const struct {
        const char* name;
        ClipboardItem item;
        bool unavailable;
        std::optional<QString> snippet;
        bool list;
        QString notice;  // empty: none
        QString names;
        bool struck;
        bool enlarge;
    } cases[] = {
        {"a short text file", files({text}), false, QStringLiteral("text"), false, {}, {}, false, false},
        {"a folder", files({folder}), false, std::nullopt, false, {}, {}, false, false},
        {"a single image file", files({image}), false, std::nullopt, false, {}, {}, false, true},
        {"a single PDF", files({pdf}), false, std::nullopt, false, {}, {}, false, false},
        {"one deleted file", files({gone}), true, std::nullopt, true, QStringLiteral("部分文件已移动、删除或暂不可用"),
         QStringLiteral("gone.txt"), true, false},
        {"two files, one deleted", files({text, gone}), true, std::nullopt, true,
         QStringLiteral("部分文件已移动、删除或暂不可用"), QStringLiteral("a.txt\ngone.txt"), true, false},
        {"two files", files({text, image}), false, std::nullopt, true, {}, QStringLiteral("a.txt\nb.png"), false, false},
        {"pending, zero total", pending(0), false, std::nullopt, true,
         QStringLiteral("来自 书房的电脑 · 0 字节，粘贴或复制时自动接收"), QStringLiteral("照片\nnotes.txt"), false, false},
        {"pending, negative total", pending(-5), false, std::nullopt, true,
         QStringLiteral("来自 书房的电脑 · 0 字节，粘贴或复制时自动接收"), QStringLiteral("照片\nnotes.txt"), false, false},
        {"no URLs and no manifest", files({}), true, std::nullopt, true, QStringLiteral("部分文件已移动、删除或暂不可用"),
         QString(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardPreviewState state;
        state.setFileUnavailable(c.unavailable);
        state.setFileSnippet(c.snippet);
        ClipboardPreviewFileSection section(c.item, state, {});
        section.resize(320, 300);
        EXPECT_EQ(section.isListLayout(), c.list);
        if (c.list) {
            EXPECT_EQ(section.notice() ? section.notice()->text() : QString(), c.notice);
            EXPECT_EQ(section.names()->toPlainText(), c.names);
            EXPECT_EQ(section.namesStruckThrough(), c.struck);
        } else {
            EXPECT_EQ(section.snippet() != nullptr, c.snippet.has_value());
            EXPECT_EQ(section.quickLook() != nullptr, !c.snippet.has_value());
            EXPECT_EQ(section.enlargeChip() != nullptr, c.enlarge);
            EXPECT_EQ(section.revealChip()->toolTip(), QStringLiteral("在访达中显示"));
        }
    }

    // A list that learns that a file is missing strikes its names through.
    ClipboardPreviewState later;
    ClipboardPreviewFileSection two(files({text, gone}), later, {});
    EXPECT_FALSE(two.namesStruckThrough());
    later.setFileUnavailable(true);
    EXPECT_TRUE(two.namesStruckThrough());
    ASSERT_NE(two.notice(), nullptr);

    // A folder's Quick Look lists what it holds.
    ClipboardPreviewState state;
    ClipboardPreviewFileSection section(files({folder}), state, {});
    ASSERT_NE(section.quickLook(), nullptr);
    EXPECT_EQ(section.quickLook()->view()->kind(), QuickLookView::Kind::folder);
}

TEST_F(ClipboardPreviewFileSectionTest, FollowsTheStateAsTheLoadAnswers)
{
    const QString text = make(QStringLiteral("a.txt"));
    ClipboardPreviewState state;
    int reveals = 0;
    ClipboardPreviewFileSection section(files({text}), state, {{}, [&] { ++reveals; }, {}});
    ASSERT_NE(section.quickLook(), nullptr);
    ClipboardQuickLookView* quickLook = section.quickLook();
    const int loads = quickLook->view()->loadCount();

    // A change that keeps the layout keeps the preview; a snippet replaces it; a missing file
    // turns the section into the list.
    state.setAnimationPaused(true);
    EXPECT_EQ(section.quickLook(), quickLook);
    EXPECT_EQ(quickLook->view()->loadCount(), loads);
    state.setFileSnippet(QStringLiteral("text"));
    EXPECT_EQ(section.quickLook(), nullptr);
    ASSERT_NE(section.snippet(), nullptr);
    section.revealChip()->click();
    EXPECT_EQ(reveals, 1);
    state.setFileUnavailable(true);
    EXPECT_TRUE(section.isListLayout());
    EXPECT_TRUE(section.namesStruckThrough());
}
