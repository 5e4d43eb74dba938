#include "ClipboardStore/ClipboardJson.h"

#include <gtest/gtest.h>

namespace {

Json entryJson(const std::string& path)
{
    return Json{{"index", 0}, {"relativePath", path}, {"isDirectory", false}, {"size", 1}, {"modifiedMs", 2}};
}

RemoteFileInfo manifestOf(const std::vector<QString>& paths)
{
    RemoteFileInfo info;
    for (const QString& path : paths) info.entries.push_back(SharedFileEntry{0, path, false, 0, 0});
    return info;
}

}  // namespace

TEST(SyncPlatform, JsonReadingIsLenientAndNeverFails)
{
    const std::vector<std::pair<Json, SyncPlatform>> cases{
        {"macos", SyncPlatform::macos},        {"MacOS", SyncPlatform::macos},     {"windows", SyncPlatform::windows},
        {"Windows", SyncPlatform::windows},    {"WINDOWS", SyncPlatform::windows}, {"other", SyncPlatform::other},
        {"linux", SyncPlatform::other},        {"", SyncPlatform::other},          {3, SyncPlatform::other},
        {true, SyncPlatform::other},           {nullptr, SyncPlatform::other},     {Json::array(), SyncPlatform::other},
        {Json::object(), SyncPlatform::other},
    };
    for (const auto& [json, expected] : cases) EXPECT_EQ(ClipboardJson::decodeSyncPlatform(json), expected) << json.dump();
}

TEST(SyncPlatform, RawValueIsExactAndCaseSensitive)
{
    EXPECT_EQ(SyncPlatform::fromRawValue(QStringLiteral("windows")), SyncPlatform(SyncPlatform::windows));
    EXPECT_EQ(SyncPlatform::fromRawValue(QStringLiteral("Windows")), std::nullopt);
    EXPECT_EQ(SyncPlatform::fromRawValue(QStringLiteral("linux")), std::nullopt);
    for (auto c : SyncPlatform::allCases) {
        EXPECT_EQ(SyncPlatform::fromRawValue(SyncPlatform(c).rawValue()), SyncPlatform(c));
        EXPECT_EQ(ClipboardJson::encode(SyncPlatform(c)), Json(SyncPlatform(c).rawValue().toStdString()));
    }
}

TEST(RemoteFileInfo, TopLevelNamesAreDistinctFirstComponentsInEntryOrder)
{
    using Names = QStringList;
    const std::vector<std::pair<std::vector<QString>, Names>> cases{
        {{"a/x", "a/y", "b", "/c/d"}, Names{"a", "b", "c"}}, {{"", "/"}, Names{"/"}}, {{"//"}, Names{"//"}},
        {{"Notes", "Notes/a.txt"}, Names{"Notes"}},          {{}, Names{}},
    };
    for (const auto& [paths, expected] : cases) EXPECT_EQ(manifestOf(paths).topLevelNames(), expected) << paths.size();
}

TEST(RemoteFileInfo, DecodingIsStrictAndTransferIDReadsEitherCase)
{
    Json manifest{{"transferID", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
                  {"originDeviceID", "dev"},
                  {"originDeviceName", "书房"},
                  {"totalBytes", 12},
                  {"entries", Json::array({entryJson("a/x")})},
                  {"unknown", 1}};
    const auto decoded = ClipboardJson::decodeRemoteFileInfo(manifest);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->transferID, QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")));
    EXPECT_EQ(ClipboardJson::encode(*decoded)["transferID"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(ClipboardJson::decodeRemoteFileInfo(ClipboardJson::encode(*decoded)), decoded);

    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
    };
    const std::vector<Case> failing{
        {"missing modifiedMs", [](Json& m) { m["entries"][0].erase("modifiedMs"); }},
        {"size 1.5", [](Json& m) { m["entries"][0]["size"] = 1.5; }},
        {"size as text", [](Json& m) { m["entries"][0]["size"] = "1"; }},
        {"index past 64 bits", [](Json& m) { m["entries"][0]["index"] = 18446744073709551615ull; }},
        {"isDirectory as 0", [](Json& m) { m["entries"][0]["isDirectory"] = 0; }},
        {"braced transferID", [](Json& m) { m["transferID"] = "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"; }},
        {"transferID no UUID", [](Json& m) { m["transferID"] = "transfer-1"; }},
        {"missing totalBytes", [](Json& m) { m.erase("totalBytes"); }},
        {"null originDeviceName", [](Json& m) { m["originDeviceName"] = nullptr; }},
        {"entries not a list", [](Json& m) { m["entries"] = Json::object(); }},
    };
    for (const Case& c : failing) {
        Json spoiled = manifest;
        c.spoil(spoiled);
        EXPECT_FALSE(ClipboardJson::decodeRemoteFileInfo(spoiled)) << c.what;
    }
}
