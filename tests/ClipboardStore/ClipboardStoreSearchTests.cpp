#include "Platform/Sim/SimWorkspace.h"
#include "StoreOpsSupport.h"

#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <algorithm>
#include <map>
#include <set>

class ClipboardStoreSearchTest : public StoreOpsTest {
protected:
    void SetUp() override
    {
        sim->simWorkspace().installApplication(QStringLiteral("com.example.jot"),
                                               {QStringLiteral("/Applications/Jot.app"), QStringLiteral("Notes 笔记"), {}});
        work = *store->addGroup(QStringLiteral("Work"));
        const WallTime base = now() - seconds(1000);
        std::vector<ClipboardItem> history;
        // Each record is used one second after the one before it.
        const auto make = [&](const char* label, ClipboardItem::Kind kind, const QString& text) -> ClipboardItem& {
            ClipboardItem item = textItem(text, base + seconds(double(history.size())));
            item.kind = kind;
            if (text.isEmpty()) item.text.reset();
            labels[item.id] = QString::fromUtf8(label);
            history.push_back(item);
            return history.back();
        };
        using Kind = ClipboardItem::Kind;
        const auto files = [](QStringList paths) {
            QList<QUrl> urls;
            for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
            return urls;
        };
        make("zh", Kind::text, QStringLiteral("中国"));
        make("nv", Kind::text, QStringLiteral("女"));
        make("zhongS", Kind::text, QStringLiteral("说zhong国话"));
        make("report", Kind::text, QStringLiteral("Quarterly REPORT")).sourceApp = QStringLiteral("com.example.jot");
        make("peer", Kind::text, QStringLiteral("report draft")).sourceDeviceName = QStringLiteral("Office PC");
        make("at", Kind::text, QStringLiteral("mail@example.com notes"));
        make("link", Kind::text, QStringLiteral("https://example.com/a"));
        make("linkText", Kind::text, QStringLiteral("see https://example.com now"));
        ClipboardItem& masked = make("masked", Kind::text, QStringLiteral("secret 中国"));
        masked.note = QStringLiteral("alpha");
        masked.groupID = work.id;
        masked.sourceDeviceName = QStringLiteral("Laptop");
        masked.masked = true;
        make("files", Kind::files, {}).fileURLs = files({"/home/u/photos/a.png", "/home/u/docs/b.pdf"});
        make("imgFiles", Kind::files, {}).fileURLs = files({"/x/c.png", "/x/d.JPG"});
        make("folder", Kind::files, {}).fileURLs = QList<QUrl>{QUrl(QStringLiteral("file:///x/folder/"))};
        RemoteFileInfo announced;
        announced.transferID = QUuid::createUuid();
        announced.entries = {SharedFileEntry{0, QStringLiteral("pics/e.png"), false, 1, 1}};
        make("pending", Kind::files, {}).remoteFiles = announced;
        ClipboardItem& image = make("image", Kind::image, {});
        image.imageText = QStringLiteral("Receipt TOTAL");
        image.imageFile = QStringLiteral("x.png");
        ClipboardItem& g1 = make("g1", Kind::text, QStringLiteral("group one"));
        g1.groupID = work.id;
        g1.manualOrder = 5;
        make("g2", Kind::text, QStringLiteral("group two")).groupID = work.id;
        ClipboardItem& p0 = make("p0", Kind::text, QStringLiteral("pinned zero"));
        p0.pinned = true;
        p0.manualOrder = 0;
        ClipboardItem& p1 = make("p1", Kind::text, QStringLiteral("pinned one"));
        p1.pinned = true;
        p1.manualOrder = 1;
        make("p2", Kind::text, QStringLiteral("pinned newest")).pinned = true;
        Access::change(*store, history);
    }

    QString find(const QString& query, ClipboardFilter filter = ClipboardFilter::all, std::optional<QUuid> group = {},
                 std::optional<QString> source = {})
    {
        QStringList found;
        for (const ClipboardItem& item : store->search(query, filter, group, source)) found.append(labels.at(item.id));
        return found.join(' ');
    }

    ClipboardGroup work;
    std::map<QUuid, QString> labels;
};

