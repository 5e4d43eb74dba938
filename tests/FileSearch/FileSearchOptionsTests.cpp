// The options of one search: the stored form, the date and size test and the metadata reader.

#include "Base/Json.h"
#include "FileSearch/Query/FileSearchOptions.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <set>

namespace {

Json parsed(const char* text) { return *JsonIO::parse(std::string_view(text)); }

TEST(FileSearchOptions, DecodesTheStoredForm)
{
    using K = FileSearchKind;
    struct Case {
        const char* json;
        std::optional<std::set<FileSearchKind>> kinds;  // nullopt: decoding fails
        FileSearchModified modified = FileSearchModified::any;
        std::optional<FileSearchBounds> dateBounds = std::nullopt;
        FileSearchOrder order = FileSearchOrder::relevance;
    };
    const Case cases[] = {
        {"{}", std::set<K>{}},
        {R"({"kind": "pdf"})", std::set<K>{K::pdf}},
        {R"({"kind": "pdf", "kinds": []})", std::set<K>{}},
        {R"({"kind": "any"})", std::set<K>{}},
        {R"({"kind": null, "kinds": null, "order": null})", std::set<K>{}},
        {R"({"kinds": ["any", "images"]})", std::set<K>{K::images}},
        {R"({"kinds": ["folders", "images", "pdf"]})", std::set<K>{K::folders}},
        {R"({"kinds": ["video", "video"]})", std::set<K>{K::video}},
        {R"({"modified": "week", "dateBounds": {"lower": 0}})", std::set<K>{}, FileSearchModified::week},
        {R"({"modified": "custom", "dateBounds": {"lower": 0, "upper": null}})", std::set<K>{}, FileSearchModified::custom,
         FileSearchBounds{0.0, std::nullopt}},
        {R"({"modified": "week", "dateBounds": "not read"})", std::set<K>{}, FileSearchModified::week},
        {R"({"order": "newest", "size": "overGB"})", std::set<K>{}, FileSearchModified::any, std::nullopt,
         FileSearchOrder::newest},
        // Failures: a wrong type or an unknown raw value anywhere that is read.
        {R"({"order": "byColour"})", std::nullopt},
        {R"({"order": "Relevance"})", std::nullopt},
        {R"({"kinds": "pdf"})", std::nullopt},
        {R"({"kinds": ["pdf", 3]})", std::nullopt},
        {R"({"kinds": ["pdf", "ebooks"]})", std::nullopt},
        {R"({"kind": "ebooks", "kinds": []})", std::nullopt},
        {R"({"modified": 1})", std::nullopt},
        {R"({"size": "custom", "sizeBounds": {"lower": "1"}})", std::nullopt},
        {R"({"size": "custom", "sizeBounds": [1, 2]})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<FileSearchOptions> options = FileSearchOptions::fromJson(parsed(c.json));
        ASSERT_EQ(options.has_value(), c.kinds.has_value()) << c.json;
        if (!options) continue;
        EXPECT_EQ(options->kinds, *c.kinds) << c.json;
        EXPECT_EQ(options->modified, c.modified) << c.json;
        EXPECT_EQ(options->dateBounds, c.dateBounds) << c.json;
        EXPECT_EQ(options->order, c.order) << c.json;
        EXPECT_FALSE(options->showsMetadata || options->recursive) << c.json;
    }
}

TEST(FileSearchOptions, EncodesSortedKindsBoundsOnlyWithCustomAndNeverTheFlags)
{
    FileSearchOptions options;
    options.kinds = {FileSearchKind::video, FileSearchKind::code, FileSearchKind::archives};
    options.modified = FileSearchModified::week;
    options.dateBounds = FileSearchBounds{1.0, 2.0};
    options.size = FileSearchSize::custom;
    options.sizeBounds = FileSearchBounds{std::nullopt, 1'048'576.5};
    options.order = FileSearchOrder::largest;
    options.showsMetadata = options.recursive = true;

    EXPECT_EQ(options.toJson(), parsed(R"({"kinds": ["archives", "code", "video"], "modified": "week",
        "size": "custom", "order": "largest", "sizeBounds": {"upper": 1048576.5}})"));

    // Decoding what was written gives the options back, less what is never stored.
    FileSearchOptions expected = options;
    expected.dateBounds.reset();
    expected.showsMetadata = expected.recursive = false;
    EXPECT_EQ(FileSearchOptions::fromJson(options.toJson()), expected);

    EXPECT_EQ(FileSearchOptions().toJson(), parsed(R"({"kinds": [], "modified": "any", "size": "any", "order": "relevance"})"));
}

TEST(FileSearchOptions, FiltersAndMetadataNeeds)
{
    struct Case {
        FileSearchOptions options;
        bool hasFilters, needsMetadata;
    };
    FileSearchOptions custom;
    custom.modified = FileSearchModified::custom;
    FileSearchOptions newest;
    newest.order = FileSearchOrder::newest;
    FileSearchOptions named;
    named.order = FileSearchOrder::nameDescending;
    named.showsMetadata = true;
    FileSearchOptions kinds;
    kinds.kinds = {FileSearchKind::pdf};
    FileSearchOptions sized;
    sized.size = FileSearchSize::underMB;
    const Case cases[] = {
        {{}, false, false},    {custom, true, true}, {newest, false, true},
        {named, false, false}, {kinds, true, false}, {sized, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.options.hasFilters(), c.hasFilters) << c.options.toJson().dump();
        EXPECT_EQ(c.options.needsMetadata(), c.needsMetadata) << c.options.toJson().dump();
    }
}

TEST(FileSearchOptions, EqualityComparesTheKindsAsSets)
{
    FileSearchOptions a, b;
    a.kinds = {FileSearchKind::pdf, FileSearchKind::images};
    b.kinds = {FileSearchKind::images, FileSearchKind::pdf};
    EXPECT_EQ(a, b);
    b.recursive = true;
    EXPECT_NE(a, b);
}

TEST(FileSearchOptions, SizeClassesAreHalfOpenAndNeedASize)
{
    using S = FileSearchSize;
    const auto file = [](std::int64_t size) { return FileSearchMetadata{100, size}; };
    const FileSearchMetadata folder{100, std::nullopt};
    struct Case {
        std::optional<FileSearchMetadata> metadata;
        std::set<S::Case> accepting;
    };
    const Case cases[] = {
        {file(0), {S::any, S::underMB, S::custom}},
        {file(1'048'575), {S::any, S::underMB, S::custom}},
        {file(1'048'576), {S::any, S::medium, S::custom}},
        {file(104'857'599), {S::any, S::medium, S::custom}},
        {file(104'857'600), {S::any, S::large, S::custom}},
        {file(1'073'741'823), {S::any, S::large, S::custom}},
        {file(1'073'741'824), {S::any, S::overGB, S::custom}},
        {file(INT64_MAX), {S::any, S::custom}},
        {folder, {S::any, S::custom}},
        {std::nullopt, {S::any, S::custom}},
    };
    for (const Case& c : cases) {
        for (const S::Case size : S::allCases) {
            FileSearchOptions options;
            options.size = size;
            EXPECT_EQ(options.accepts(c.metadata, std::nullopt), c.accepting.contains(size))
                << S(size).rawValue().toStdString() << " size " << (c.metadata && c.metadata->size ? *c.metadata->size : -1);
        }
    }
}

TEST(FileSearchOptions, DateAndCustomBoundsTests)
{
    FileSearchOptions customDate;
    customDate.modified = FileSearchModified::custom;
    customDate.dateBounds = FileSearchBounds{100.0, 200.0};
    FileSearchOptions customDateIgnored = customDate;  // bounds count only with `custom`
    customDateIgnored.modified = FileSearchModified::week;
    FileSearchOptions customSize;
    customSize.size = FileSearchSize::custom;
    customSize.sizeBounds = FileSearchBounds{10.0, 10.0};
    FileSearchOptions customSizeUnbounded;
    customSizeUnbounded.size = FileSearchSize::custom;

    struct Case {
        const char* what;
        FileSearchOptions options;
        std::optional<FileSearchMetadata> metadata;
        std::optional<double> since;
        bool accepted;
    };
    const Case cases[] = {
        {"since without metadata", {}, std::nullopt, 5.0, false},
        {"since at the moment", {}, FileSearchMetadata{5.0, 1}, 5.0, true},
        {"since just before", {}, FileSearchMetadata{4.999, 1}, 5.0, false},
        {"since with an unreadable time", {}, FileSearchMetadata{NAN, 1}, 5.0, false},
        {"lower end", customDate, FileSearchMetadata{100.0, {}}, std::nullopt, true},
        {"upper end", customDate, FileSearchMetadata{200.0, {}}, std::nullopt, true},
        {"above", customDate, FileSearchMetadata{200.5, {}}, std::nullopt, false},
        {"below", customDate, FileSearchMetadata{99.0, {}}, std::nullopt, false},
        {"custom date without metadata", customDate, std::nullopt, std::nullopt, false},
        {"bounds without custom", customDateIgnored, FileSearchMetadata{500.0, {}}, std::nullopt, true},
        {"exact size", customSize, FileSearchMetadata{1.0, 10}, std::nullopt, true},
        {"size above", customSize, FileSearchMetadata{1.0, 11}, std::nullopt, false},
        {"folder with size bounds", customSize, FileSearchMetadata{1.0, {}}, std::nullopt, false},
        {"custom size without bounds, folder", customSizeUnbounded, FileSearchMetadata{1.0, {}}, std::nullopt, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.options.accepts(c.metadata, c.since), c.accepted) << c.what;
}

TEST(FileSearchMetadata, ReadsTheEntryItselfWithSubSecondTime)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("a.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    const timeval times[2] = {{1'700'000'000, 250'000}, {1'700'000'000, 250'000}};
    ASSERT_EQ(::utimes(QFile::encodeName(file).constData(), times), 0);
    const QString link = folder.file(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    const QString sub = folder.file(QStringLiteral("Sub.app"));
    ASSERT_TRUE(QDir().mkdir(sub));

    const std::optional<FileSearchMetadata> read = FileSearchMetadata::read(file);
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->modified, 1'700'000'000.25);
    EXPECT_EQ(read->size, 5);

    const std::optional<FileSearchMetadata> linkRead = FileSearchMetadata::read(link);
    ASSERT_TRUE(linkRead);
    EXPECT_EQ(linkRead->size, std::nullopt);  // the link, not its target

    const std::optional<FileSearchMetadata> folderRead = FileSearchMetadata::read(sub);
    ASSERT_TRUE(folderRead);
    EXPECT_EQ(folderRead->size, std::nullopt);

    EXPECT_EQ(FileSearchMetadata::read(folder.file(QStringLiteral("missing"))), std::nullopt);
}

}  // namespace
