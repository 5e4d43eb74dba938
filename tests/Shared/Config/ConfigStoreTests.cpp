#include "Base/SerialQueue.h"
#include "ConfigTestSupport.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "support/LogCapture.h"

#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"
#include "Shared/Config/ConfigStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace ConfigTest;

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace ConfigStoreTestsFixtures {

const QString readFailure = QStringLiteral("配置读取失败，使用默认值：");
const QString saveFailure = QStringLiteral("配置保存失败：");

class ConfigStoreTest : public ::testing::Test {
protected:
    void store(const char* text) { defaults.setData(ConfigStore::key, QByteArray(text)); }
    // The stored value exactly as it lies in the defaults.
    std::optional<Json> stored() const { return defaults.object(ConfigStore::key); }
    std::optional<Json> storedDocument() const
    {
        const auto data = defaults.data(ConfigStore::key);
        return data ? JsonIO::parse(*data) : std::nullopt;
    }

    MemoryUserDefaults defaults;
    LogCapture log;
};

}  // namespace ConfigStoreTestsFixtures

using namespace ConfigStoreTestsFixtures;

TEST_F(ConfigStoreTest, LoadsWhatIsStored)
{
    struct Row {
        const char* name;
        std::optional<Json> value;  // none: no value at all
        int logged;
        std::function<void(AppConfig&)> expected = [](AppConfig&) {};
    } rows[] = {
        {"nothing stored", std::nullopt, 0},
        {"a value that is not data", Json("{}"), 0},
        {"a JSON array", UserDefaults::encodeData("[1,2]"), 1},
        {"text that is not JSON", UserDefaults::encodeData("配置"), 1},
        {"a number", UserDefaults::encodeData("42"), 1},
        {"the empty object", UserDefaults::encodeData("{}"), 0},
        {"a keyboard that is a number", UserDefaults::encodeData(R"({"keyboard":5,"window":{"snapAssist":false}})"), 0,
         [](auto& c) { c.window.snapAssist = false; }},
    };
    for (const Row& row : rows) {
        MemoryUserDefaults d;
        if (row.value) d.set(ConfigStore::key, *row.value);
        LogCapture capture;
        ConfigStore store(d);
        AppConfig expected;
        row.expected(expected);
        EXPECT_TRUE(store.config() == expected) << row.name;
        EXPECT_TRUE(store.snapshot().read() == expected) << row.name;
        EXPECT_EQ(capture.count(readFailure), row.logged) << row.name;
        EXPECT_EQ(int(capture.records().size()), row.logged) << row.name;
        EXPECT_EQ(d.object(ConfigStore::key), row.value) << row.name;
    }
}

TEST_F(ConfigStoreTest, TheReadFailureNamesTheFault)
{
    store("[]");
    ConfigStore s(defaults);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "app");
    EXPECT_EQ(records[0].level, Log::Level::error);
    EXPECT_TRUE(records[0].message.startsWith(readFailure));
    EXPECT_GT(records[0].message.size(), readFailure.size());
}

// A stored document that was repaired while reading, or that could not be read at all, stays as
// it was until the first real change.
TEST_F(ConfigStoreTest, StoredBytesStayUntilTheFirstChange)
{
    const char* documents[] = {
        R"({"mouse":{"sideButtons":false,"cursorScale":9},"clipboard":{"maxItems":5},"extra":1})",
        "not json at all",
        "[]",
    };
    for (const char* text : documents) {
        MemoryUserDefaults d;
        d.setData(ConfigStore::key, QByteArray(text));
        const auto before = d.object(ConfigStore::key);
        ConfigStore s(d);
        s.setConfig(s.config());  // an equal assignment is no change
        s.editConfig([](AppConfig&) {});
        EXPECT_EQ(d.object(ConfigStore::key), before) << text;
        EXPECT_EQ(d.data(ConfigStore::key), QByteArray(text)) << text;

        s.editConfig([](AppConfig& c) { c.update.automatic = false; });
        const auto after = d.data(ConfigStore::key);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after, *s.config().encode()) << text;
    }
}