TEST_F(ClipboardStoreSearchTest, FindsByWordsPinyinSourcesFiltersAndGroups)
{
    const QString all = QStringLiteral(
        "p0 p1 p2 g2 g1 image pending folder imgFiles files masked linkText link at peer report zhongS nv zh");
    const QString inWork = QStringLiteral("g1 g2 masked");
    const struct {
        QString query;
        ClipboardFilter filter = ClipboardFilter::all;
        std::optional<QUuid> group;
        std::optional<QString> source;
        QString expected;
    } cases[] = {
        {QStringLiteral(""), ClipboardFilter::all, {}, {}, all},
        {QStringLiteral(" \t\r\n\u3000 "), ClipboardFilter::all, {}, {}, all},
        {QStringLiteral("\u3000"), ClipboardFilter::all, work.id, {}, inWork},
        // Inside a group the filter and the pin do not count; numbered records come first.
        {QStringLiteral(""), ClipboardFilter::links, work.id, {}, inWork},
        {QStringLiteral("group"), ClipboardFilter::pinned, work.id, {}, QStringLiteral("g1 g2")},
        {QStringLiteral("@"), ClipboardFilter::all, {}, {}, QStringLiteral("at")},
        {QStringLiteral("@ notes"), ClipboardFilter::all, {}, {}, QStringLiteral("at")},
        {QStringLiteral("@notes report"), ClipboardFilter::all, {}, {}, QStringLiteral("report")},
        {QStringLiteral("report @notes"), ClipboardFilter::all, {}, {}, QStringLiteral("report")},
        {QStringLiteral("@jot"), ClipboardFilter::all, {}, {}, QStringLiteral("report")},
        {QStringLiteral("@biji"), ClipboardFilter::all, {}, {}, QStringLiteral("report")},
        {QStringLiteral("@office report"), ClipboardFilter::all, {}, {}, QStringLiteral("peer")},
        {QStringLiteral("office"), ClipboardFilter::all, {}, {}, QStringLiteral("peer")},
        {QStringLiteral("REPORT"), ClipboardFilter::all, {}, {}, QStringLiteral("peer report")},
        {QStringLiteral("zg"), ClipboardFilter::all, {}, {}, QStringLiteral("zh")},
        {QStringLiteral("ZG"), ClipboardFilter::all, {}, {}, QStringLiteral("zh")},
        {QStringLiteral("zhongguo"), ClipboardFilter::all, {}, {}, QStringLiteral("zhongS zh")},
        {QStringLiteral("zhongg"), ClipboardFilter::all, {}, {}, QStringLiteral("zhongS zh")},
        {QStringLiteral("zguo"), ClipboardFilter::all, {}, {}, QStringLiteral("zh")},
        // A pinyin match starts at a syllable: hongguo does not find 中国 (though it finds the
        // letters h o n g followed by 国).
        {QStringLiteral("hongguo"), ClipboardFilter::all, {}, {}, QStringLiteral("zhongS")},
        {QStringLiteral("Zhong国"), ClipboardFilter::all, {}, {}, QStringLiteral("zhongS")},
        {QStringLiteral("nu"), ClipboardFilter::all, {}, {}, QStringLiteral("nv")},
        {QStringLiteral("nv"), ClipboardFilter::all, {}, {}, QStringLiteral("nv")},
        // A masked record: by its note, group and device only.
        {QStringLiteral("secret"), ClipboardFilter::all, {}, {}, QStringLiteral("")},
        {QStringLiteral("alpha"), ClipboardFilter::all, {}, {}, QStringLiteral("masked")},
        {QStringLiteral("work"), ClipboardFilter::all, {}, {}, QStringLiteral("g2 g1 masked")},
        {QStringLiteral("@laptop"), ClipboardFilter::all, {}, {}, QStringLiteral("masked")},
        {QStringLiteral("laptop alpha"), ClipboardFilter::all, {}, {}, QStringLiteral("masked")},
        // Files by their names, not their folders; images by their recognised text.
        {QStringLiteral("a.png"), ClipboardFilter::all, {}, {}, QStringLiteral("files")},
        {QStringLiteral("photos"), ClipboardFilter::all, {}, {}, QStringLiteral("")},
        {QStringLiteral("e.png"), ClipboardFilter::all, {}, {}, QStringLiteral("")},
        {QStringLiteral("pics"), ClipboardFilter::all, {}, {}, QStringLiteral("pending")},
        {QStringLiteral("receipt TOTAL"), ClipboardFilter::all, {}, {}, QStringLiteral("image")},
        {QStringLiteral(""),
         ClipboardFilter::text,
         {},
         {},
         QStringLiteral("p0 p1 p2 g2 g1 masked linkText at peer report zhongS nv zh")},
        {QStringLiteral(""), ClipboardFilter::links, {}, {}, QStringLiteral("link")},
        {QStringLiteral("example"), ClipboardFilter::links, {}, {}, QStringLiteral("link")},
        {QStringLiteral(""), ClipboardFilter::images, {}, {}, QStringLiteral("image imgFiles")},
        {QStringLiteral(""), ClipboardFilter::files, {}, {}, QStringLiteral("pending folder imgFiles files")},
        {QStringLiteral(""), ClipboardFilter::pinned, {}, {}, QStringLiteral("p0 p1 p2")},
        {QStringLiteral(""), ClipboardFilter::all, {}, QStringLiteral("com.example.jot"), QStringLiteral("report")},
        {QStringLiteral("draft"), ClipboardFilter::all, {}, QStringLiteral("com.example.jot"), QStringLiteral("")},
        {QStringLiteral(""), ClipboardFilter::all, {}, QStringLiteral("com.example.JOT"), QStringLiteral("")},
        {QStringLiteral(""), ClipboardFilter::all, QUuid::createUuid(), {}, QStringLiteral("")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find(c.query, c.filter, c.group, c.source), c.expected)
            << '"' << c.query.toStdString() << "\" " << c.filter.rawValue().toStdString() << (c.group ? " in a group" : "");
}

// A keystroke that types on reads only what the keystroke before found: it must find what the
// whole query finds alone, also when the history, a group or the scope changed in between.
TEST_F(ClipboardStoreSearchTest, TypingOnFindsWhatTheWholeQueryFindsAlone)
{
    const auto alone = [&](const QString& query, ClipboardFilter filter = ClipboardFilter::all, std::optional<QUuid> group = {}) {
        find(QString());  // an empty query leaves nothing for the next one to type on from
        return find(query, filter, group);
    };
    for (const char* typed : {"zhongguo", "Zhong国", "report draft", "@notes report", "@ notes", "hongguo", "nu", "receipt TOTAL",
                              "laptop alpha", "group one", "a.png"}) {
        const QString whole = QString::fromUtf8(typed);
        for (qsizetype n = 1; n <= whole.size(); ++n) {
            const QString keyed = find(whole.left(n));
            EXPECT_EQ(keyed, alone(whole.left(n))) << '"' << whole.left(n).toStdString() << '"';
        }
    }

    const auto idOf = [&](const char* label) {
        for (const auto& [id, name] : labels)
            if (name == QString::fromUtf8(label)) return id;
        return QUuid();
    };
    // A note, a group's name and the scope changed between two keystrokes.
    EXPECT_EQ(find(QStringLiteral("gro")), QStringLiteral("g2 g1"));
    store->setNote(QStringLiteral("grocery list"), std::nullopt, idOf("nv"));
    EXPECT_EQ(find(QStringLiteral("groc")), QStringLiteral("nv"));
    EXPECT_EQ(find(QStringLiteral("work")), QStringLiteral("g2 g1 masked"));
    store->renameGroup(work.id, QStringLiteral("workshop"));
    EXPECT_EQ(find(QStringLiteral("works")), QStringLiteral("g2 g1 masked"));
    EXPECT_EQ(find(QStringLiteral("report")), QStringLiteral("peer report"));
    EXPECT_EQ(find(QStringLiteral("report "), ClipboardFilter::pinned), QString());
    EXPECT_EQ(find(QStringLiteral("g"), ClipboardFilter::all, work.id),
              alone(QStringLiteral("g"), ClipboardFilter::all, work.id));
    EXPECT_EQ(find(QStringLiteral("gr"), ClipboardFilter::all), alone(QStringLiteral("gr")));
}

// A result shares the history's records rather than copying them: it stays whole and unchanged
// while the store edits, deletes and replaces its items, and a later search sees the new state.
TEST_F(ClipboardStoreSearchTest, AResultKeepsItsRecordsAsTheyWereWhateverTheStoreDoesNext)
{
    const ClipboardResults reports = store->search(QStringLiteral("report"), ClipboardFilter::all);
    const ClipboardResults everything = store->search(QString(), ClipboardFilter::all);
    const std::vector<ClipboardItem> before = everything.toVector();
    ASSERT_EQ(reports.size(), 2u);
    const QUuid first = reports[0].id;

    store->setNote(QStringLiteral("renamed"), std::nullopt, first);
    store->deleteItems({reports[1].id});
    Access::change(*store, {});

    EXPECT_EQ(reports[0].id, first);
    EXPECT_FALSE(reports[0].note) << "the record as it was found";
    EXPECT_EQ(labels.at(reports[1].id), QStringLiteral("report"));
    EXPECT_TRUE(everything == before);
    EXPECT_TRUE(store->search(QString(), ClipboardFilter::all).empty());
    EXPECT_EQ(find(QStringLiteral("report")), QString());
}

TEST_F(ClipboardStoreSearchTest, AsciiTextsAreMatchedInPlaceAsTheirSyllablesWouldBe)
{
    // ASCII texts keep no syllables: a word is found across their whitespace, a "u" of the query
    // finds a "v", and a word past the characters the syllables cover is still found as text.
    const WallTime base = now() - seconds(100);
    labels.clear();
    std::vector<ClipboardItem> history;
    const auto make = [&](const char* label, const QString& text) {
        history.push_back(textItem(text, base + seconds(double(history.size()))));
        labels[history.back().id] = QString::fromUtf8(label);
    };
    make("spaced", QStringLiteral("Meet\r\ning notes"));
    make("v", QStringLiteral("nv shoes"));
    make("long", QString(1200, QLatin1Char('x')) + QStringLiteral(" needle Tail"));
    make("mixed", QStringLiteral("meet 中 ing"));
    Access::change(*store, history);
    const struct {
        const char* query;
        const char* expected;
    } cases[] = {
        {"meeting", "spaced"}, {"MEETINGNOTES", "spaced"}, {"nu", "v"},      {"needle", "long"},
        {"needletail", ""},    {"xxxx", "long"},           {"tail", "long"}, {"meet", "mixed spaced"},
    };
    for (const auto& c : cases) EXPECT_EQ(find(QString::fromUtf8(c.query)), QString::fromUtf8(c.expected)) << c.query;
    EXPECT_EQ(Access::indexes(*store).size(), 1u) << "only the text that is not ASCII alone is encoded";
}

// Once a text's syllables are built, a word is matched as the rule says: contained in the text
// ignoring case, or spelled by its syllables. The texts mix ASCII of both cases, digits, signs and
// whitespace with Chinese, in UTF-8 and UTF-16, a NUL, a text longer than its syllables reach and
// one whose characters fold into others;
// the words are every piece of one to four characters of them, as typed and in upper case.
TEST_F(ClipboardStoreSearchTest, EncodedTextsAnswerEveryShortWordAsTheRuleDoes)
{
    const QString texts[] = {
        QStringLiteral("#0042 Report 会议纪要final合同Draft"),
        QStringLiteral("#1042 budget\t中国 zhong"),
        QStringLiteral("会议纪要会议纪要 GO #42"),
        QStringLiteral("nv 女儿\r\nLv 绿 lu"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b 中 x#y"),
        QString(990, QLatin1Char('q')) + QStringLiteral(" 项目 tail#9 end"),
        QStringLiteral("Große Straße 5"),
    };
    const WallTime base = now() - seconds(100);
    labels.clear();
    std::vector<ClipboardItem> history;
    for (const QString& text : texts) {
        history.push_back(textItem(text, base + seconds(double(history.size()))));
        labels[history.back().id] = QString::number(history.size() - 1);
    }
    ASSERT_EQ(history[0].text->encoding(), CompactText::Encoding::utf8);
    ASSERT_EQ(history[2].text->encoding(), CompactText::Encoding::utf16);
    Access::change(*store, history);
    find(QStringLiteral("kkkkkk"));  // builds every text's syllables
    for (const ClipboardItem& item : history)
        EXPECT_TRUE(Access::indexes(*store).count(item.id)) << labels[item.id].toStdString();

    std::set<QString> words;
    for (const QString& text : texts)
        for (qsizetype n = 1; n <= 4; ++n)
            for (qsizetype i = 0; i + n <= text.size(); ++i) {
                const QString word = text.mid(i, n);
                if (i > 40 && i + 20 < text.size()) continue;  // the start and the end of the long text
                if (std::none_of(word.cbegin(), word.cend(), [](QChar c) { return c.isSpace(); })) {
                    words.insert(word);
                    words.insert(word.toUpper());
                }
            }
    for (const char* pinyin :
         {"zg", "huiyi", "jiyao", "lv", "nver", "xm", "xiangmu", "zhongguoz", "lvl", "gg", "strasse", "SS", "grosse"})
        words.insert(QString::fromUtf8(pinyin));
    for (const QString& word : words) {
        const QString lower = Text::lowercased(word);
        const QByteArray ascii = lower.toLatin1();
        const bool isAscii = PinyinIndex::isAsciiText(QStringView(lower));
        QStringList expected;
        for (std::size_t i = std::size(texts); i-- > 0;) {  // the newest first
            const bool byText = Text::caseInsensitiveContains(texts[i], lower);
            const bool bySyllables = isAscii
                                     && PinyinIndex::syllableMatch(std::span(reinterpret_cast<const std::uint8_t*>(ascii.data()),
                                                                             std::size_t(ascii.size())),
                                                                   PinyinIndex::encodeSyllables(texts[i]));
            if (byText || bySyllables) expected.append(QString::number(i));
        }
        find(QString());
        EXPECT_EQ(find(word), expected.join(' ')) << '"' << word.toStdString() << '"';
    }
}

TEST_F(ClipboardStoreSearchTest, EachTextIsEncodedOnceBetweenChangesOfItsRecord)
{
    const std::uint64_t before = Access::pinyinEncodings(*store);
    EXPECT_EQ(find(QStringLiteral("zg")), QStringLiteral("zh"));
    const std::uint64_t first = Access::pinyinEncodings(*store);
    EXPECT_GT(first, before);
    for (const char* query : {"zg", "zgu", "zhongg", "@biji", "@biji zg"}) find(QString::fromUtf8(query));
    EXPECT_EQ(Access::pinyinEncodings(*store), first + 3) << "three more: the source texts, at the first source term";

    // A changed record is encoded again, the others are not.
    const QUuid zh = store->items().front().id;
    store->setNote(QStringLiteral("国家"), std::nullopt, zh);
    EXPECT_EQ(find(QStringLiteral("guojia")), QStringLiteral("zh"));
    EXPECT_EQ(Access::pinyinEncodings(*store), first + 4);

    // Renaming a group drops the entries of its records: found under the new name only.
    store->renameGroup(work.id, QStringLiteral("家里"));
    EXPECT_EQ(find(QStringLiteral("work")), QString());
    EXPECT_EQ(find(QStringLiteral("jiali")), QStringLiteral("g2 g1 masked"));
}

// A search reads the syllables kept for a record by the record's place in the history: an edit,
// a deletion or an undo in between leaves no place reading what was kept for the record before.
TEST_F(ClipboardStoreSearchTest, KeptSyllablesFollowEditsDeletionsAndUndo)
{
    const QUuid zh = store->items().front().id;
    ASSERT_EQ(labels.at(zh), QStringLiteral("zh"));
    for (int round = 0; round < 2; ++round) EXPECT_EQ(find(QStringLiteral("zg")), QStringLiteral("zh"));

    ASSERT_EQ(store->updateText(QStringLiteral("美国"), zh, false), ClipboardStore::TextEditResult::updated);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(find(QStringLiteral("zg")), QString());
        EXPECT_EQ(find(QStringLiteral("mg")), QStringLiteral("zh"));
    }
    store->deleteItems({zh});
    EXPECT_EQ(find(QStringLiteral("mg")), QString());
    ASSERT_EQ(store->undo(), 1);
    for (int round = 0; round < 2; ++round) EXPECT_EQ(find(QStringLiteral("mg")), QStringLiteral("zh"));

    // A record without syllables removed before one with them: the later places move, and no
    // syllables are dropped.
    add(textCapture(QStringLiteral("北京")));
    const QUuid beijing = store->items().back().id;
    labels[beijing] = QStringLiteral("bj");
    for (int round = 0; round < 2; ++round) EXPECT_EQ(find(QStringLiteral("bj")), QStringLiteral("bj"));
    const auto report = std::find_if(labels.begin(), labels.end(), [](const auto& entry) { return entry.second == "report"; });
    ASSERT_NE(report, labels.end());
    store->deleteItems({report->first});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(find(QStringLiteral("bj")), QStringLiteral("bj"));
        EXPECT_EQ(find(QStringLiteral("mg")), QStringLiteral("zh"));
    }
}

