#include "ConfigTestSupport.h"

#include "Shared/Config/AppConfig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

using namespace ConfigTest;

namespace {

std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Every field inside its range, and a value that survives its own stored form unchanged.
void expectValid(const AppConfig& c, const std::string& context)
{
    const auto inRange = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
    const auto deviceValid = [&](const MouseDeviceSettings& s) {
        return inRange(s.scrollLines, 1, 20) && (!s.pointerSpeed || inRange(*s.pointerSpeed, 0.25, 8.0));
    };
    EXPECT_TRUE(deviceValid(c.mouse.defaults)) << context;
    for (const auto& [key, s] : c.mouse.devices) EXPECT_TRUE(deviceValid(s)) << context;
    EXPECT_TRUE(!c.mouse.cursorScale || inRange(*c.mouse.cursorScale, 1.0, 4.0)) << context;
    EXPECT_TRUE(inRange(c.clipboard.maxItems, 10, 1000)) << context;
    EXPECT_TRUE(inRange(c.clipboard.maxDays, 0, 3650)) << context;
    EXPECT_TRUE(inRange(c.clipboard.sync.autoDownloadFileLimitMB, 0, 500)) << context;
    EXPECT_TRUE(inRange(c.clipboard.sync.maxCacheMB, 128, 20480)) << context;
    const auto bytes = c.encode();
    ASSERT_TRUE(bytes) << context;
    const auto back = AppConfig::decode(*bytes);
    ASSERT_TRUE(back) << context;
    EXPECT_TRUE(*back == c) << context;
}

}  // namespace

TEST(AppConfig, RoundTripsDefaultsAndAFullConfiguration)
{
    const std::vector<std::string> order = {"keyboard", "mouse",  "clipboard", "fileSearch",
                                            "capture",  "window", "update",    "performance"};
    for (const AppConfig& config : {AppConfig(), fullConfig()}) {
        const auto bytes = config.encode();
        ASSERT_TRUE(bytes);
        EXPECT_FALSE(bytes->contains('\n'));
        const Json document = doc(bytes->toStdString());
        EXPECT_EQ(keysOf(document), order);
        const auto back = AppConfig::decode(*bytes);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == config) << bytes->toStdString();
    }
    EXPECT_FALSE(fullConfig() == AppConfig());
}

// The stored form pinned byte for byte: every key, the order of the members in every section,
// every default and every raw value.
TEST(AppConfig, StoredFormOfTheDefaults)
{
    const std::string expected
        = R"({"keyboard":{"enabled":true,"layout":"windows","ctrlAsCommand":true,"textNavigation":true,)"
          R"("systemShortcuts":true,"finderShortcuts":true,"layouts":{},"autoDetectLayout":true,"excludedApps":[]},)"
          R"("mouse":{"enabled":true,"defaults":{"linearPointer":true,"windowsScrollDirection":true,)"
          R"("linearScroll":true,"scrollLines":3},"devices":{},"backButton":{"action":"back"},)"
          R"("forwardButton":{"action":"forward"},"ctrlWheelZoom":true},)"
          R"("clipboard":{"enabled":true,"maxItems":200,"maxDays":0,"recordImages":true,"keepDuplicates":false,)"
          R"("pastePlainByDefault":false,"clickToPaste":false,"keepPlaceOnPaste":false,"openPinned":false,)"
          R"("restorePreview":false,"excludedApps":[],"batchSeparator":"newline","defaultOpenFilter":"all",)"
          R"("sync":{"enabled":false,"deviceName":"","syncText":true,"syncImages":true,"syncFiles":true,)"
          R"("autoWritePasteboard":true,"notifyIncomingFiles":true,"allowPairingRequests":true,)"
          R"("autoDownloadFileLimitMB":0,"maxCacheMB":2048,"listenPort":37219,"manualPeers":[],)"
          R"("deviceAutoWriteOverrides":{}}},)"
          R"("fileSearch":{"enabled":true,"activated":false,"includeExternalDrives":true,"indexedLocations":[],)"
          R"("searchContents":true,"searchImageText":true},)"
          R"("capture":{"saveDirectory":""},)"
          R"("window":{"enabled":true,"dragToSnap":true,"snapAssist":true},)"
          R"("update":{"automatic":true},)"
          R"("performance":{"enabled":true,"cpu":true,"gpu":false,"memory":true,"temperature":false,)"
          R"("menuBarStyle":"text","combineProcessors":true,"refreshInterval":5}})";
    const auto bytes = AppConfig().encode();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->toStdString(), expected);

    // Optional members, when present, stand in their place in the order.
    const Json full = fullConfig().toJson();
    const std::pair<const char*, std::vector<std::string>> sections[] = {
        {"/keyboard",
         {"enabled", "layout", "ctrlAsCommand", "textNavigation", "systemShortcuts", "finderShortcuts", "captureShortcut",
          "captureTextShortcut", "layouts", "autoDetectLayout", "excludedApps"}},
        {"/mouse", {"enabled", "defaults", "devices", "backButton", "forwardButton", "ctrlWheelZoom", "cursorScale"}},
        {"/mouse/defaults", {"linearPointer", "pointerSpeed", "windowsScrollDirection", "linearScroll", "scrollLines"}},
        {"/mouse/backButton", {"action", "shortcut"}},
        {"/clipboard",
         {"enabled", "maxItems", "maxDays", "recordImages", "keepDuplicates", "pastePlainByDefault", "clickToPaste",
          "keepPlaceOnPaste", "openPinned", "restorePreview", "openShortcut", "pastePlainShortcut", "excludedApps",
          "batchSeparator", "defaultOpenFilter", "sync"}},
        {"/clipboard/openShortcut", {"keyCode", "modifiers"}},
        {"/fileSearch/indexedLocations/1", {"id", "path", "share"}},
        {"/fileSearch/indexedLocations/1/share", {"server", "name", "subpath"}},
    };
    for (const auto& [pointer, keys] : sections) EXPECT_EQ(keysOf(full[Json::json_pointer(pointer)]), keys) << pointer;
}

