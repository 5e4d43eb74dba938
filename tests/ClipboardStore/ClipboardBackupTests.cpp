#include "BackupTestSupport.h"
#include "ClipboardStore/ClipboardBackup.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "StoreTestSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Case = ClipboardBackup::BackupError::Case;
using Op = HookedFiles::Op;

WallTime backupAt(std::int64_t secondsSince1970) { return WallTime(std::chrono::seconds(secondsSince1970)); }

ClipboardItem backupTextItem(const QString& text, std::int64_t lastUsed)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::text;
    item.text = text;
    item.fingerprint = QString(64, QLatin1Char('a'));
    item.created = item.lastUsed = backupAt(lastUsed);
    return item;
}

QByteArray historyOf(const std::vector<ClipboardItem>& items) { return ClipboardJson::encodeItems(items); }

// Which failure a result carries, for messages.
std::string failureText(const ClipboardBackup::Result& result)
{
    return result.failure ? result.failure->description().toStdString() : std::string("(success)");
}

}  // namespace

class ClipboardBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system's temporary folder of this test alone: every temporary file of a call shows.
        QDir().mkpath(tmp());
        m_environment.set("TMPDIR", QFile::encodeName(tmp()));
    }

    QString tmp() const { return temp.file(QStringLiteral("tmp")); }
    QString support() const { return temp.file(QStringLiteral("Support")); }
    QString dir() const { return support() + QStringLiteral("/Clipboard"); }
    QString path(const QString& relative) const { return dir() + QLatin1Char('/') + relative; }
    QString archive() const { return temp.file(QStringLiteral("backup.zip")); }

    void put(const QString& file, const QByteArray& data) { ASSERT_TRUE(writeFile(file, data)); }
    QByteArray contents(const QString& file) const { return readFile(file); }
    // A store folder with two items, a group and two payload files.
    void fillStore()
    {
        ClipboardItem first = backupTextItem(QStringLiteral("旧的"), 1'700'000'000);
        first.extraFiles[QStringLiteral("public.rtf")] = QStringLiteral("OLD-0.dat");
        put(path(QStringLiteral("history.json")), historyOf({first, backupTextItem(QStringLiteral("second"), 1'600'000'000)}));
        put(path(QStringLiteral("groups.json")), ClipboardJson::encodeGroups({{QUuid::createUuid(), QStringLiteral("工作")}}));
        put(path(QStringLiteral("blobs/OLD-0.dat")), "{\\rtf old}");
        put(path(QStringLiteral("blobs/OLD.png")), "old image");
    }
    // A valid archive with one item and the given payload files.
    std::vector<BackupZip::Entry> archiveWith(std::vector<BackupZip::Entry> more = {})
    {
        std::vector<BackupZip::Entry> entries{
            {"history.json", historyOf({backupTextItem(QStringLiteral("restored"), 1'750'000'000)})},
            {"backup.json", ClipboardBackup::encodeManifest({1, backupAt(1'750'000'000), 1, 0})}};
        for (auto& entry : more) entries.push_back(std::move(entry));
        return entries;
    }
    // Puts the store folder back to a state taken with folderState().
    void resetStore(const std::map<QString, QByteArray>& state)
    {
        QDir(dir()).removeRecursively();
        for (const auto& [relative, data] : state) {
            if (data == "<folder>")
                QDir().mkpath(path(relative));
            else
                put(path(relative), data);
        }
    }
    QStringList tmpNames() const { return QDir(tmp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
    QStringList supportNames() const { return QDir(support()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    SimHost::Scope sim;
    TempFolder temp;
    ScopedEnvironment m_environment;
};

// MARK: Export

TEST_F(ClipboardBackupTest, AnEmptyStoreExportsAnEmptyHistoryAndRestoresToAnEmptyFolder)
{
    QDir().mkpath(dir());
    const ClipboardBackup::Result exported = ClipboardBackup::exportBackup(dir(), archive(), backupAt(1'750'000'000));
    ASSERT_TRUE(exported) << failureText(exported);
    EXPECT_EQ(*exported.summary, ClipboardBackup::Summary{});

    const auto entries = BackupZip::read(archive());
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const auto& [name, data] : *entries) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"backup.json", "history.json"}));
    EXPECT_EQ(entries->at("history.json"), "[]");
    EXPECT_EQ(entries->at("backup.json"), R"({"version":1,"createdAt":"2025-06-15T15:06:40Z","itemCount":0,"groupCount":0})");
    EXPECT_EQ(fileMode(archive()), 0600);

    // Restoring it over a store with history, groups and payloads leaves an empty history.
    fillStore();
    const ClipboardBackup::Result restored = ClipboardBackup::restoreBackup(archive(), dir());
    ASSERT_TRUE(restored) << failureText(restored);
    EXPECT_EQ(*restored.summary, ClipboardBackup::Summary{});
    EXPECT_EQ(contents(path(QStringLiteral("history.json"))), "[]");
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("groups.json"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("blobs"))).isDir());
    EXPECT_TRUE(QDir(path(QStringLiteral("blobs"))).isEmpty());
    EXPECT_EQ(supportNames(), QStringList{QStringLiteral("Clipboard")}) << "no rollback folder is left";
    EXPECT_TRUE(tmpNames().isEmpty());
}

TEST_F(ClipboardBackupTest, OnlySafeRegularPayloadFilesAreExportedOverAnExistingFile)
{
    fillStore();
    put(path(QStringLiteral("blobs/.hidden")), "hidden");
    put(path(QStringLiteral("blobs/sub/inner.png")), "inner");
    put(temp.file(QStringLiteral("outside.png")), "outside the store");
    ASSERT_EQ(::symlink(QFile::encodeName(temp.file(QStringLiteral("outside.png"))).constData(),
                        QFile::encodeName(path(QStringLiteral("blobs/link.png"))).constData()),
              0);
    put(path(QStringLiteral("history-unreadable-0F0F0F0F-0000-0000-0000-000000000000.json")), "damaged");
    put(archive(), "an older backup");
    ::chmod(QFile::encodeName(archive()).constData(), 0644);

    const ClipboardBackup::Result exported = ClipboardBackup::exportBackup(dir(), archive(), backupAt(1'750'000'000));
    ASSERT_TRUE(exported) << failureText(exported);
    EXPECT_EQ(*exported.summary, (ClipboardBackup::Summary{2, 1, 2}));
    const auto entries = BackupZip::read(archive());
    ASSERT_TRUE(entries) << "the older file was replaced by the archive";
    std::vector<std::string> names;
    for (const auto& [name, data] : *entries) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"backup.json", "blobs/", "blobs/OLD-0.dat", "blobs/OLD.png", "groups.json",
                                               "history.json"}));
    EXPECT_EQ(entries->at("history.json"), contents(path(QStringLiteral("history.json")))) << "carried byte for byte";
    EXPECT_EQ(entries->at("groups.json"), contents(path(QStringLiteral("groups.json"))));
    EXPECT_EQ(entries->at("blobs/OLD.png"), "old image");
    const auto manifest = ClipboardBackup::decodeManifest(entries->at("backup.json"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(*manifest, (ClipboardBackup::Manifest{1, backupAt(1'750'000'000), 2, 1}));
    EXPECT_EQ(fileMode(archive()), 0600) << "the archive holds the whole history";
    EXPECT_TRUE(tmpNames().isEmpty());
}

TEST_F(ClipboardBackupTest, AnExportThatFailsLeavesTheDestinationAsItWas)
{
    fillStore();
    put(archive(), "the previous backup");
    const QString undecodable = QStringLiteral("undecodable history");
    const QString lastStep = QStringLiteral("last step fails");
    for (const QString& label : {undecodable, lastStep}) {
        SCOPED_TRACE(label.toStdString());
        auto files = std::make_shared<HookedFiles>();
        if (label == undecodable) {
            put(path(QStringLiteral("history.json")), R"([{"id":"not an item"}])");
        } else {
            fillStore();
            files->failWhen = [&](Op op, const QString& from, const QString& to) { return op == Op::rename && to == archive(); };
        }
        const ClipboardBackup::Result exported = ClipboardBackup::exportBackup(dir(), archive(), backupAt(0), files);
        ASSERT_FALSE(exported);
        EXPECT_FALSE(exported.failure->backupError()) << "the file system's or decoder's own error";
        EXPECT_FALSE(exported.failure->description().isEmpty());
        EXPECT_EQ(contents(archive()), "the previous backup");
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("backup.zip")})
            << "no temporary archive beside the destination";
        EXPECT_TRUE(tmpNames().isEmpty()) << "the staging folder is gone";
    }
}

// MARK: Restore

TEST_F(ClipboardBackupTest, HostileOrDamagedArchivesAreRefusedBeforeTheStoreChanges)
{
    using BackupZip::Entry;
    const QString absolute = temp.file(QStringLiteral("abs-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    ClipboardItem victim = backupTextItem(QStringLiteral("v"), 1);
    victim.extraFiles[QStringLiteral("public.html")] = QStringLiteral("../../victim");
    ClipboardItem escapingImage = backupTextItem(QStringLiteral("i"), 1);
    escapingImage.kind = ClipboardItem::Kind::image;
    escapingImage.imageFile = QStringLiteral("/etc/passwd");
    Json lacking = ClipboardJson::encode(backupTextItem(QStringLiteral("x"), 1));
    lacking.erase("fingerprint");
    const QByteArray lackingHistory = QByteArray::fromStdString("[" + lacking.dump() + "]");
    const QByteArray big(4096, 'x');

    struct Row {
        const char* label;
        std::function<std::vector<Entry>()> entries;
        std::function<bool(QByteArray&)> patch;  // bytes libzip will not write
        Case expected;
        ClipboardBackup::Limits limits = {};
    };
    const std::vector<Row> rows{
        {"an extra root file",
         [&] {
             return archiveWith({{"notes.txt", "x"}});
         },
         {},
         Case::unsupportedEntries},
        {"a folder inside blobs",
         [&] {
             return archiveWith({{"blobs/", {}, true}, {"blobs/sub/", {}, true}});
         },
         {},
         Case::unsupportedEntries},
        {"../evil",
         [&] {
             return archiveWith({{"../evil", "x"}});
         },
         {},
         Case::unsupportedEntries},
        {"an absolute path",
         [&] {
             return archiveWith({{absolute.toStdString(), "x"}});
         },
         {},
         Case::unsupportedEntries},
        {"blobs/../x",
         [&] {
             return archiveWith({{"blobs/../x", "x"}});
         },
         {},
         Case::unsupportedEntries},
        {"blobs\\x",
         [&] {
             return archiveWith({{"blobs\\x", "x"}});
         },
         {},
         Case::unsupportedEntries},
        {"blobs/.x",
         [&] {
             return archiveWith({{"blobs/.x", "x"}});
         },
         {},
         Case::unsupportedEntries},
        {"blobs/sub/x",
         [&] {
             return archiveWith({{"blobs/sub/x", "x"}});
         },
         {},
         Case::unsupportedEntries},
        {"__MACOSX/x",
         [&] {
             return archiveWith({{"__MACOSX/x", "x"}});
         },
         {},
         Case::unsupportedEntries},
        {"a name that is not UTF-8",
         [&] {
             return archiveWith({{"blobs/A\xff.png", "x"}});
         },
         {},
         Case::unsupportedEntries},
        {"a name holding NUL",
         [&] {
             return archiveWith({{"groups.json", "[]"}});
         },
         [](QByteArray& zip) { return BackupZip::rename(zip, "groups.json", std::string("groups\0json", 11)); },
         Case::unsupportedEntries},
        {"history.json twice",
         [&] {
             return archiveWith({{"history.jsoX", "[]"}});
         },
         [](QByteArray& zip) { return BackupZip::rename(zip, "history.jsoX", "history.json"); }, Case::unsupportedEntries},
        {"a symbolic link",
         [&] {
             return archiveWith({{"blobs/link.png", "/etc/passwd", false, S_IFLNK | 0777}});
         },
         {},
         Case::unsupportedEntries},
        {"an encrypted entry",
         [&] {
             return archiveWith({{"blobs/A.png", big}});
         },
         [](QByteArray& zip) { return BackupZip::markEncrypted(zip, "blobs/A.png"); }, Case::invalidArchive},
        {"more data than declared",
         [&] {
             return archiveWith({{"blobs/A.png", big}});
         },
         [](QByteArray& zip) { return BackupZip::setUncompressedSize(zip, "blobs/A.png", 100); }, Case::invalidArchive},
        {"a bad CRC",
         [&] {
             return archiveWith({{"blobs/A.png", big}});
         },
         [](QByteArray& zip) { return BackupZip::setCrc(zip, "blobs/A.png", 0x12345678); }, Case::invalidArchive},
        {"no history",
         [&] {
             return std::vector<Entry>{{"backup.json", "{}"}};
         },
         {},
         Case::unreadableHistory},
        {"an item lacking a required key",
         [&] {
             return std::vector<Entry>{{"history.json", lackingHistory}};
         },
         {},
         Case::unreadableHistory},
        {"undecodable groups",
         [&] {
             return archiveWith({{"groups.json", "[{}]"}});
         },
         {},
         Case::unreadableHistory},
        {"an item naming ../../victim",
         [&] {
             return std::vector<Entry>{{"history.json", historyOf({victim})}};
         },
         {},
         Case::unsupportedEntries},
        {"an image outside blobs",
         [&] {
             return std::vector<Entry>{{"history.json", historyOf({escapingImage})}};
         },
         {},
         Case::unsupportedEntries},
        {"more entries than the limit",
         [&] {
             return archiveWith({{"blobs/A", "a"}, {"blobs/B", "b"}});
         },
         {},
         Case::unsupportedEntries,
         ClipboardBackup::Limits{3, 1 << 20, 1 << 20, 1 << 20}},
        {"a payload declared beyond the limit",
         [&] {
             return archiveWith({{"blobs/A.png", big}});
         },
         {},
         Case::unsupportedEntries,
         ClipboardBackup::Limits{100, 4095, 1 << 20, 1 << 20}},
        {"a total beyond the limit",
         [&] {
             return archiveWith({{"blobs/A.png", big}, {"blobs/B.png", big}});
         },
         {},
         Case::unsupportedEntries,
         ClipboardBackup::Limits{100, 1 << 20, 1 << 20, 8000}},
        // Bombs: small archives whose entries say they expand far beyond what a history holds.
        {"a history declared beyond the history limit", [&] { return archiveWith(); },
         [](QByteArray& zip) { return BackupZip::setUncompressedSize(zip, "history.json", 300u << 20); },
         Case::unsupportedEntries},
        {"groups declared beyond the history limit",
         [&] {
             return archiveWith({{"groups.json", "[]"}});
         },
         [](QByteArray& zip) { return BackupZip::setUncompressedSize(zip, "groups.json", 300u << 20); },
         Case::unsupportedEntries},
        {"a payload declared beyond the store's payload limit",
         [&] {
             return archiveWith({{"blobs/A.png", big}});
         },
         [](QByteArray& zip) { return BackupZip::setUncompressedSize(zip, "blobs/A.png", 100u << 20); },
         Case::unsupportedEntries},
        {"a total that would not leave the free space's margin",
         [&] {
             return archiveWith({{"blobs/A.png", big}});
         },
         {},
         Case::ioFailed,
         ClipboardBackup::Limits{100, 1 << 20, 1 << 20, 1 << 20, std::int64_t(1) << 60}},
    };

    fillStore();
    const auto before = folderState(dir());
    const auto topBefore = folderState(temp.path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(BackupZip::write(archive(), row.entries()));
        if (row.patch) {
            QByteArray bytes = contents(archive());
            ASSERT_TRUE(row.patch(bytes));
            put(archive(), bytes);
        }
        const ClipboardBackup::Result result = ClipboardBackup::restoreBackup(archive(), dir(), {}, row.limits);
        EXPECT_TRUE(result.failure && result.failure->is(row.expected)) << failureText(result);
        if (result) resetStore(before);  // the next row starts from the same store
        EXPECT_EQ(folderState(dir()), before) << "the store folder is untouched";
        EXPECT_TRUE(tmpNames().isEmpty()) << "every temporary folder of the call is gone";
        auto top = folderState(temp.path());
        top.erase(QStringLiteral("backup.zip"));
        auto expectedTop = topBefore;
        expectedTop.erase(QStringLiteral("backup.zip"));
        EXPECT_EQ(top, expectedTop) << "nothing appeared outside the unpacking folder";
    }
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("evil"))));
    EXPECT_FALSE(QFileInfo::exists(absolute));

    // A text file named like an archive.
    put(archive(), "just some text\n");
    const ClipboardBackup::Result text = ClipboardBackup::restoreBackup(archive(), dir());
    EXPECT_TRUE(!text && text.failure->is(Case::invalidArchive)) << failureText(text);
    EXPECT_EQ(folderState(dir()), before);
}

TEST_F(ClipboardBackupTest, ARestoreCreatesTheFolderAndTouchesOnlyTheHistoryEntries)
{
    // Without backup.json and without a store folder.
    ASSERT_TRUE(BackupZip::write(
        archive(), {{"history.json", historyOf({backupTextItem(QStringLiteral("a"), 5)})}, {"blobs/A.png", "image"}}));
    ClipboardBackup::Result restored = ClipboardBackup::restoreBackup(archive(), dir());
    ASSERT_TRUE(restored) << failureText(restored);
    EXPECT_EQ(*restored.summary, (ClipboardBackup::Summary{1, 0, 1}));
    EXPECT_EQ(fileMode(dir()), 0700);
    EXPECT_EQ(fileMode(path(QStringLiteral("blobs"))), 0700);
    EXPECT_EQ(fileMode(path(QStringLiteral("blobs/A.png"))), 0600);
    EXPECT_EQ(contents(path(QStringLiteral("blobs/A.png"))), "image");

    // A moved-aside history and anything else in the folder stay.
    const QString aside = QStringLiteral("history-unreadable-0F0F0F0F-0000-0000-0000-000000000000.json");
    put(path(aside), "damaged");
    put(path(QStringLiteral("other.txt")), "other");
    restored = ClipboardBackup::restoreBackup(archive(), dir());
    ASSERT_TRUE(restored) << failureText(restored);
    EXPECT_EQ(contents(path(aside)), "damaged");
    EXPECT_EQ(contents(path(QStringLiteral("other.txt"))), "other");
    EXPECT_EQ(supportNames(), QStringList{QStringLiteral("Clipboard")});
}

TEST_F(ClipboardBackupTest, ACopyThatFailsPartWayPutsThePreviousFilesBack)
{
    fillStore();
    const auto before = folderState(dir());
    ASSERT_TRUE(BackupZip::write(
        archive(), archiveWith({{"groups.json", "[]"}, {"blobs/A.png", "a"}, {"blobs/B.png", "b"}, {"blobs/C.png", "c"}})));
    auto files = std::make_shared<HookedFiles>();
    files->failWhen = [&](Op op, const QString& file, const QString&) {
        return op == Op::write && file == path(QStringLiteral("blobs/B.png"));
    };

    const ClipboardBackup::Result result = ClipboardBackup::restoreBackup(archive(), dir(), files);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.failure->is(Case::ioFailed)) << failureText(result);
    EXPECT_TRUE(result.failure->description().contains(QStringLiteral("B.png"))) << "the copy's own error";
    EXPECT_EQ(folderState(dir()), before) << "history.json, groups.json and blobs byte for byte";
    EXPECT_EQ(supportNames(), QStringList{QStringLiteral("Clipboard")}) << "the emptied rollback folder is gone";
    EXPECT_TRUE(tmpNames().isEmpty());
}

TEST_F(ClipboardBackupTest, APreviousFileThatCannotBeMovedBackStaysInTheNamedRollbackFolder)
{
    fillStore();
    const auto before = folderState(dir());
    ASSERT_TRUE(BackupZip::write(archive(), archiveWith({{"blobs/A.png", "a"}})));
    auto files = std::make_shared<HookedFiles>();
    files->failWhen = [&](Op op, const QString& file, const QString& to) {
        if (op == Op::write && file.endsWith(QStringLiteral("/blobs/A.png"))) return true;  // the copy fails
        return op == Op::rename && to == path(QStringLiteral("blobs"));  // and blobs cannot go back
    };

    const ClipboardBackup::Result result = ClipboardBackup::restoreBackup(archive(), dir(), files);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.failure->is(Case::ioFailed)) << failureText(result);
    QStringList kept = supportNames();
    kept.removeAll(QStringLiteral("Clipboard"));
    ASSERT_EQ(kept.size(), 1);
    const QString rollback = support() + QLatin1Char('/') + kept.first();
    EXPECT_TRUE(kept.first().startsWith(QStringLiteral("TovraneBackupRollback-")));
    EXPECT_EQ(fileMode(rollback), 0700);
    EXPECT_TRUE(result.failure->description().contains(rollback)) << failureText(result);

    auto expectedBlobs = before;
    std::erase_if(expectedBlobs, [](const auto& entry) { return !entry.first.startsWith(QStringLiteral("blobs")); });
    EXPECT_EQ(folderState(rollback), expectedBlobs) << "the previous payload files, kept";
    EXPECT_EQ(contents(path(QStringLiteral("history.json"))), before.at(QStringLiteral("history.json")));
    EXPECT_EQ(contents(path(QStringLiteral("groups.json"))), before.at(QStringLiteral("groups.json")));
}

// MARK: Records

TEST(ClipboardBackupRecords, TheManifestNeedsEveryKeyAndTheErrorsHaveTheirTexts)
{
    SimHost::Scope sim;  // the first interface text of a process reads the language from the host
    const ClipboardBackup::Manifest manifest{1, backupAt(1'750'000'000), 3, 2};
    EXPECT_EQ(ClipboardBackup::decodeManifest(ClipboardBackup::encodeManifest(manifest)), manifest);
    for (const char* key : {"version", "createdAt", "itemCount", "groupCount"}) {
        Json j = JsonIO::parse(ClipboardBackup::encodeManifest(manifest)).value();
        j.erase(key);
        EXPECT_FALSE(ClipboardBackup::decodeManifest(JsonIO::dump(j).value())) << key;
    }
    EXPECT_FALSE(
        ClipboardBackup::decodeManifest(R"({"version":1,"createdAt":"2025-06-15T15:06:40.5Z","itemCount":0,"groupCount":0})"));

    using ClipboardBackup::BackupError;
    const std::vector<BackupError> errors{BackupError::ioFailed(QStringLiteral("磁盘已满")), BackupError::ioFailed({}),
                                          BackupError::invalidArchive(), BackupError::unsupportedEntries(),
                                          BackupError::unreadableHistory()};
    QStringList chinese, english;
    for (const BackupError& error : errors) chinese.append(error.errorDescription());
    Localization::settle({QStringLiteral("en")}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    for (const BackupError& error : errors) english.append(error.errorDescription());
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    EXPECT_EQ(chinese, (QStringList{"磁盘已满", "压缩或解压备份失败", "备份文件无效或已损坏", "备份文件包含不受支持的内容",
                                    "无法读取备份里的剪贴板历史"}));
    EXPECT_EQ(english, (QStringList{"磁盘已满", "Compressing or extracting the backup failed",
                                    "The backup file is invalid or damaged", "The backup file contains unsupported content",
                                    "The clipboard history in the backup cannot be read"}));
}