TEST_F(ClipboardStoreSearchTest, TheSourceCacheIsEmptiedWholeOnceItHoldsMoreThan256Texts)
{
    std::vector<ClipboardItem> history;
    for (int i = 0; i < 300; ++i) {
        ClipboardItem item = textItem(QStringLiteral("text %1").arg(i), now());
        item.sourceDeviceName = QStringLiteral("设备 %1").arg(i);
        history.push_back(item);
    }
    Access::change(*store, history);
    const std::uint64_t before = Access::pinyinEncodings(*store);
    EXPECT_EQ(store->search(QStringLiteral("@shebei"), ClipboardFilter::all).size(), 300u);
    EXPECT_EQ(Access::pinyinEncodings(*store), before + 300);
    // 257 entries were stored, then the map was emptied and refilled with the last 43.
    EXPECT_EQ(Access::sourceIndexes(*store).size(), 43u);
    // Walking from the first record again misses 257 times, clears, and then misses on the 43 that
    // the clearing took away: a history with more source texts than the cache holds re-encodes.
    store->search(QStringLiteral("@sb"), ClipboardFilter::all);
    EXPECT_EQ(Access::pinyinEncodings(*store), before + 300 + 300);
    EXPECT_LE(Access::sourceIndexes(*store).size(), 257u);
}

