#include "ClipboardStore/ClipboardItem.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"

#include <gtest/gtest.h>
#include "support/TestPaths.h"

namespace {

ClipboardItem textItem(const QString& text)
{
    ClipboardItem item;
    item.kind = ClipboardItem::Kind::text;
    item.text = text;
    return item;
}

ClipboardItem filesItem(const QStringList& urls, std::optional<RemoteFileInfo> remote = std::nullopt)
{
    ClipboardItem item;
    item.kind = ClipboardItem::Kind::files;
    QList<QUrl> list;
    for (const QString& url : urls) list.append(QUrl(url));
    item.fileURLs = list;
    item.remoteFiles = std::move(remote);
    return item;
}

RemoteFileInfo manifest()
{
    RemoteFileInfo info;
    info.entries = {SharedFileEntry{0, QStringLiteral("照片"), true, 0, 0},
                    SharedFileEntry{1, QStringLiteral("照片/a.png"), false, 1, 0},
                    SharedFileEntry{2, QStringLiteral("b.png"), false, 1, 0}};
    return info;
}

// An http link padded with path characters to exactly `bytes` UTF-8 bytes.
QString linkOfBytes(int bytes)
{
    const QString head = QStringLiteral("https://example.com/");
    return head + QString(bytes - head.size(), QLatin1Char('a'));
}

}  // namespace

TEST(ClipboardItem, IsWebLink)
{
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("https://example.com/a?b=c"), true},
        {linkOfBytes(4096), true},
        {linkOfBytes(4097), false},
        {QStringLiteral("https://example.com/a b"), false},
        {QStringLiteral("https://example.com/a\nb"), false},
        {QStringLiteral("https://example.com/a\u00A0b"), false},
        {QStringLiteral("  \n https://example.com/ \t\n"), true},
        // Kept as UTF-16 and as Latin-1, each beginning with white space that is not ASCII.
        {QStringLiteral("\u3000https://例子.中国/文档"), true},
        {QStringLiteral("\u00A0\u00A0http://a.example/é"), true},
        {QStringLiteral("HTTPS://EXAMPLE.COM"), true},
        {QStringLiteral("Http://example.com"), true},
        {QStringLiteral("mailto:li@example.com"), false},
        {QStringLiteral("ftp://example.com/file"), false},
        {QStringLiteral("http://"), false},
        {QStringLiteral("http:///path"), false},
        {QStringLiteral("example.com"), false},
        {QString(), false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(textItem(text).isWebLink(), expected) << text.left(60).toStdString();

    ClipboardItem files = filesItem({QStringLiteral("https://example.com")});
    files.text = QStringLiteral("https://example.com");
    EXPECT_FALSE(files.isWebLink()) << "only text items";
}

TEST(ClipboardItem, IsImageFilesOnly)
{
    const std::vector<std::pair<ClipboardItem, bool>> cases{
        {filesItem({QStringLiteral("file:///p/a.png"), QStringLiteral("file:///p/folder/")}), false},
        {filesItem({QStringLiteral("file:///p/A.JPG"), QStringLiteral("file:///p/b.heic")}), true},
        {filesItem({QStringLiteral("file:///p/shot.png.txt")}), false},
        {filesItem({QStringLiteral("file:///p/png")}), false},
        {filesItem({}), false},
        {filesItem({}, manifest()), false},
    };
    int row = 0;
    for (const auto& [item, expected] : cases) EXPECT_EQ(item.isImageFilesOnly(), expected) << "row " << row++;
    EXPECT_EQ(ClipboardItem::imageFileExtensions().size(), 10);
}

TEST(ClipboardItem, FileNamesAndPendingRemoteFiles)
{
    EXPECT_EQ(filesItem({QStringLiteral("file:///a/b.txt"), QStringLiteral("file:///a/%E6%96%87%20%E4%BB%B6.pdf")}).fileNames(),
              (QStringList{QStringLiteral("b.txt"), QStringLiteral("文 件.pdf")}));
    EXPECT_EQ(filesItem({QStringLiteral("file:///a/b/")}).fileNames(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(filesItem({QStringLiteral("file:///")}).fileNames(), QStringList{QStringLiteral("/")});

    ClipboardItem pending = filesItem({}, manifest());
    EXPECT_TRUE(pending.isPendingRemoteFiles());
    EXPECT_EQ(pending.fileNames(), (QStringList{QStringLiteral("照片"), QStringLiteral("b.png")}));

    ClipboardItem arrived = filesItem({QStringLiteral("file:///dl/%E7%85%A7%E7%89%87/"), QStringLiteral("file:///dl/b.png")},
                                      manifest());
    EXPECT_FALSE(arrived.isPendingRemoteFiles());
    EXPECT_EQ(arrived.fileNames(), (QStringList{QStringLiteral("照片"), QStringLiteral("b.png")}));

    ClipboardItem noList = filesItem({}, manifest());
    noList.fileURLs.reset();
    EXPECT_TRUE(noList.isPendingRemoteFiles());
    EXPECT_TRUE(filesItem({}).fileNames().isEmpty());
}

TEST(ClipboardNoteColor, RawValuesOrderAndTitles)
{
    SimHost::Scope sim;  // the titles read the language from the host's defaults
    const QStringList raw{"red", "orange", "yellow", "green", "blue", "purple", "gray"};
    const QStringList titles{"红色", "橙色", "黄色", "绿色", "蓝色", "紫色", "灰色"};
    ASSERT_EQ(ClipboardNoteColor::allCases.size(), std::size_t(raw.size()));
    for (int i = 0; i < raw.size(); ++i) {
        const ClipboardNoteColor color(ClipboardNoteColor::allCases[std::size_t(i)]);
        EXPECT_EQ(color.rawValue(), raw[i]);
        EXPECT_EQ(ClipboardNoteColor::fromRawValue(raw[i]), color);
        EXPECT_EQ(color.title(), titles[i]) << "untranslated in the test process";
    }
    EXPECT_EQ(ClipboardNoteColor::fromRawValue(QStringLiteral("Red")), std::nullopt);

    Localization::settle({QStringLiteral("en")}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    QStringList english;
    for (auto c : ClipboardNoteColor::allCases) english.append(ClipboardNoteColor(c).title());
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    EXPECT_EQ(english, (QStringList{"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"}));
}
