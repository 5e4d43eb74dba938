// The panel's persistent places: open history with its boosts, pinned folders and saved
// searches, each checked through what the user defaults hold afterwards.

#include "Base/Json.h"
#include "FileSearch/Places/OpenHistory.h"
#include "FileSearch/Places/PinnedSearchFolders.h"
#include "FileSearch/Places/SavedFileSearches.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"
#include "support/LogCapture.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// 2025-01-01 00:00:00 UTC.
const QDateTime day0 = QDateTime::fromSecsSinceEpoch(1735689600, Qt::UTC);
QDateTime days(double n) { return day0.addMSecs(qint64(n * 86400 * 1000)); }

// The JSON document the store holds under a key as data; null when there is none.
Json stored(const UserDefaults& defaults, const QString& key)
{
    const auto bytes = defaults.data(key);
    if (!bytes) return nullptr;
    return JsonIO::parse(*bytes).value_or(Json("(not JSON)"));
}

void put(UserDefaults& defaults, const QString& key, const char* text) { defaults.setData(key, QByteArray(text)); }

// "é" composed and decomposed.
const QString composed = QStringLiteral("/Users/a/caf\u00e9");
const QString decomposed = QStringLiteral("/Users/a/cafe\u0301");

TEST(OpenHistory, BoostsCountOpensUpToSixAndRecentOnesWithinAWeek)
{
    struct Case {
        int opens;
        double lastDaysAgo;  // negative: in the future
        double boost;
    };
    const Case cases[] = {
        {1, 0, 9},  // the first open: 3 + 6
        {6, 1, 24},  // six recent opens: 18 + 6
        {9, 1, 24},  // counted up to six
        {2, 7.5, 6},  // older than a week: the count part only
        {1, 6.99, 9}, {1, -3, 9},  // dated in the future: recent too
    };
    for (const Case& c : cases) {
        OpenHistory history(nullptr);
        for (int i = 0; i < c.opens; ++i) history.record(QStringLiteral("/f"), days(-c.lastDaysAgo));
        const auto boosts = history.boosts(day0);
        ASSERT_EQ(boosts.size(), 1) << c.opens;
        EXPECT_DOUBLE_EQ(boosts.value(QStringLiteral("/f")), c.boost) << c.opens << " opens, " << c.lastDaysAgo << " days ago";
    }
}

TEST(OpenHistory, RecordsAreStoredAndTheOldestOfThreeHundredAndOneGoes)
{
    MemoryUserDefaults defaults;
    OpenHistory history(&defaults);
    history.record(QStringLiteral("/a"), days(0));
    history.record(QStringLiteral("/a"), days(1.5));
    EXPECT_EQ(stored(defaults, OpenHistory::key),
              Json::parse(R"({"/a": {"count": 2, "last": )" + std::to_string(OpenHistory::referenceSeconds(days(1.5))) + "}}"));
    EXPECT_DOUBLE_EQ(OpenHistory::referenceSeconds(QDateTime::fromSecsSinceEpoch(978307200 + 10, Qt::UTC)), 10);

    // 299 more paths, the oldest dated before everything else; then a 301st path.
    history.record(QStringLiteral("/oldest"), days(-10));
    for (int i = 0; i < 298; ++i) history.record(QStringLiteral("/p%1").arg(i), days(2 + i * 0.001));
    ASSERT_EQ(history.entries().size(), 300u);
    history.record(QStringLiteral("/new"), days(5));
    const auto entries = history.entries();
    EXPECT_EQ(entries.size(), 300u);
    EXPECT_FALSE(entries.count(QStringLiteral("/oldest")));
    EXPECT_TRUE(entries.count(QStringLiteral("/new")));
    EXPECT_EQ(stored(defaults, OpenHistory::key).size(), 300u);

    // A new history reads the same back.
    OpenHistory again(&defaults);
    EXPECT_EQ(again.entries(), entries);
}