TEST_F(ClipboardStoreSearchTest, TheDisplayOrderLeavesOutUnpinnedRecordsBeyondTheLimit)
{
    store->trim(1000, 0, now());
    const std::vector<ClipboardItem> history = store->items();
    std::vector<ClipboardItem> loose;
    std::vector<ClipboardItem> others;
    for (const ClipboardItem& item : history) (item.pinned || item.groupID ? others : loose).push_back(item);
    ASSERT_GE(loose.size(), 5u);
    store->trim(3, 0, now());  // sets the limit; keeps three of the loose ones
    std::vector<ClipboardItem> restored = store->items();
    restored.insert(restored.end(), loose.begin(), loose.end() - 3);  // five or more loose records again
    Access::change(*store, restored);
    EXPECT_EQ(find(QString()), QStringLiteral("p0 p1 p2 g2 g1 image pending folder masked"));
}

TEST(ClipboardFilterTest, RawValuesAreExactAndTitlesAreLocalised)
{
    SimHost::Scope sim;  // titles read the interface language through the host
    QStringList raw;
    for (ClipboardFilter::Case c : ClipboardFilter::allCases) {
        raw.append(ClipboardFilter(c).rawValue());
        EXPECT_EQ(ClipboardFilter::fromRawValue(ClipboardFilter(c).rawValue()), ClipboardFilter(c));
    }
    EXPECT_EQ(raw, (QStringList{"all", "text", "links", "images", "files", "pinned"}));
    for (const char* bad : {"last", "group:6F9619FF-8B86-D011-B42D-00CF4FC964FF", "All", "PINNED", ""})
        EXPECT_EQ(ClipboardFilter::fromRawValue(QString::fromUtf8(bad)), std::nullopt) << bad;
    EXPECT_EQ(ClipboardFilter(ClipboardFilter::pinned).title(), QStringLiteral("已固定"));
}

