#include "Clipboard/Controller/ClipboardFileExport.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "FrontTestSupport.h"
#include "ItemBuilders.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <sys/stat.h>
#include <unistd.h>

namespace FE = ClipboardFileExport;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QString weblocURL(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    QString key;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("key"))
            key = xml.readElementText();
        else if (xml.name() == QLatin1String("string") && key == QLatin1String("URL"))
            return xml.readElementText();
    }
    return {};
}

int modeOf(const QString& path)
{
    struct stat info { };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return static_cast<int>(info.st_mode & 07777);
}

}  // namespace

class ClipboardFileExportTest : public FrontTest {
protected:
    WallTime date = WallTime(std::chrono::seconds(1'800'000'000));
    QString stamped(const QString& prefix) const { return prefix + QLatin1Char(' ') + FE::timestampString(date); }
    std::vector<FE::PlannedFile> planOne(const ClipboardItem& item) const
    {
        return FE::plan({item}, *history, false, QStringLiteral("\n"), date);
    }
};

TEST_F(ClipboardFileExportTest, EachTextBecomesAFileOfItsKind)
{
    const QString sixty = QString(39, QLatin1Char('a')) + QStringLiteral(". ") + QString(19, QLatin1Char('b'));
    QStringList tenRows;
    for (int i = 0; i < 10; ++i) tenRows.append(QStringLiteral("r%1\tx").arg(i));
    tenRows.append(QStringLiteral("a\tb\tc\td"));
    struct Case {
        QString text;
        bool webLink;
        std::optional<QString> note;
        FE::DetectedTextKind kind;
        QString name;  // empty: the kind's prefix and the timestamp
        QString extension;
        QByteArray bytes;  // empty: the text's UTF-8 bytes
    };
    using K = FE::DetectedTextKind;
    const std::vector<Case> cases = {
        {QStringLiteral("  \n<!DOCTYPE HTML>\n<html><head><title>A &amp; B</title></head></html>"),
         false,
         {},
         K::html,
         QStringLiteral("A & B"),
         QStringLiteral("html"),
         {}},
        {QStringLiteral("<html><title>a &amp;lt;b&amp;gt; c</title></html>"),
         false,
         {},
         K::html,
         QStringLiteral("a &lt;b&gt; c"),
         QStringLiteral("html"),
         {}},
        {QStringLiteral("a\tb\nc\td"),
         false,
         {},
         K::table,
         {},
         QStringLiteral("csv"),
         QByteArray("\xEF\xBB\xBF"
                    "a,b\r\nc,d\r\n")},
        {QStringLiteral("x,1\ty\"z\tw\nq\t\ts\n"),
         false,
         {},
         K::table,
         {},
         QStringLiteral("csv"),
         QByteArray("\xEF\xBB\xBF\"x,1\",\"y\"\"z\",w\r\nq,,s\r\n")},
        {QStringLiteral("a\tb\nc\td\te"), false, {}, K::plain, QStringLiteral("a b"), QStringLiteral("txt"), {}},
        {QStringLiteral("a\tb"), false, {}, K::plain, QStringLiteral("a b"), QStringLiteral("txt"), {}},
        {tenRows.join(QLatin1Char('\n')), false, {}, K::table, {}, QStringLiteral("csv"), "skip"},
        {QStringLiteral("#!/usr/bin/env python3\nprint(1)"), false, {}, K::pythonScript, {}, QStringLiteral("py"), {}},
        {QStringLiteral("#!/bin/zsh\necho hi"), false, {}, K::shellScript, {}, QStringLiteral("sh"), {}},
        {QStringLiteral("#!/usr/bin/env node\nlog()"),
         false,
         {},
         K::plain,
         QStringLiteral("! usr bin env node"),
         QStringLiteral("txt"),
         {}},
        {QStringLiteral("{not json}"), false, {}, K::plain, QStringLiteral("{not json}"), QStringLiteral("txt"), {}},
        {QStringLiteral(" {\"a\": [1, 2]}\n"), false, {}, K::json, {}, QStringLiteral("json"), {}},
        {QStringLiteral("<svg xmlns=\"x\"/>"), false, {}, K::svg, {}, QStringLiteral("svg"), {}},
        {QStringLiteral("<?xml version=\"1.0\"?><a/>"), false, {}, K::xml, {}, QStringLiteral("xml"), {}},
        {QStringLiteral(" \n\t "), false, {}, K::plain, {}, QStringLiteral("txt"), {}},
        {QStringLiteral("\n## Shopping list: milk/eggs\nbread"),
         false,
         {},
         K::plain,
         QStringLiteral("Shopping list milk eggs"),
         QStringLiteral("txt"),
         {}},
        {sixty, false, {}, K::plain, QString(39, QLatin1Char('a')), QStringLiteral("txt"), {}},
        {QStringLiteral("hello"),
         false,
         QStringLiteral("> My: note"),
         K::plain,
         QStringLiteral("My note"),
         QStringLiteral("txt"),
         {}},
        {QStringLiteral("hello"), false, QStringLiteral(" /// "), K::plain, QStringLiteral("hello"), QStringLiteral("txt"), {}},
        {QStringLiteral("a\tb\nc\td"), false, QStringLiteral("Prices"), K::table, QStringLiteral("Prices"), QStringLiteral("csv"),
         "skip"},
        {QStringLiteral(" https://www.example.com/p?q=1\n"),
         true,
         {},
         K::webLink,
         QStringLiteral("www.example.com"),
         QStringLiteral("webloc"),
         "skip"},
        {QStringLiteral("https://www.example.com/"), true, QStringLiteral("Docs"), K::webLink, QStringLiteral("Docs"),
         QStringLiteral("webloc"), "skip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(FE::detectTextKind(c.text, c.webLink), c.kind);
        const ClipboardItem item = makeTextItem(c.text, c.note);
        ASSERT_EQ(item.isWebLink(), c.webLink);
        const std::vector<FE::PlannedFile> files = FE::plan({item}, *history, false, QStringLiteral("\n"), date);
        ASSERT_EQ(files.size(), 1u);
        const FE::PlannedFile& file = files.front();
        EXPECT_EQ(file.baseName, c.name.isEmpty() ? stamped(FE::defaultPrefix(c.kind)) : c.name);
        EXPECT_EQ(file.fileExtension, c.extension);
        ASSERT_TRUE(file.data);
        if (c.kind == K::webLink) {
            EXPECT_EQ(weblocURL(*file.data), c.text.trimmed());
        } else if (c.bytes.isEmpty()) {
            EXPECT_EQ(*file.data, c.text.toUtf8());
        } else if (c.bytes != "skip") {
            EXPECT_EQ(*file.data, c.bytes);
        }
        EXPECT_EQ(FE::baseName(c.text, c.kind, c.note, date), c.name.isEmpty() ? stamped(FE::defaultPrefix(c.kind)) : c.name);
        EXPECT_EQ(FE::fileExtension(c.kind), c.extension);
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d{6}$")).match(FE::timestampString(date)).hasMatch());
}

TEST_F(ClipboardFileExportTest, AWebLinkIsAPropertyListThatReadsBackWithItsURL)
{
    const QString url = QStringLiteral("https://example.com/?a=1&b=<2>");
    const QByteArray data = FE::weblocData(QStringLiteral("  ") + url + QStringLiteral("\n"));
    EXPECT_TRUE(data.contains("<key>URL</key>"));
    EXPECT_EQ(weblocURL(data), url);
    // A character no property list can hold: the raw text is written instead.
    const QString raw = QStringLiteral("https://x.example/\x01");
    EXPECT_EQ(FE::weblocData(raw), raw.toUtf8());
}

TEST_F(ClipboardFileExportTest, AMergedPlanIsOneTextNamedByTheFirstItemsNote)
{
    ClipboardItem image;
    image.id = QUuid::createUuid();
    image.kind = ClipboardItem::Kind::image;
    image.imageFile = QStringLiteral("pic.png");
    image.note = QStringLiteral("Trip");
    const ClipboardItem files = makeFilesItem({QUrl::fromLocalFile(temp.file(QStringLiteral("x.txt")))});
    const std::vector<FE::PlannedFile> merged = FE::plan(
        {image, makeTextItem(QStringLiteral("one")), files, makeTextItem(QStringLiteral("two"))}, *history, true,
        QStringLiteral(" | "), date);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].baseName, QStringLiteral("Trip"));
    EXPECT_EQ(merged[0].fileExtension, QStringLiteral("txt"));
    EXPECT_EQ(merged[0].data, QByteArray("one | two"));
    EXPECT_TRUE(FE::plan({image, files}, *history, true, QStringLiteral("\n"), date).empty());
}

TEST_F(ClipboardFileExportTest, WritingNumbersNamesAndNeverReplacesAFile)
{
    const QString folder = temp.file(QStringLiteral("out/deeper"));
    const std::vector<FE::PlannedFile> note = planOne(makeTextItem(QStringLiteral("note")));
    FE::SaveResult first = FE::write(note, folder);
    ASSERT_EQ(first.savedURLs.size(), 1);
    EXPECT_EQ(QFileInfo(first.savedURLs[0].toLocalFile()).fileName(), QStringLiteral("note.txt"));
    EXPECT_EQ(modeOf(first.savedURLs[0].toLocalFile()), 0644);

    // Planted after planning: "note (2).txt" appears before the write and is left alone.
    writeFile(folder + QStringLiteral("/note (2).txt"), "planted");
    const FE::SaveResult second = FE::write(note, folder);
    ASSERT_EQ(second.savedURLs.size(), 1);
    EXPECT_EQ(QFileInfo(second.savedURLs[0].toLocalFile()).fileName(), QStringLiteral("note (3).txt"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/note (2).txt")), QByteArray("planted"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/note.txt")), QByteArray("note"));
    EXPECT_EQ(FE::uniqueDestination(folder, QStringLiteral("note"), QStringLiteral("txt")),
              folder + QStringLiteral("/note (4).txt"));
    EXPECT_EQ(FE::uniqueDestination(folder, QString(), QString()), folder + QStringLiteral("/clipboard"));
    // Only our temporary names were used: nothing else is left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(ClipboardFileExportTest, NamesFromContentStayInsideTheFolder)
{
    const QString folder = temp.file(QStringLiteral("safe"));
    FE::PlannedFile dots{QStringLiteral(".."), QString(), QByteArray("a"), {}};
    FE::PlannedFile slash{QStringLiteral("../../escape"), QStringLiteral("x/y"), QByteArray("b"), {}};
    const FE::SaveResult result = FE::write({dots, slash}, folder);
    ASSERT_EQ(result.savedURLs.size(), 2);
    for (const QUrl& url : result.savedURLs)
        EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("escape.x"))));
}