TEST(AppConfig, OptionalFieldsAreWrittenOnlyWhenPresent)
{
    const Json full = fullConfig().toJson();
    const Json defaults = AppConfig().toJson();
    const std::vector<Json::json_pointer> optionals = {
        Json::json_pointer("/keyboard/captureShortcut"),     Json::json_pointer("/keyboard/captureTextShortcut"),
        Json::json_pointer("/mouse/defaults/pointerSpeed"),  Json::json_pointer("/mouse/cursorScale"),
        Json::json_pointer("/mouse/backButton/shortcut"),    Json::json_pointer("/clipboard/openShortcut"),
        Json::json_pointer("/clipboard/pastePlainShortcut"), Json::json_pointer("/fileSearch/indexedLocations/1/share"),
    };
    for (const auto& pointer : optionals) {
        EXPECT_TRUE(full.contains(pointer)) << pointer.to_string();
        EXPECT_FALSE(defaults.contains(pointer)) << pointer.to_string();
    }
    EXPECT_FALSE(full.contains(Json::json_pointer("/fileSearch/indexedLocations/0/share")));
    EXPECT_EQ(full["performance"]["refreshInterval"], 10);
    EXPECT_EQ(full["mouse"]["backButton"]["action"], "shortcut");
}

TEST(AppConfig, ReadsTheRootLeniently)
{
    struct Row {
        const char* name;
        std::string json;
        std::function<void(AppConfig&)> expected = [](AppConfig&) {};
    } rows[] = {
        {"empty object", "{}"},
        {"keyboard is a number", R"({"keyboard":5,"clipboard":{"maxItems":20},"update":{"automatic":false}})",
         [](auto& c) {
             c.clipboard.maxItems = 20;
             c.update.automatic = false;
         }},
        {"sections that are null, lists or text",
         R"({"mouse":null,"clipboard":[],"fileSearch":"x","capture":true,"window":1.5,"performance":{"gpu":true}})",
         [](auto& c) { c.performance.gpu = true; }},
        {"extra keys at every level",
         R"({"future":{"a":1},"keyboard":{"enabled":false,"nope":1,"captureShortcut":{"keyCode":3,"modifiers":1,"x":2}},
             "mouse":{"defaults":{"more":[]},"devices":{"k":{"extra":true}}},
             "clipboard":{"sync":{"extra":null}},
             "fileSearch":{"indexedLocations":[{"id":"00000000-0000-0000-0000-000000000003","path":"/p","extra":1}]}})",
         [](auto& c) {
             c.keyboard.enabled = false;
             c.keyboard.captureShortcut = WinShortcut{3, 1};
             c.mouse.devices = {{"k", MouseDeviceSettings()}};
             c.fileSearch.indexedLocations = {FileSearchLocation{
                 QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000003")), "/p", std::nullopt}};
         }},
        // One number no double holds costs only its own field.
        {"a number beyond a double",
         R"({"keyboard":{"enabled":false},"mouse":{"cursorScale":1e400,"ctrlWheelZoom":false},
             "clipboard":{"maxItems":-1e999,"maxDays":7},"performance":{"gpu":true}})",
         [](auto& c) {
             c.keyboard.enabled = false;
             c.mouse.ctrlWheelZoom = false;
             c.clipboard.maxDays = 7;
             c.performance.gpu = true;
         }},
    };
    for (const Row& row : rows) {
        AppConfig expected;
        row.expected(expected);
        const auto read = AppConfig::decode(QByteArray::fromStdString(row.json));
        ASSERT_TRUE(read) << row.name;
        EXPECT_TRUE(*read == expected) << row.name << "\n  read: " << read->toJson().dump();
        // What is written again holds no key that names no field.
        EXPECT_EQ(read->toJson(), expected.toJson()) << row.name;
    }
}