TEST(OpenHistory, ComposedAndDecomposedPathsShareOneEntry)
{
    OpenHistory history(nullptr);
    history.record(composed, days(0));
    history.record(decomposed, days(1));
    const auto entries = history.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, composed);  // the spelling first recorded
    EXPECT_EQ(entries.begin()->second.count, 2);
}

TEST(OpenHistory, DialogFoldersMoveToTheFrontAndTenAreKept)
{
    MemoryUserDefaults defaults;
    OpenHistory history(&defaults);
    for (const char* f : {"/a", "/b", "/c"}) history.recordDialogFolder(QString::fromLatin1(f));
    history.recordDialogFolder(QStringLiteral("/a"));  // third: moves to the front
    EXPECT_EQ(defaults.stringList(OpenHistory::dialogFoldersKey), (QStringList{"/a", "/c", "/b"}));
    history.recordDialogFolder(composed);
    history.recordDialogFolder(decomposed);  // the same folder
    EXPECT_EQ(history.recentDialogFolders().size(), 4);
    EXPECT_EQ(history.recentDialogFolders().front(), decomposed);
    history.recordDialogFolder(QStringLiteral("/a/"));  // a trailing separator is another path
    EXPECT_EQ(history.recentDialogFolders().size(), 5);
    for (int i = 0; i < 6; ++i) history.recordDialogFolder(QStringLiteral("/n%1").arg(i));
    const QStringList kept = *defaults.stringList(OpenHistory::dialogFoldersKey);
    EXPECT_EQ(kept.size(), 10);
    EXPECT_EQ(kept.front(), QStringLiteral("/n5"));
    EXPECT_EQ(kept.back(), QStringLiteral("/c"));  // the eleventh, "/b", went
    EXPECT_EQ(OpenHistory(&defaults).recentDialogFolders(), kept);
}

TEST(OpenHistory, ABadEntryIsSkippedAndAnUnreadableValueIsKeptAside)
{
    MemoryUserDefaults defaults;
    put(defaults, OpenHistory::key,
        R"({"/good": {"count": 3, "last": 100.5}, "/noLast": {"count": 1}, "/text": {"count": "2", "last": 1}})");
    {
        LogCapture log;
        OpenHistory history(&defaults);
        const auto entries = history.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.at(QStringLiteral("/good")), (OpenHistory::Entry{3, OpenHistory::fromReferenceSeconds(100.5)}));
        EXPECT_EQ(log.count(QStringLiteral("中有 2 项无法读取")), 1);
    }

    put(defaults, OpenHistory::key, "{not json");
    LogCapture log;
    OpenHistory history(&defaults);
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(defaults.data(QStringLiteral("fileSearch.openHistory.unreadable")), QByteArray("{not json"));
    EXPECT_EQ(log.count(QStringLiteral("fileSearch.openHistory.unreadable")), 1);
    history.record(QStringLiteral("/x"), days(0));
    EXPECT_EQ(stored(defaults, OpenHistory::key).size(), 1u);
    EXPECT_EQ(defaults.data(QStringLiteral("fileSearch.openHistory.unreadable")), QByteArray("{not json"));
}

TEST(OpenHistory, ClearRemovesBothValuesAndWithoutAStoreNothingIsWritten)
{
    MemoryUserDefaults defaults;
    OpenHistory history(&defaults);
    history.record(QStringLiteral("/a"), days(0));
    history.recordDialogFolder(QStringLiteral("/d"));
    history.clear();
    EXPECT_TRUE(history.entries().empty());
    EXPECT_TRUE(history.recentDialogFolders().isEmpty());
    EXPECT_TRUE(defaults.keys().isEmpty());

    OpenHistory memoryOnly(nullptr);
    memoryOnly.record(QStringLiteral("/a"), days(0));
    memoryOnly.recordDialogFolder(QStringLiteral("/d"));
    EXPECT_EQ(memoryOnly.entries().size(), 1u);
    EXPECT_EQ(memoryOnly.recentDialogFolders(), QStringList{"/d"});
    memoryOnly.clear();
    EXPECT_TRUE(memoryOnly.entries().empty());
}