TEST_F(ClipboardFileExportTest, MissingSourcesAndUnwritableFoldersAreCounted)
{
    const QString gone = temp.file(QStringLiteral("gone.txt"));
    const QString here = temp.file(QStringLiteral("here.txt"));
    writeFile(here, "here");
    const std::vector<FE::PlannedFile> files = planOne(makeFilesItem({QUrl::fromLocalFile(gone), QUrl::fromLocalFile(here)}));
    const FE::SaveResult result = FE::write(files, temp.file(QStringLiteral("dest")));
    EXPECT_EQ(result.missingCount, 1);
    EXPECT_EQ(result.failedCount, 0);
    ASSERT_EQ(result.savedURLs.size(), 1);
    EXPECT_EQ(readFile(result.savedURLs[0].toLocalFile()), QByteArray("here"));

    // A folder below a regular file can be neither made nor written to (also for root).
    const FE::SaveResult failed = FE::write(files, here + QStringLiteral("/sub"));
    EXPECT_EQ(failed.missingCount, 1);
    EXPECT_EQ(failed.failedCount, 1);
    EXPECT_TRUE(failed.savedURLs.isEmpty());
}

TEST_F(ClipboardFileExportTest, AFolderIsCopiedWholeWithLinksKeptAsLinks)
{
    const QString source = temp.file(QStringLiteral("Photos.2024"));
    ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/inner")));
    writeFile(source + QStringLiteral("/inner/a.txt"), "a");
    const QString outside = temp.file(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(outside + QStringLiteral("/secret.txt"), "s");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(source + QStringLiteral("/link")).constData()),
              0);

    const std::vector<FE::PlannedFile> files = planOne(makeFilesItem({QUrl::fromLocalFile(source + QLatin1Char('/'))}));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].baseName, QStringLiteral("Photos.2024"));
    EXPECT_TRUE(files[0].fileExtension.isEmpty());

    const FE::SaveResult result = FE::write(files, temp.file(QStringLiteral("dest")));
    ASSERT_EQ(result.savedURLs.size(), 1);
    const QString copy = result.savedURLs[0].toLocalFile();
    EXPECT_EQ(readFile(copy + QStringLiteral("/inner/a.txt")), QByteArray("a"));
    EXPECT_EQ(QFileInfo(copy + QStringLiteral("/link")).symLinkTarget(), outside);
    EXPECT_FALSE(QFileInfo(copy + QStringLiteral("/link")).isDir() && !QFileInfo(copy + QStringLiteral("/link")).isSymLink());
}