class ClipboardStoreFoldingTest : public StoreOpsTest { };

TEST_F(ClipboardStoreFoldingTest, WordsMatchWithFullCaseFoldingOnWholeCharacters)
{
    std::vector<ClipboardItem> history;
    for (const QString& text : {QStringLiteral("Straße"), QStringLiteral("cafe\u0301 au lait"),
                                QStringLiteral("ＦＵＬＬ width 中文"), QStringLiteral("plain ascii")})
        history.push_back(textItem(text, now()));
    Access::change(*store, history);
    const auto found = [&](const QString& query) {
        QStringList texts;
        for (const ClipboardItem& item : store->search(query, ClipboardFilter::all)) texts.append(*item.text);
        return texts;
    };
    EXPECT_EQ(found(QStringLiteral("STRASSE")), QStringList{QStringLiteral("Straße")});
    EXPECT_EQ(found(QStringLiteral("CAFÉ")), QStringList{QStringLiteral("cafe\u0301 au lait")});
    EXPECT_EQ(found(QStringLiteral("cafe")), QStringList()) << "e with its accent is another character";
    EXPECT_EQ(found(QStringLiteral("ｆｕｌｌ 中文")), QStringList{QStringLiteral("ＦＵＬＬ width 中文")});
    EXPECT_EQ(found(QStringLiteral("ASCII")), QStringList{QStringLiteral("plain ascii")});
}