TEST_F(ConfigStoreTest, AnEqualAssignmentNotifiesButTouchesNothing)
{
    store(R"({"clipboard":{"maxItems":300},"extra":true})");
    ConfigStore s(defaults);
    const auto before = stored();

    std::vector<AppConfig> seen;
    auto subscription = s.subscribe([&](const AppConfig& c) { seen.push_back(c); });
    ASSERT_EQ(seen.size(), 1u);  // the current value, at once

    // Mark the cell, so that any write to it shows.
    AppConfig marker;
    marker.capture.saveDirectory = QStringLiteral("marker");
    s.snapshot().write(marker);

    s.setConfig(s.config());
    s.editConfig([](AppConfig& c) { c.clipboard.maxItems = 300; });
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(s.snapshot().read() == marker);
    EXPECT_EQ(stored(), before);
}

TEST_F(ConfigStoreTest, AChangeNotifiesFirstThenReplacesTheSnapshotThenSaves)
{
    ConfigStore s(defaults);
    const Locked<AppConfig> cell = s.snapshot();
    bool called = false;
    auto subscription = s.subscribe([&](const AppConfig& next) {
        if (next.clipboard.maxItems != 500) return;  // the first call, with the current value
        called = true;
        EXPECT_EQ(s.config().clipboard.maxItems, 200);
        EXPECT_EQ(s.snapshot().read().clipboard.maxItems, 200);
        EXPECT_FALSE(stored());
    });
    s.editConfig([](AppConfig& c) { c.clipboard.maxItems = 500; });
    EXPECT_TRUE(called);
    // As soon as the assignment returns.
    EXPECT_EQ(s.config().clipboard.maxItems, 500);
    EXPECT_EQ(cell.read().clipboard.maxItems, 500);  // the same cell as before
    const auto document = storedDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(*document, s.config().toJson());
    EXPECT_EQ((*document)["clipboard"]["maxItems"], 500);
    for (const char* pointer : {"/keyboard/captureShortcut", "/keyboard/captureTextShortcut", "/mouse/cursorScale",
                                "/mouse/defaults/pointerSpeed", "/clipboard/openShortcut", "/clipboard/pastePlainShortcut"})
        EXPECT_FALSE(document->contains(Json::json_pointer(pointer))) << pointer;
    EXPECT_EQ(log.records().size(), 0u);
}

TEST_F(ConfigStoreTest, WhatIsSavedReadsBackEqual)
{
    {
        ConfigStore s(defaults);
        s.setConfig(fullConfig());
    }
    ConfigStore again(defaults);
    EXPECT_TRUE(again.config() == fullConfig());
    EXPECT_TRUE(again.snapshot().read() == fullConfig());
}

// A number that JSON cannot hold is not written as null: the save fails, says so, and the stored
// document stays as it was. The next change that can be written is saved.
TEST_F(ConfigStoreTest, ANonFiniteNumberFailsTheSaveAndKeepsTheStoredDocument)
{
    ConfigStore s(defaults);
    s.editConfig([](AppConfig& c) { c.clipboard.maxItems = 50; });
    const auto before = stored();
    ASSERT_TRUE(before);

    const double values[] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    int failures = 0;
    for (double value : values) {
        s.editConfig([&](AppConfig& c) {
            c.mouse.cursorScale = value;
            c.update.automatic = !c.update.automatic;
        });
        ++failures;
        EXPECT_EQ(log.count(saveFailure), failures);
        EXPECT_EQ(stored(), before);
        // The configuration in memory and the snapshot hold the new value all the same.
        EXPECT_TRUE(s.config().mouse.cursorScale.has_value());
        EXPECT_EQ(s.snapshot().read().update.automatic, s.config().update.automatic);
    }
    const auto records = log.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, Log::Level::error);
    EXPECT_TRUE(records.back().message.contains(QStringLiteral("mouse.cursorScale"))) << records.back().message.toStdString();

    s.editConfig([](AppConfig& c) { c.mouse.cursorScale = 2.0; });
    EXPECT_EQ(log.count(saveFailure), failures);
    const auto document = storedDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["mouse"]["cursorScale"], 2.0);
}