class ClipboardDragCacheTest : public ClipboardFileExportTest {
protected:
    ClipboardDragCacheTest()
    {
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    QString cache() const { return runtime.file(QStringLiteral("TovraneClipboardDrag")); }

    TempFolder runtime;
    ScopedEnvironment environment;
};

TEST_F(ClipboardDragCacheTest, AnItemIsDraggedAsItsOwnFileOrAFileInAPrivateCache)
{
    const QString existing = temp.file(QStringLiteral("doc.pdf"));
    writeFile(existing, "pdf");
    EXPECT_EQ(FE::prepareDragURL(makeFilesItem({QUrl::fromLocalFile(existing)}), *history, date), QUrl::fromLocalFile(existing));
    EXPECT_FALSE(FE::prepareDragURL(makeFilesItem({QUrl::fromLocalFile(temp.file(QStringLiteral("no")))}), *history, date));

    const ClipboardItem text = makeTextItem(QStringLiteral("drag me"));
    const std::optional<QUrl> dragged = FE::prepareDragURL(text, *history, date);
    ASSERT_TRUE(dragged);
    const QString itemFolder = cache() + QLatin1Char('/') + text.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(dragged->toLocalFile(), itemFolder + QStringLiteral("/drag me.txt"));
    EXPECT_EQ(readFile(dragged->toLocalFile()), QByteArray("drag me"));
    EXPECT_EQ(modeOf(cache()), 0700);
    EXPECT_EQ(modeOf(itemFolder), 0700);
    EXPECT_EQ(modeOf(dragged->toLocalFile()), 0600);
    EXPECT_EQ(FE::prepareDragURL(text, *history, date)->toLocalFile(), itemFolder + QStringLiteral("/drag me (2).txt"));

    FE::cleanDragCache();
    EXPECT_FALSE(QFileInfo::exists(cache()));
}

TEST_F(ClipboardDragCacheTest, ALinkPlantedAtTheCacheIsRefusedAndItsTargetLeftAlone)
{
    const QString target = temp.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(target));
    writeFile(target + QStringLiteral("/keep.txt"), "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(cache()).constData()), 0);

    EXPECT_FALSE(FE::prepareDragURL(makeTextItem(QStringLiteral("secret")), *history, date));
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("keep.txt")});

    FE::cleanDragCache();
    EXPECT_FALSE(QFileInfo(cache()).isSymLink());
    EXPECT_EQ(readFile(target + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

TEST_F(ClipboardFileExportTest, CopiesToDownloadsAreNumberedBesideExistingFiles)
{
    const QString received = temp.file(QStringLiteral("received"));
    ASSERT_TRUE(QDir().mkpath(received));
    writeFile(received + QStringLiteral("/report.pdf"), "new");
    writeFile(received + QStringLiteral("/README"), "readme");
    const QString downloads = temp.file(QStringLiteral("Downloads/deep"));
    ASSERT_TRUE(QDir().mkpath(downloads));
    writeFile(downloads + QStringLiteral("/report.pdf"), "old");

    const QList<QUrl> files = {QUrl::fromLocalFile(received + QStringLiteral("/report.pdf")),
                               QUrl::fromLocalFile(received + QStringLiteral("/README"))};
    const auto first = SyncCacheManager::copyToDownloads(files, downloads);
    ASSERT_TRUE(std::holds_alternative<QList<QUrl>>(first));
    EXPECT_EQ(std::get<QList<QUrl>>(first), (QList<QUrl>{QUrl::fromLocalFile(downloads + QStringLiteral("/report (2).pdf")),
                                                         QUrl::fromLocalFile(downloads + QStringLiteral("/README"))}));
    EXPECT_EQ(readFile(downloads + QStringLiteral("/report.pdf")), QByteArray("old"));
    const auto second = SyncCacheManager::copyToDownloads(files, downloads);
    ASSERT_TRUE(std::holds_alternative<QList<QUrl>>(second));
    EXPECT_EQ(std::get<QList<QUrl>>(second).last(), QUrl::fromLocalFile(downloads + QStringLiteral("/README (2)")));

    // A vanished file stops the copy with the system's description; earlier copies stay.
    const auto failed = SyncCacheManager::copyToDownloads({files[0], QUrl::fromLocalFile(received + QStringLiteral("/gone.txt"))},
                                                          downloads);
    ASSERT_TRUE(std::holds_alternative<QString>(failed));
    EXPECT_FALSE(std::get<QString>(failed).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(downloads + QStringLiteral("/report (4).pdf")));
}
