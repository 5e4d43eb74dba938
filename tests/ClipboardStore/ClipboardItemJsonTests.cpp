#include "Base/JsonQuickWrite.h"
#include "ClipboardStore/ClipboardJson.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const char* const itemID = "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8";

// An item document with only the required keys.
Json minimalItem()
{
    return Json{{"id", itemID},
                {"kind", "text"},
                {"extraFiles", Json::object()},
                {"fingerprint", "ab"},
                {"created", "2024-05-01T10:00:00Z"},
                {"lastUsed", "2024-05-01T10:00:00Z"},
                {"pinned", false}};
}

std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

WallTime at(std::int64_t secondsSince1970, int millis = 0)
{
    return WallTime(std::chrono::seconds(secondsSince1970) + std::chrono::milliseconds(millis));
}

}  // namespace

TEST(ClipboardItemJson, DocumentTable)
{
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        bool decodes;
        std::function<void(const ClipboardItem&)> check = {};
    };
    const std::vector<Case> cases{
        {"only the required keys", [](Json&) {}, true,
         [](const ClipboardItem& item) {
             ClipboardItem expected;
             expected.id = QUuid::fromString(QLatin1String(itemID));
             expected.fingerprint = QStringLiteral("ab");
             expected.created = expected.lastUsed = ClipboardJson::dateFromText(QStringLiteral("2024-05-01T10:00:00Z")).value();
             EXPECT_EQ(item, expected);
             EXPECT_EQ(keysOf(ClipboardJson::encode(item)), keysOf(minimalItem()));
         }},
        {"extraFiles missing", [](Json& j) { j.erase("extraFiles"); }, false},
        {"extraFiles null", [](Json& j) { j["extraFiles"] = nullptr; }, false},
        {"extraFiles value not text",
         [](Json& j) {
             j["extraFiles"] = Json{{"public.rtf", 1}};
         },
         false},
        {"kind in another case", [](Json& j) { j["kind"] = "Text"; }, false},
        {"kind unknown", [](Json& j) { j["kind"] = "video"; }, false},
        {"noteColor unknown", [](Json& j) { j["noteColor"] = "pink"; }, false},
        {"noteColor null", [](Json& j) { j["noteColor"] = nullptr; }, true,
         [](const ClipboardItem& item) { EXPECT_FALSE(item.noteColor); }},
        {"date with fractional seconds", [](Json& j) { j["created"] = "2024-05-01T10:00:00.5Z"; }, false},
        {"date as a number", [](Json& j) { j["lastUsed"] = 1714557600; }, false},
        {"date with an offset", [](Json& j) { j["lastUsed"] = "2024-05-01T18:00:00+08:00"; }, false},
        {"date that does not exist", [](Json& j) { j["lastUsed"] = "2023-02-29T10:00:00Z"; }, false},
        {"optional date ill-formed", [](Json& j) { j["lastPasted"] = "yesterday"; }, false},
        {"lower-case UUID", [](Json& j) { j["id"] = QString::fromLatin1(itemID).toLower().toStdString(); }, true,
         [](const ClipboardItem& item) { EXPECT_EQ(ClipboardJson::encode(item)["id"], itemID); }},
        {"braced UUID", [](Json& j) { j["id"] = std::string("{") + itemID + "}"; }, false},
        {"UUID without hyphens", [](Json& j) { j["id"] = "6F1C2A3B4D5E4F60817293A4B5C6D7E8"; }, false},
        {"groupID not a UUID", [](Json& j) { j["groupID"] = "work"; }, false},
        {"pinned as 0", [](Json& j) { j["pinned"] = 0; }, false},
        {"imageWidth 1.5", [](Json& j) { j["imageWidth"] = 1.5; }, false},
        {"note as a number", [](Json& j) { j["note"] = 5; }, false},
        {"fileURLs holding a number",
         [](Json& j) {
             j["fileURLs"] = Json::array({"file:///a", 1});
         },
         false},
        {"remoteFiles incomplete",
         [](Json& j) {
             j["remoteFiles"] = Json{{"transferID", itemID}, {"entries", Json::array()}};
         },
         false},
        {"sourcePlatform linux", [](Json& j) { j["sourcePlatform"] = "linux"; }, true,
         [](const ClipboardItem& item) { EXPECT_EQ(item.sourcePlatform, SyncPlatform(SyncPlatform::other)); }},
        {"sourcePlatform 3", [](Json& j) { j["sourcePlatform"] = 3; }, true,
         [](const ClipboardItem& item) { EXPECT_EQ(item.sourcePlatform, SyncPlatform(SyncPlatform::other)); }},
        {"sourcePlatform null (absent, as every optional key)", [](Json& j) { j["sourcePlatform"] = nullptr; }, true,
         [](const ClipboardItem& item) { EXPECT_FALSE(item.sourcePlatform); }},
        {"masked false", [](Json& j) { j["masked"] = false; }, true,
         [](const ClipboardItem& item) {
             EXPECT_EQ(item.masked, false);
             EXPECT_EQ(ClipboardJson::encode(item)["masked"], false);
         }},
        {"unknown keys",
         [](Json& j) {
             j["favourite"] = true;
             j["v"] = Json::array();
         },
         true, [](const ClipboardItem& item) { EXPECT_FALSE(ClipboardJson::encode(item).contains("favourite")); }},
        {"not an object", [](Json& j) { j = Json::array(); }, false},
    };
    for (const Case& c : cases) {
        Json document = minimalItem();
        c.edit(document);
        QString error;
        const std::optional<ClipboardItem> item = ClipboardJson::decodeItem(document, &error);
        EXPECT_EQ(item.has_value(), c.decodes) << c.what;
        if (!c.decodes) {
            EXPECT_FALSE(error.isEmpty()) << c.what;
        }
        if (item && c.check) {
            SCOPED_TRACE(c.what);
            c.check(*item);
        }
    }
}