// The snapshot is replaced whole: a reader on another thread sees one configuration or the next,
// never parts of two.
TEST_F(ConfigStoreTest, AReaderThreadNeverSeesAMixedConfiguration)
{
    ConfigStore s(defaults);
    // Every field the generation touches is derived from the same number.
    const auto generation = [](int n) {
        AppConfig c;
        c.keyboard.enabled = n % 2;
        c.keyboard.excludedApps = {QString::number(n)};
        c.mouse.defaults.scrollLines = 1 + n % 20;
        c.mouse.devices[QString::number(n)].scrollLines = 1 + n % 20;
        c.clipboard.maxItems = 10 + n % 990;
        c.clipboard.sync.deviceName = QString::number(n);
        c.fileSearch.activated = n % 2;
        c.capture.saveDirectory = QString::number(n);
        c.performance.gpu = n % 2;
        return c;
    };
    const auto consistent = [](const AppConfig& c) {
        if (c == AppConfig()) return true;  // before the first assignment
        bool ok = false;
        const int n = c.capture.saveDirectory.toInt(&ok);
        return ok && c.keyboard.enabled == bool(n % 2) && c.keyboard.excludedApps == QStringList{QString::number(n)}
               && c.mouse.defaults.scrollLines == 1 + n % 20 && c.mouse.devices.size() == 1
               && c.mouse.devices.count(QString::number(n)) && c.clipboard.maxItems == 10 + n % 990
               && c.clipboard.sync.deviceName == QString::number(n) && c.fileSearch.activated == bool(n % 2)
               && c.performance.gpu == bool(n % 2);
    };

    const Locked<AppConfig> cell = s.snapshot();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (!consistent(cell.read())) ++mixed;
            ++reads;
        }
    });
    for (int n = 1; n <= 3000; ++n) s.setConfig(generation(n));
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_TRUE(cell.read() == generation(3000));
}

TEST(ConfigStoreShared, IsOneStoreOnTheHostsDefaults)
{
    SimHost::Scope sim;
    ConfigStore& store = ConfigStore::shared();
    EXPECT_EQ(&store, &ConfigStore::shared());
    const bool automatic = store.config().update.automatic;
    store.editConfig([&](AppConfig& c) { c.update.automatic = !automatic; });
    const auto data = UserDefaults::current().data(ConfigStore::key);
    ASSERT_TRUE(data);
    EXPECT_EQ(AppConfig::decode(*data)->update.automatic, !automatic);

    // Another host has a store of its own, on its own defaults.
    SimHost::Scope other;
    EXPECT_NE(&ConfigStore::shared(), &store);
    EXPECT_EQ(ConfigStore::shared().config().update.automatic, automatic);
}

// A subscriber that assigns while being notified: whichever value ends up in `config` is also the
// one in the snapshot and in the stored document.
TEST_F(ConfigStoreTest, AnAssignmentFromASubscriberKeepsEverythingInStep)
{
    ConfigStore s(defaults);
    bool reacting = false;
    auto subscription = s.subscribe([&](const AppConfig& next) {
        if (reacting || next.clipboard.maxItems != 300) return;
        reacting = true;
        s.editConfig([](AppConfig& c) { c.clipboard.maxItems = 400; });
        reacting = false;
    });
    s.editConfig([](AppConfig& c) { c.clipboard.maxItems = 300; });
    EXPECT_EQ(s.config().clipboard.maxItems, 300);
    EXPECT_EQ(s.snapshot().read().clipboard.maxItems, 300);
    EXPECT_EQ((*storedDocument())["clipboard"]["maxItems"], 300);

    // The outer value equals the one before: the inner change must still be undone.
    s.editConfig([](AppConfig& c) { c.clipboard.maxItems = 200; });
    bool armed = false;
    auto undo = s.subscribe([&](const AppConfig& next) {
        if (!armed || reacting || next.clipboard.maxItems != 200) return;
        reacting = true;
        s.editConfig([](AppConfig& c) { c.clipboard.maxItems = 999; });
        reacting = false;
    });
    armed = true;
    s.setConfig(s.config());
    EXPECT_EQ(s.config().clipboard.maxItems, 200);
    EXPECT_EQ(s.snapshot().read().clipboard.maxItems, 200);
    EXPECT_EQ((*storedDocument())["clipboard"]["maxItems"], 200);
}