// Texts are kept as Latin-1, UTF-8 or UTF-16 by their characters, and searched in the form kept:
// each form finds a word as the characters do (case, full width, pinyin, characters that fold on
// their own beside those that do not, long texts).
TEST_F(ClipboardStoreFoldingTest, EveryFormOfATextIsSearchedByItsCharacters)
{
    const QString loneSurrogate = QString(QChar(0xD83D)) + QStringLiteral(" Solo");
    const struct {
        const char* label;
        QString text;
    } texts[] = {
        {"ascii", QStringLiteral("Quarterly MEETING notes")},
        {"latin1", QStringLiteral("Ärger im Büro, MEETING")},
        {"utf8", QStringLiteral("Meeting 会议Notes draft")},
        {"utf8Accent", QStringLiteral("Résumé 中文 Draft")},
        {"utf16", QStringLiteral("会议纪要会议纪要 GO")},
        {"lone", loneSurrogate},
        {"longUtf8", QString(1100, QLatin1Char('y')) + QStringLiteral(" 会议 Needle")},
    };
    std::vector<ClipboardItem> history;
    std::map<QString, QString> labels;
    for (const auto& t : texts) {
        history.push_back(textItem(t.text, now()));
        labels[t.text] = QString::fromUtf8(t.label);
    }
    ASSERT_EQ(history[2].text->encoding(), CompactText::Encoding::utf8);
    ASSERT_EQ(history[4].text->encoding(), CompactText::Encoding::utf16);
    Access::change(*store, history);
    const auto found = [&](const char* query) {
        QStringList names;
        for (const ClipboardItem& item : store->search(QString::fromUtf8(query), ClipboardFilter::all))
            names.append(labels.at(*item.text));
        names.sort();
        return names.join(' ');
    };
    const struct {
        const char* query;
        const char* expected;
    } cases[] = {
        {"meeting", "ascii latin1 utf8"}, {"ärger büro", "latin1"},     {"ÄRGER", "latin1"},     {"议no", "utf8"},
        {"会议", "longUtf8 utf16 utf8"},  {"huiyi", "utf16 utf8"},  // the long text's words lie past the syllables it keeps
        {"RÉSUMÉ draft", "utf8Accent"},   {"中文 draft", "utf8Accent"}, {"go", "utf16"},         {"solo", "lone"},
        {"needle", "longUtf8"},           {"yyyy 会议", "longUtf8"},    {"notes draft", "utf8"}, {"ｍｅｅｔｉｎｇ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.query), QString::fromUtf8(c.expected)) << c.query;
}