TEST(ClipboardItemJson, FullItemRoundTripsWithKeysInDeclarationOrder)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::files;
    item.text = QStringLiteral("文字");
    item.imageText = QStringLiteral("识别");
    item.extraFiles = {{QStringLiteral("public.rtf"), QStringLiteral("A-0.dat")}};
    item.imageFile = QStringLiteral("A.png");
    item.imageWidth = 640;
    item.imageHeight = -1;
    item.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/报告 final.pdf")),
                                QUrl::fromLocalFile(QStringLiteral("/tmp/dir/"))};
    item.fingerprint = QStringLiteral("ff");
    item.tiffFingerprint = QStringLiteral("ee");
    item.created = at(1'714'557'600);
    item.lastUsed = at(1'714'557'601);
    item.pinned = true;
    item.sourceApp = QStringLiteral("com.example.app");
    item.note = QStringLiteral("注");
    item.noteColor = ClipboardNoteColor::gray;
    item.masked = true;
    item.groupID = QUuid::createUuid();
    item.manualOrder = std::int64_t(1) << 40;
    item.lastPasted = at(-86'400 * 365);
    item.sourceDeviceID = QStringLiteral("dev");
    item.sourceDeviceName = QStringLiteral("书房");
    item.sourcePlatform = SyncPlatform::windows;
    item.remoteFiles = RemoteFileInfo{QUuid::createUuid(),
                                      QStringLiteral("o"),
                                      QStringLiteral("n"),
                                      7,
                                      {SharedFileEntry{3, QStringLiteral("a/b"), true, 0, 1'714'557'600'123}}};

    const Json encoded = ClipboardJson::encode(item);
    const std::vector<std::string> declarationOrder{
        "id",         "kind",        "text",       "imageText",      "extraFiles",       "imageFile",
        "imageWidth", "imageHeight", "fileURLs",   "fingerprint",    "tiffFingerprint",  "created",
        "lastUsed",   "pinned",      "sourceApp",  "note",           "noteColor",        "masked",
        "groupID",    "manualOrder", "lastPasted", "sourceDeviceID", "sourceDeviceName", "sourcePlatform",
        "remoteFiles"};
    EXPECT_EQ(keysOf(encoded), declarationOrder);
    EXPECT_EQ(encoded["fileURLs"][0], "file:///tmp/%E6%8A%A5%E5%91%8A%20final.pdf");
    EXPECT_EQ(encoded["lastPasted"], "1969-01-01T00:00:00Z");
    EXPECT_EQ(ClipboardJson::decodeItem(encoded), item);

    const QByteArray file = ClipboardJson::encodeItems({item, item});
    EXPECT_FALSE(file.contains('\n')) << "compact";
    const auto decoded = ClipboardJson::decodeItems(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (std::vector<ClipboardItem>{item, item}));
}

// A history of many small records and a few large ones is the same one array whatever runs its
// elements are encoded in, and a write that stops is told so.
TEST(ClipboardItemJson, AHistoryIsOneArrayOfItsElementsInOrder)
{
    std::vector<ClipboardItem> items;
    const QString large(300'000, QChar(u'长'));
    for (int i = 0; i < 1200; ++i) {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.text = i == 0 || i == 600 || i == 601 || i == 1199 ? large : QStringLiteral("第 %1 条").arg(i);
        item.fingerprint = QString::number(i);
        items.push_back(std::move(item));
    }
    QByteArray expected("[");
    for (const ClipboardItem& item : items) {
        const QByteArray alone = ClipboardJson::encodeItems({item});
        if (expected.size() > 1) expected += ',';
        expected += alone.mid(1, alone.size() - 2);
    }
    expected += ']';
    const QByteArray file = ClipboardJson::encodeItems(items);
    EXPECT_EQ(file, expected);
    EXPECT_EQ(ClipboardJson::decodeItems(file).value_or(std::vector<ClipboardItem>()), items);

    QByteArray written;
    int pieces = 0;
    EXPECT_FALSE(ClipboardJson::encodeItems(items, [&](const QByteArray& piece) {
        if (++pieces > 3) return false;
        written += piece;
        return true;
    }));
    EXPECT_TRUE(expected.startsWith(written));
}

TEST(ClipboardItemJson, DatesKeepMillisecondsInMemoryAndWholeSecondsOnDisk)
{
    ClipboardItem a, b;
    a.created = at(100, 200);
    b.created = at(100, 700);
    EXPECT_NE(a, b) << "equality sees sub-second differences";
    EXPECT_EQ(ClipboardJson::dateText(at(1'714'557'600, 999)), QStringLiteral("2024-05-01T10:00:00Z"));
    EXPECT_EQ(ClipboardJson::dateText(at(-1, 500)), QStringLiteral("1969-12-31T23:59:59Z"));
}

TEST(ClipboardItemJson, AFileIsOneArrayAndOneBadItemFailsIt)
{
    Json good = minimalItem();
    Json bad = minimalItem();
    bad.erase("pinned");
    const auto dump = [](const Json& j) { return QByteArray::fromStdString(j.dump()); };

    EXPECT_EQ(ClipboardJson::decodeItems(dump(Json::array())), std::vector<ClipboardItem>());
    EXPECT_EQ(ClipboardJson::encodeItems({}), QByteArray("[]"));
    EXPECT_TRUE(ClipboardJson::decodeItems(dump(Json::array({good, good}))));
    QString error;
    EXPECT_FALSE(ClipboardJson::decodeItems(dump(Json::array({good, bad})), &error));
    EXPECT_TRUE(error.contains(QLatin1String("pinned"))) << error.toStdString();
    EXPECT_FALSE(ClipboardJson::decodeItems(dump(good)));
    EXPECT_FALSE(ClipboardJson::decodeItems("[{"));

    EXPECT_FALSE(ClipboardJson::decodeGroups(dump(Json::array({Json{{"id", itemID}}}))));
    const auto groups = ClipboardJson::decodeGroups(dump(Json::array({Json{{"id", itemID}, {"name", "工作"}, {"x", 1}}})));
    ASSERT_TRUE(groups);
    EXPECT_EQ(ClipboardJson::encodeGroups(*groups),
              QByteArray(R"([{"id":"6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8","name":"工作"}])"));
}

TEST(ClipboardItemJson, ALenientReadingTakesEveryElementThatDecodes)
{
    Json good = minimalItem();
    Json bad = minimalItem();
    bad.erase("pinned");
    const auto dump = [](const Json& j) { return QByteArray::fromStdString(j.dump()); };

    const auto reading = ClipboardJson::readItems(dump(Json::array({good, bad, 5, good})));
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->values.size(), 2u);
    EXPECT_EQ(reading->skippedCount, 2);
    ASSERT_EQ(reading->skipped.size(), 2);
    EXPECT_TRUE(reading->skipped[0].startsWith(QStringLiteral("第 2 项："))
                && reading->skipped[0].contains(QLatin1String("pinned")))
        << reading->skipped[0].toStdString();
    EXPECT_TRUE(reading->skipped[1].startsWith(QStringLiteral("第 3 项：")));

    // Many bad elements: all counted, the first few described.
    Json many = Json::array();
    for (int i = 0; i < 25; ++i) many.push_back(Json::object());
    many.push_back(good);
    const auto crowded = ClipboardJson::readItems(dump(many));
    ASSERT_TRUE(crowded);
    EXPECT_EQ(crowded->values.size(), 1u);
    EXPECT_EQ(crowded->skippedCount, 25);
    EXPECT_EQ(crowded->skipped.size(), ClipboardJson::ListReading<ClipboardItem>::maxSkippedDescribed);

    // Only a file that is not a list of anything fails as a whole.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    for (const QByteArray& whole : {QByteArray("[{"), QByteArray("{\"items\":[]}"), QByteArray("\"text\""), QByteArray("[] x"),
                                    QByteArray::fromStdString(deep)}) {
        QString error;
        EXPECT_FALSE(ClipboardJson::readItems(whole, &error)) << whole.left(20).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(ClipboardJson::readItems("[]")->values.size(), 0u);
    // A number beyond a double reads as absent, so its item still decodes.
    QByteArray huge = dump(Json::array({good}));
    huge.insert(huge.size() - 2, ",\"manualOrder\":1e400");
    EXPECT_EQ(ClipboardJson::readItems(huge)->values.size(), 1u);

    const auto groups = ClipboardJson::readGroups(dump(Json::array({Json{{"id", itemID}, {"name", "工作"}}, Json{{"id", 1}}})));
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->values.size(), 1u);
    EXPECT_EQ(groups->skippedCount, 1);
}

TEST(ClipboardItemJson, TextThatUtf8CannotHoldStillEncodes)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    const QChar unpaired(char16_t(0xD800));
    item.text = QStringLiteral("a") + unpaired + QStringLiteral("b") + QChar(0) + QStringLiteral("c");
    const QByteArray file = ClipboardJson::encodeItems({item});
    const auto decoded = ClipboardJson::decodeItems(file);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    const QString text = decoded->front().text.value();
    EXPECT_EQ(text.size(), 5);
    EXPECT_EQ(text.at(3), QChar(0)) << "NUL kept";
    EXPECT_TRUE(text.startsWith(QLatin1Char('a')) && text.endsWith(QLatin1Char('c')));
}

// The history is written as each item is encoded; the pieces make exactly the one compact document,
// and a writer that fails stops the encoding at once.
TEST(ClipboardItemJson, TheFileWrittenAPieceAtATimeIsTheOneCompactDocument)
{
    ClipboardItem plain;
    plain.id = QUuid::createUuid();
    plain.text = QStringLiteral("纯文字 \"quoted\" \\ \n");
    ClipboardItem unpaired = plain;
    unpaired.id = QUuid::createUuid();
    unpaired.text = QStringLiteral("a") + QChar(char16_t(0xDC00)) + QStringLiteral("b");
    unpaired.note = QStringLiteral("备注");
    ClipboardItem files = plain;
    files.id = QUuid::createUuid();
    files.kind = ClipboardItem::Kind::files;
    files.text.reset();
    files.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/报告.pdf"))};

    for (const std::vector<ClipboardItem>& items : {std::vector<ClipboardItem>{}, {plain}, {plain, unpaired, files}}) {
        Json array = Json::array();
        for (const ClipboardItem& item : items) array.push_back(ClipboardJson::encode(item));
        QByteArray joined;
        int pieces = 0;
        EXPECT_TRUE(ClipboardJson::encodeItems(items, [&](const QByteArray& piece) {
            joined.append(piece);
            ++pieces;
            return true;
        }));
        EXPECT_EQ(joined, JsonIO::dumpReplacing(array)) << items.size() << " items";
        EXPECT_EQ(ClipboardJson::encodeItems(items), joined);
        EXPECT_GE(pieces, int(items.size())) << "at least one piece an item";
    }

    int puts = 0;
    EXPECT_FALSE(ClipboardJson::encodeItems({plain, unpaired, files}, [&](const QByteArray&) { return ++puts < 3; }));
    EXPECT_EQ(puts, 3) << "nothing more is handed on once the writer failed";
}