TEST(PinnedSearchFolders, ComparesPathsAsTextUnderCanonicalEquivalence)
{
    MemoryUserDefaults defaults;
    PinnedSearchFolders pins(&defaults);
    pins.folders.push_back({composed, QStringLiteral("café")});
    pins.folders.push_back({QStringLiteral("/Users/a/Work"), QStringLiteral("Work")});
    pins.save();
    EXPECT_EQ(stored(defaults, PinnedSearchFolders::key),
              Json::parse(R"([{"path": "/Users/a/caf\u00e9", "name": "café"}, {"path": "/Users/a/Work", "name": "Work"}])"));

    struct Case {
        QString path;
        bool pinned;
    };
    const Case cases[] = {
        {composed, true},
        {decomposed, true},
        {QStringLiteral("/Users/a/Work"), true},
        {QStringLiteral("/Users/a/Work/"), false},
        {QStringLiteral("/users/a/work"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(pins.contains(c.path), c.pinned) << c.path.toStdString();

    // Unpinning a path that is not pinned writes nothing.
    defaults.remove(PinnedSearchFolders::key);
    pins.unpin(QStringLiteral("/Users/a/Work/"));
    EXPECT_FALSE(defaults.object(PinnedSearchFolders::key));
    EXPECT_EQ(pins.folders.size(), 2u);
    pins.unpin(decomposed);
    EXPECT_EQ(stored(defaults, PinnedSearchFolders::key), Json::parse(R"([{"path": "/Users/a/Work", "name": "Work"}])"));
    EXPECT_EQ(PinnedSearchFolders(&defaults).folders, (std::vector<PinnedSearchFolder>{{"/Users/a/Work", "Work"}}));
}

TEST(PinnedSearchFolders, ABadElementIsSkippedAndAListThatIsNotAnArrayIsKeptAside)
{
    MemoryUserDefaults defaults;
    put(defaults, PinnedSearchFolders::key, R"([{"path": "/a", "name": "a"}, {"path": "/b"}, 3, {"path": "/c", "name": "c"}])");
    {
        LogCapture log;
        PinnedSearchFolders pins(&defaults);
        EXPECT_EQ(pins.folders, (std::vector<PinnedSearchFolder>{{"/a", "a"}, {"/c", "c"}}));
        EXPECT_EQ(log.count(QStringLiteral("中有 2 项无法读取")), 1);
    }
    put(defaults, PinnedSearchFolders::key, R"({"path": "/a", "name": "a"})");
    PinnedSearchFolders pins(&defaults);
    EXPECT_TRUE(pins.folders.empty());
    EXPECT_EQ(stored(defaults, QStringLiteral("fileSearch.pinnedFolders.unreadable")),
              Json::parse(R"({"path": "/a", "name": "a"})"));
    pins.folders.push_back({QStringLiteral("/d"), QStringLiteral("d")});
    pins.save();
    EXPECT_EQ(stored(defaults, PinnedSearchFolders::key), Json::parse(R"([{"path": "/d", "name": "d"}])"));
    EXPECT_TRUE(defaults.object(QStringLiteral("fileSearch.pinnedFolders.unreadable")));

    // A value that is not data at all is unreadable too.
    defaults.setString(PinnedSearchFolders::key, QStringLiteral("[]"));
    EXPECT_TRUE(PinnedSearchFolders(&defaults).folders.empty());
    EXPECT_EQ(defaults.string(QStringLiteral("fileSearch.pinnedFolders.unreadable")), QStringLiteral("[]"));
}

TEST(SavedFileSearches, NamesAreTrimmedAndUniqueIgnoringCase)
{
    SimHost::Scope sim;  // the interface language, for the comparison in the user's locale
    MemoryUserDefaults defaults;
    SavedFileSearches saved(&defaults);
    FileSearchOptions pdfs;
    pdfs.kinds = {FileSearchKind::pdf};
    pdfs.order = FileSearchOrder::newest;
    ASSERT_TRUE(saved.add(QStringLiteral("  Reports \n"), QStringLiteral("/Users/a/Work"), pdfs));

    struct Case {
        QString name;
        bool added;
    };
    const Case cases[] = {
        {QStringLiteral("reports"), false},  {QStringLiteral("REPORTS "), false},   {QStringLiteral("\tReports"), false},
        {QStringLiteral("   "), false},      {QStringLiteral("\n\r\u3000"), false}, {QStringLiteral(""), false},
        {QStringLiteral("Reports 2"), true}, {QStringLiteral("Répörts"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(saved.add(c.name, std::nullopt, {}), c.added) << c.name.toStdString();

    ASSERT_EQ(saved.items().size(), 3u);
    EXPECT_EQ(saved.items()[0].name, QStringLiteral("Reports"));
    EXPECT_EQ(saved.items()[1].name, QStringLiteral("Reports 2"));
    const Json list = stored(defaults, SavedFileSearches::key);
    ASSERT_EQ(list.size(), 3u);
    const QString id = list[0]["id"].get<QString>();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(id, SavedFileSearches::idText(saved.items()[0].id));
    EXPECT_EQ(list[0]["folder"], "/Users/a/Work");
    EXPECT_EQ(list[0]["options"], pdfs.toJson());
    // Without a folder the member is left out, and it reads back as none.
    EXPECT_FALSE(list[1].contains("folder"));
    SavedFileSearches again(&defaults);
    EXPECT_EQ(again.items(), saved.items());
    EXPECT_EQ(again.items()[1].folder, std::nullopt);
}

TEST(SavedFileSearches, RemovingRewritesEvenAnUnknownIdAndBadElementsAreSkipped)
{
    SimHost::Scope sim;
    MemoryUserDefaults defaults;
    SavedFileSearches saved(&defaults);
    ASSERT_TRUE(saved.add(QStringLiteral("a"), std::nullopt, {}));
    ASSERT_TRUE(saved.add(QStringLiteral("b"), std::nullopt, {}));
    const Json before = stored(defaults, SavedFileSearches::key);
    defaults.remove(SavedFileSearches::key);
    saved.remove(QUuid::createUuid());
    EXPECT_EQ(stored(defaults, SavedFileSearches::key), before);
    saved.remove(saved.items()[0].id);
    ASSERT_EQ(saved.items().size(), 1u);
    EXPECT_EQ(stored(defaults, SavedFileSearches::key).size(), 1u);

    put(defaults, SavedFileSearches::key,
        R"([{"id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7", "name": "kept", "options": {"order": "largest"}},
            {"id": "8C9E6679-7425-40DE-944B-E07FC1F90AE7", "name": "bad options", "options": {"order": "byColour"}},
            {"id": "not a uuid", "name": "bad id", "options": {}},
            {"id": "9C9E6679-7425-40DE-944B-E07FC1F90AE7", "options": {}},
            {"id": "AC9E6679-7425-40DE-944B-E07FC1F90AE7", "name": "folder", "folder": "/f", "options": {}}])");
    LogCapture log;
    SavedFileSearches loaded(&defaults);
    ASSERT_EQ(loaded.items().size(), 2u);
    EXPECT_EQ(loaded.items()[0].name, QStringLiteral("kept"));
    EXPECT_EQ(loaded.items()[0].options.order, FileSearchOrder::largest);
    EXPECT_EQ(loaded.items()[1].folder, QStringLiteral("/f"));
    EXPECT_EQ(log.count(QStringLiteral("中有 3 项无法读取")), 1);

    put(defaults, SavedFileSearches::key, "null");
    EXPECT_TRUE(SavedFileSearches(&defaults).items().empty());
    EXPECT_EQ(defaults.data(QStringLiteral("fileSearch.savedFilters.unreadable")), QByteArray("null"));

    SavedFileSearches memoryOnly(nullptr);
    EXPECT_TRUE(memoryOnly.add(QStringLiteral("x"), std::nullopt, {}));
    EXPECT_EQ(memoryOnly.items().size(), 1u);
}

}  // namespace