TEST(AppConfig, RefusesDocumentsThatAreNotObjects)
{
    for (const char* text : {"[]", "[{}]", "5", "\"config\"", "null", "not json", "", "{\"keyboard\":", "{}x"}) {
        QString error;
        EXPECT_FALSE(AppConfig::decode(QByteArray(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // A value nested far too deep is refused like text that is not JSON, without exhausting the stack.
    std::string deep = R"({"mouse":{"devices":{"k":)";
    for (int i = 0; i < 100'000; ++i) deep += R"({"a":)";
    deep += "1" + std::string(100'000 + 3, '}');
    EXPECT_FALSE(AppConfig::decode(QByteArray::fromStdString(deep)));
}

TEST(AppConfig, ANonFiniteNumberIsNotEncoded)
{
    const double values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double value : values) {
        AppConfig c;
        c.mouse.devices[QStringLiteral("m")].pointerSpeed = value;
        QString error;
        EXPECT_FALSE(c.encode(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("mouse.devices.m.pointerSpeed"))) << error.toStdString();
    }
}

// Documents made by damaging the full configuration's stored form in many ways. None may crash,
// and each must read as a valid configuration, or be refused as a whole.
TEST(AppConfig, MutatedDocumentsAlwaysReadAsValidConfigurations)
{
    const Json original = fullConfig().toJson();
    const std::string originalText = original.dump();
    std::mt19937 random(20261216);

    // Every value inside the document, by its path.
    std::vector<Json::json_pointer> paths;
    const std::function<void(const Json&, const Json::json_pointer&)> collect = [&](const Json& v, const Json::json_pointer& at) {
        paths.push_back(at);
        if (v.is_object())
            for (auto it = v.begin(); it != v.end(); ++it) collect(it.value(), at / it.key());
        else if (v.is_array())
            for (std::size_t i = 0; i < v.size(); ++i) collect(v[i], at / i);
    };
    collect(original, Json::json_pointer());

    const std::vector<Json> replacements = {
        Json(nullptr),
        Json(true),
        Json(false),
        Json(0),
        Json(-1),
        Json(1),
        Json(0.5),
        Json(-0.5),
        Json(2.75),
        Json(1e300),
        Json(-1e300),
        Json(std::numeric_limits<std::int64_t>::max()),
        Json(std::numeric_limits<std::int64_t>::min()),
        Json(std::numeric_limits<std::uint64_t>::max()),
        Json(65536),
        Json(4294967296LL),
        Json(""),
        Json("mac"),
        Json("shortcut"),
        Json("zzz"),
        Json::array(),
        Json::array({1, "a"}),
        Json::object(),
        Json::object({{"keyCode", 1}}),
        Json::object({{"action", "none"}}),
    };

    int mutated = 0;
    for (int round = 0; round < 1500; ++round) {
        Json document = original;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const auto& at = paths[random() % paths.size()];
            if (!document.contains(at)) continue;
            Json& target = document[at];
            switch (random() % 5) {
            case 0:  // change the type or value
                target = replacements[random() % replacements.size()];
                break;
            case 1:  // wrong nesting
                target = (random() % 2) ? Json::array({target}) : Json::object({{"value", target}});
                break;
            case 2:  // drop the member
                if (!at.empty() && document[at.parent_pointer()].is_object()) document[at.parent_pointer()].erase(at.back());
                break;
            case 3:  // an extra member
                if (target.is_object()) target["extra" + std::to_string(random() % 3)] = replacements[random() % 5];
                break;
            default:  // a huge or fractional number
                target = (random() % 2) ? Json(std::ldexp(1.0, int(random() % 1024))) : Json(double(random() % 1000) / 7.0);
                break;
            }
        }
        const std::string text = document.dump();
        const auto read = AppConfig::decode(QByteArray::fromStdString(text));
        if (!read) {
            EXPECT_FALSE(document.is_object()) << text;
            continue;
        }
        ++mutated;
        expectValid(*read, text);
    }
    EXPECT_GT(mutated, 1000);

    // Truncations at every length, and single damaged bytes.
    for (std::size_t length = 0; length < originalText.size(); ++length) {
        const auto read = AppConfig::decode(QByteArray::fromStdString(originalText.substr(0, length)));
        EXPECT_FALSE(read) << length;  // a cut object is never valid JSON
    }
    const char noise[] = {'"', '}', ']', ',', ':', '9', '-', '.', 'e', '\\', '\0', '\xff'};
    for (int round = 0; round < 1500; ++round) {
        std::string text = originalText;
        text[random() % text.size()] = noise[random() % sizeof(noise)];
        if (const auto read = AppConfig::decode(QByteArray::fromStdString(text))) expectValid(*read, text);
    }
}
