#include "Clipboard/Panel/ClipboardHistoryDescriptors.h"
#include "Clipboard/Panel/ClipboardHistoryGeometry.h"
#include "Clipboard/Panel/ClipboardHistoryRecords.h"
#include "Clipboard/Panel/ClipboardRowHeightEstimator.h"
#include "Clipboard/Panel/ClipboardRowRules.h"
#include "ClipboardStore/ClipboardResults.h"
#include "Platform/Sim/SimHost.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

ClipboardItem rowItem(ClipboardItem::Kind kind, const QString& text = {})
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    if (kind == ClipboardItem::Kind::text) item.text = text;
    item.fingerprint = text.isEmpty() ? item.id.toString() : text;
    return item;
}

ClipboardItem pictureItem(std::optional<std::int64_t> width, std::optional<std::int64_t> height)
{
    ClipboardItem item = rowItem(ClipboardItem::Kind::image);
    item.imageWidth = width;
    item.imageHeight = height;
    return item;
}

ClipboardItem filesItem(const QStringList& names)
{
    ClipboardItem item = rowItem(ClipboardItem::Kind::files);
    QList<QUrl> urls;
    for (const QString& name : names) urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/") + name));
    item.fileURLs = urls;
    return item;
}

RowDescriptor describe(ClipboardItem item, int index = 1)
{
    RowDescriptor descriptor;
    descriptor.logicalIndex = index;
    descriptor.item = std::move(item);
    if (descriptor.item.kind == ClipboardItem::Kind::text)
        descriptor.previewText = ClipboardRowRules::preview(descriptor.item.text.value_or(QString()));
    return descriptor;
}

}  // namespace

// The interface locale comes from the host.
class ClipboardHistoryDescriptorsTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
};

TEST(ClipboardRowRulesTest, PreviewCollapsesWhiteSpaceAfterCuttingAtFourHundredCharacters)
{
    const QString word400 = QString(400, u'x');
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"empty", QString(), QString()},
        {"white space only", QStringLiteral(" \t\n\u3000 "), QString()},
        {"runs and line breaks", QStringLiteral("  first  line\n\n\tsecond   line  "), QStringLiteral("first line second line")},
        {"no white space, long", QString(1000, u'a'), QString(400, u'a')},
        {"cut inside a run of spaces", QString(398, u'a') + QStringLiteral("     b"), QString(398, u'a')},
        {"CR LF is one character", QStringLiteral("a\r\n").repeated(200) + QStringLiteral("z"),
         QStringLiteral("a ").repeated(199) + QStringLiteral("a")},
        {"ideographic spaces", QStringLiteral("你好\u3000世界\u3000\u3000再见"), QStringLiteral("你好 世界 再见")},
        {"no-break and line separators", QStringLiteral("a\u00A0b\u2028c"), QStringLiteral("a b c")},
        {"exactly 400", word400, word400},
        {"a combining mark at the cut stays with its letter", QString(399, u'a') + QStringLiteral("e\u0301zz"),
         QString(399, u'a') + QStringLiteral("e\u0301")},
        {"an emoji sequence counts once", QStringLiteral("\U0001F469\u200D\U0001F4BB").repeated(401),
         QStringLiteral("\U0001F469\u200D\U0001F4BB").repeated(400)},
        {"plain letters, then flags past the first window",
         QString(300, u'b') + QStringLiteral("\U0001F1E8\U0001F1F3").repeated(150),
         QString(300, u'b') + QStringLiteral("\U0001F1E8\U0001F1F3").repeated(100)},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipboardRowRules::preview(c.text), c.expected) << c.name;
    // 400 characters of single breaks between words keep their length.
    const QString words = QStringLiteral("abc\n").repeated(101);  // the 400th character is a break
    EXPECT_EQ(ClipboardRowRules::preview(words).size(), 399);
}

TEST(ClipboardRowRulesTest, ThumbnailFitsTheBoxWithoutEnlargingAndKeepsTwentyFourPerSide)
{
    const struct {
        std::optional<std::int64_t> width, height;
        double expectedWidth, expectedHeight;
    } cases[] = {
        {1000, 500, 144, 72},           {100, 50, 100, 50},          {440, 72, 220, 36}, {220, 72, 220, 72},
        {2000, 100, 220, 24},           {50, 1000, 24, 72},          {10, 10, 24, 24},   {std::nullopt, std::nullopt, 72, 72},
        {300, std::nullopt, 220, 52.8}, {std::nullopt, 300, 24, 72}, {0, 0, 24, 24},     {-5, 40, 24, 40},
    };
    for (const auto& c : cases) {
        const QSizeF size = ClipboardRowRules::thumbnailSize(pictureItem(c.width, c.height));
        EXPECT_NEAR(size.width(), c.expectedWidth, 1e-9) << c.width.value_or(-1) << "×" << c.height.value_or(-1);
        EXPECT_NEAR(size.height(), c.expectedHeight, 1e-9) << c.width.value_or(-1) << "×" << c.height.value_or(-1);
    }
}

TEST(ClipboardRowHeightEstimatorTest, EstimatesEachKindOfRowByTheFormula)
{
    const auto& estimator = ClipboardRowHeightEstimator::shared();
    const double body = estimator.bodyLineHeight();
    const double note = estimator.noteLineHeight();
    const double caption = estimator.captionLineHeight(DynamicTypeSize::large);
    ASSERT_GT(body, 10);
    ASSERT_GT(caption, 8);

    ClipboardItem masked = pictureItem(1000, 500);
    masked.masked = true;
    ClipboardItem maskedWithNote = rowItem(ClipboardItem::Kind::text, QString(500, u'长'));
    maskedWithNote.masked = true;
    maskedWithNote.note = QString();  // present, even empty, counts
    RowDescriptor matched = describe(pictureItem(1000, 500));
    matched.matchedImageLine = QStringLiteral("发票");
    RowDescriptor pinnedFirst = describe(rowItem(ClipboardItem::Kind::text, QStringLiteral("短")), 0);
    pinnedFirst.groupTitle = QStringLiteral("已固定");
    RowDescriptor recent = describe(rowItem(ClipboardItem::Kind::text, QStringLiteral("短")), 3);
    recent.groupTitle = QStringLiteral("最近");
    RowDescriptor pictures = describe(filesItem({QStringLiteral("a.png"), QStringLiteral("b.jpg"), QStringLiteral("c.gif")}));
    RowDescriptor documents = describe(filesItem({QStringLiteral("报告.pdf")}));
    documents.previewText = QStringLiteral("报告.pdf");

    const struct {
        const char* name;
        RowDescriptor descriptor;
        double width;
        double expected;
    } cases[] = {
        {"masked picture: one body line", describe(masked), 300, std::ceil(body + 44)},
        {"masked text with an empty note", describe(maskedWithNote), 300, std::ceil(note + 4 + body + 44)},
        {"short text: one line", describe(rowItem(ClipboardItem::Kind::text, QStringLiteral("你好"))), 300, std::ceil(body + 44)},
        {"long text: exactly two lines", describe(rowItem(ClipboardItem::Kind::text, QString(4000, u'字'))), 300,
         std::ceil(2 * body + 44)},
        {"empty preview: one line", describe(rowItem(ClipboardItem::Kind::text, QStringLiteral(" \n "))), 300,
         std::ceil(body + 44)},
        {"picture: thumbnail height", describe(pictureItem(1000, 500)), 300, 72 + 44},
        {"picture with a matched line", matched, 300, std::ceil(72 + 4 + caption + 44)},
        {"image files: 60 + caption", pictures, 300, std::ceil(60 + caption + 44)},
        {"other files: as text", documents, 300, std::ceil(body + 44)},
        {"section title on the first row", pinnedFirst, 300, std::ceil(body + 44) + caption + 7},
        {"section title on another row", recent, 300, std::ceil(body + 44) + caption + 15},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(estimator.estimateHeight(c.descriptor, c.width, DynamicTypeSize::large), c.expected) << c.name;
}

TEST(ClipboardRowHeightEstimatorTest, MeasuresOneOrTwoLinesAgainstTheTextWidth)
{
    const auto& estimator = ClipboardRowHeightEstimator::shared();
    const double body = estimator.bodyLineHeight();
    const QString text = QStringLiteral("剪贴板历史 clipboard");
    const double advance = QFontMetricsF(ClipboardRowHeightEstimator::bodyFont()).horizontalAdvance(text);
    EXPECT_EQ(estimator.textBlockHeight(text, advance + 2), body) << "fits at maxWidth − 2";
    EXPECT_EQ(estimator.textBlockHeight(text, advance + 1.9), 2 * body);
    EXPECT_EQ(estimator.textBlockHeight(QString(), 1), body);

    // Below 96 pt the text is measured at 40.
    QString fitting;
    while (QFontMetricsF(ClipboardRowHeightEstimator::bodyFont()).horizontalAdvance(fitting + u'i') <= 38) fitting += u'i';
    const RowDescriptor row = describe(rowItem(ClipboardItem::Kind::text, fitting));
    EXPECT_EQ(estimator.estimateHeight(row, 20, DynamicTypeSize::large), std::ceil(body + 44));
    EXPECT_EQ(estimator.estimateHeight(row, 95, DynamicTypeSize::large), std::ceil(body + 44));
    const RowDescriptor wider = describe(rowItem(ClipboardItem::Kind::text, fitting + QStringLiteral("iiii")));
    EXPECT_EQ(estimator.estimateHeight(wider, 20, DynamicTypeSize::large), std::ceil(2 * body + 44));
}

TEST(ClipboardRowHeightEstimatorTest, CaptionScalesByTheTypeSizeFactor)
{
    const struct {
        DynamicTypeSize size;
        double raw;
        double expected;
    } cases[] = {
        {DynamicTypeSize::xxxLarge, 14.2, 19},  // ceil(15 × 1.25)
        {DynamicTypeSize::large, 14.2, 15},        {DynamicTypeSize::medium, 13, 13},
        {DynamicTypeSize::xSmall, 13, 12},  // ceil(11.05)
        {DynamicTypeSize::xLarge, 15, 17},  // 16.5 → 17
        {DynamicTypeSize::accessibility5, 12, 21},  // exactly 21
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardRowHeightEstimator::scaledCaptionLineHeight(c.raw, c.size), c.expected) << int(c.size);
}

TEST(RowHeightKeyTest, WidthsShareAKeyByRoundedTenthsAndPresentationStaysOut)
{
    RowDescriptor row = describe(rowItem(ClipboardItem::Kind::text, QStringLiteral("a")));
    const RowHeightKey base = RowHeightKey::make(row, 300.01, DynamicTypeSize::large);
    EXPECT_EQ(base.widthTenths, 3000);
    EXPECT_EQ(RowHeightKey::make(row, 300.04, DynamicTypeSize::large), base);
    EXPECT_EQ(qHash(RowHeightKey::make(row, 300.04, DynamicTypeSize::large)), qHash(base));
    EXPECT_EQ(RowHeightKey::make(row, 300.06, DynamicTypeSize::large).widthTenths, 3001);
    EXPECT_EQ(RowHeightKey::tenths(-0.05), -1) << "halves away from zero";
    EXPECT_EQ(RowHeightKey::tenths(0.25), 3);

    // Every height-bearing field gives a new key.
    auto changed = [&](auto edit) {
        RowDescriptor copy = row;
        edit(copy);
        return RowHeightKey::make(copy, 300, DynamicTypeSize::large) != RowHeightKey::make(row, 300, DynamicTypeSize::large);
    };
    EXPECT_TRUE(changed([](RowDescriptor& r) { r.item.fingerprint = r.item.fingerprint.toString() + u'x'; }));
    EXPECT_TRUE(changed([](RowDescriptor& r) { r.item.note = QString(); }));
    EXPECT_TRUE(changed([](RowDescriptor& r) { r.item.noteColor = ClipboardNoteColor::blue; }));
    EXPECT_TRUE(changed([](RowDescriptor& r) { r.item.masked = true; }));
    EXPECT_FALSE(changed([](RowDescriptor& r) { r.item.masked = false; })) << "a stored false counts as not masked";
    EXPECT_TRUE(changed([](RowDescriptor& r) { r.groupTitle = QStringLiteral("最近"); }));
    EXPECT_TRUE(changed([](RowDescriptor& r) { r.logicalIndex = 0; }));
    EXPECT_FALSE(changed([](RowDescriptor& r) { r.logicalIndex = 7; }));
    EXPECT_FALSE(changed([](RowDescriptor& r) {
        r.item.pinned = true;
        r.previewText = QStringLiteral("other");
    }));
}

TEST_F(ClipboardHistoryDescriptorsTest, SectionLabelsPreviewsAndMatchedLines)
{
    ClipboardHistoryDescriptors builder;
    auto pinned = [](ClipboardItem item) {
        item.pinned = true;
        return item;
    };
    const std::vector<ClipboardItem> mixed{
        pinned(rowItem(ClipboardItem::Kind::text, QStringLiteral("a"))), rowItem(ClipboardItem::Kind::text, QStringLiteral("b")),
        pinned(rowItem(ClipboardItem::Kind::text, QStringLiteral("c"))), rowItem(ClipboardItem::Kind::text, QStringLiteral("d"))};
    auto titles = [&](const std::vector<ClipboardItem>& items, ClipboardHistoryDescriptors::Context context) {
        QStringList list;
        for (const RowDescriptor& d : builder.build(items, context)) list.append(d.groupTitle.value_or(QStringLiteral("-")));
        return list.join(u',');
    };
    EXPECT_EQ(titles(mixed, {}), QStringLiteral("已固定,最近,-,最近"));
    EXPECT_EQ(titles(mixed, {std::nullopt, ClipboardFilter::pinned, {}}), QStringLiteral("-,-,-,-"));
    EXPECT_EQ(titles(mixed, {QUuid::createUuid(), ClipboardFilter::all, {}}), QStringLiteral("-,-,-,-"));
    EXPECT_EQ(titles({mixed[1], mixed[0]}, {}), QStringLiteral("-,-"));

    QStringList eight, nine;
    for (int i = 1; i <= 9; ++i) (i <= 8 ? eight : nine).append(QStringLiteral("文件%1.txt").arg(i));
    nine = eight + nine;
    const auto files = builder.build({filesItem(eight), filesItem(nine)}, {});
    EXPECT_EQ(files[0].previewText, eight.join(QStringLiteral("、")));
    EXPECT_EQ(files[1].previewText, eight.join(QStringLiteral("、")) + QStringLiteral("…"));

    // A new fingerprint gives a new preview; an unchanged one keeps the cached one.
    ClipboardItem text = rowItem(ClipboardItem::Kind::text, QStringLiteral("旧  文本"));
    EXPECT_EQ(builder.build({text}, {})[0].previewText, QStringLiteral("旧 文本"));
    text.text = QStringLiteral("新文本");
    EXPECT_EQ(builder.build({text}, {})[0].previewText, QStringLiteral("旧 文本")) << "same fingerprint: cached";
    text.fingerprint = QStringLiteral("new");
    EXPECT_EQ(builder.build({text}, {})[0].previewText, QStringLiteral("新文本"));

    const std::optional<QString> lines = QStringLiteral("Invoice 2024\n\nTOTAL 42\n");
    EXPECT_EQ(ClipboardHistoryDescriptors::matchedImageLine(lines, QStringLiteral(" total ")), QStringLiteral("TOTAL 42"));
    EXPECT_EQ(ClipboardHistoryDescriptors::matchedImageLine(lines, QStringLiteral("发票")), QStringLiteral("Invoice 2024"));
    EXPECT_EQ(ClipboardHistoryDescriptors::matchedImageLine(lines, QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(ClipboardHistoryDescriptors::matchedImageLine(std::nullopt, QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(ClipboardHistoryDescriptors::matchedImageLine(QStringLiteral("\n\n"), QStringLiteral("a")), std::nullopt);
}

// A query typed and taken back shows the whole history again: the previews of the rows that the
// narrower lists left out are still there (kept up to twice the longest list, then those of the
// rows shown alone).
TEST_F(ClipboardHistoryDescriptorsTest, PreviewsOutliveANarrowerList)
{
    ClipboardHistoryDescriptors builder;
    std::vector<ClipboardItem> history;
    for (int i = 0; i < 300; ++i) history.push_back(rowItem(ClipboardItem::Kind::text, QStringLiteral("文本 %1").arg(i)));
    builder.build(history, {});
    builder.build({history[7]}, {QUuid(), ClipboardFilter::all, QStringLiteral("7")});
    EXPECT_EQ(builder.previewCache().size(), 300);
    ClipboardItem changed = history[3];
    changed.text = QStringLiteral("别的");
    changed.fingerprint = QStringLiteral("changed");
    history[3] = changed;
    const std::vector<RowDescriptor> again = builder.build(history, {});
    EXPECT_EQ(again[3].previewText, QStringLiteral("别的"));
    EXPECT_EQ(again[299].previewText, QStringLiteral("文本 299"));

    std::vector<ClipboardItem> others;
    for (int i = 0; i < 400; ++i) others.push_back(rowItem(ClipboardItem::Kind::text, QStringLiteral("其他 %1").arg(i)));
    builder.build(others, {});  // 700 kept: within twice the longest list
    EXPECT_EQ(builder.previewCache().size(), 700);
    others.clear();
    for (int i = 0; i < 400; ++i) others.push_back(rowItem(ClipboardItem::Kind::text, QStringLiteral("新 %1").arg(i)));
    builder.build(others, {});  // 1,100 would be past twice the longest list (400)
    EXPECT_EQ(builder.previewCache().size(), 400) << "past twice the longest list only the rows shown keep theirs";
}

// Rows built before hand their previews on only for the same item with the same content, whatever
// order the previous rows came in.
TEST_F(ClipboardHistoryDescriptorsTest, PreviousRowsGiveTheirPreviewsOnlyForTheSameContent)
{
    ClipboardHistoryDescriptors builder;
    std::vector<ClipboardItem> history;
    for (int i = 0; i < 6; ++i) history.push_back(rowItem(ClipboardItem::Kind::text, QStringLiteral("文本 %1").arg(i)));
    const std::vector<RowDescriptor> narrower = builder.build({history[1], history[3], history[4]}, {});
    const std::vector<RowDescriptor> reversed = builder.build({history[5], history[4], history[2]}, {});
    history[3].text = QStringLiteral("别的");
    history[3].fingerprint = QStringLiteral("changed");
    for (const auto* previous : {&narrower, &reversed}) {
        const std::vector<RowDescriptor> rows = builder.build(history, {}, *previous);
        ASSERT_EQ(rows.size(), history.size());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(rows[std::size_t(i)].previewText, i == 3 ? QStringLiteral("别的") : QStringLiteral("文本 %1").arg(i)) << i;
    }
}

TEST_F(ClipboardHistoryDescriptorsTest, QuickPasteNumbersGoToVisibleRowsInResultOrderUpToNine)
{
    std::vector<RowDescriptor> rows;
    std::set<QUuid> visible;
    for (int i = 0; i < 12; ++i) {
        rows.push_back(describe(rowItem(ClipboardItem::Kind::text, QString::number(i)), i));
        if (i >= 1) visible.insert(rows.back().item.id);  // row 0 is off screen
    }
    const auto numbers = ClipboardHistoryDescriptors::quickPasteMap(rows, visible);
    EXPECT_EQ(numbers.size(), 9u);
    EXPECT_FALSE(numbers.count(rows[0].item.id));
    EXPECT_EQ(numbers.at(rows[1].item.id), 1);
    EXPECT_EQ(numbers.at(rows[9].item.id), 9);
    EXPECT_FALSE(numbers.count(rows[10].item.id));
    EXPECT_TRUE(ClipboardHistoryDescriptors::quickPasteMap(rows, {}).empty());
}

// Rows taken over from the list shown are the rows a new build makes: section titles, previews
// and matched lines follow the new list and query, and a record of another state of the history
// (an edited text at the same place) is never given the row of the one it replaced.
TEST_F(ClipboardHistoryDescriptorsTest, RowsTakenFromTheListShownAreTheRowsBuiltAnew)
{
    auto history = std::make_shared<std::vector<ClipboardItem>>();
    for (int i = 0; i < 6; ++i) history->push_back(rowItem(ClipboardItem::Kind::text, QStringLiteral("文本 %1").arg(i)));
    (*history)[0].pinned = (*history)[1].pinned = true;
    (*history)[4] = rowItem(ClipboardItem::Kind::image);
    (*history)[4].imageText = QStringLiteral("Invoice\nTOTAL 42");
    const auto rowsOf = [](const std::shared_ptr<const std::vector<ClipboardItem>>& items, std::vector<std::size_t> places) {
        auto rows = std::make_shared<ClipboardResults::Rows>();
        for (std::size_t place : places) rows->push_back(&(*items)[place]);
        return ClipboardResults(items, std::move(rows));
    };
    // The same records in a new state of the history, the third text edited.
    auto edited = std::make_shared<std::vector<ClipboardItem>>(*history);
    (*edited)[3].text = QStringLiteral("别的");
    (*edited)[3].fingerprint = QStringLiteral("changed");
    const ClipboardResults shown = rowsOf(history, {0, 1, 2, 3, 4, 5});
    const struct {
        const char* name;
        std::shared_ptr<const std::vector<ClipboardItem>> of;
        std::vector<std::size_t> places;
        QString query;
    } cases[] = {
        {"the first pinned row left out", history, {1, 3, 4, 5}, QStringLiteral("total")},
        {"only unpinned rows", history, {2, 3, 5}, QStringLiteral("文本")},
        {"a longer list", history, {0, 1, 2, 3, 4, 5}, QString()},
        {"another state of the history", edited, {1, 3, 4}, QStringLiteral("in")},
    };
    const auto expectSame = [](const std::vector<RowDescriptor>& rows, const std::vector<RowDescriptor>& fresh,
                               const std::string& step) {
        ASSERT_EQ(rows.size(), fresh.size()) << step;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(rows[i].logicalIndex, fresh[i].logicalIndex) << step << " row " << i;
            EXPECT_EQ(rows[i].item, fresh[i].item) << step << " row " << i;
            EXPECT_EQ(rows[i].groupTitle, fresh[i].groupTitle) << step << " row " << i;
            EXPECT_EQ(rows[i].previewText, fresh[i].previewText) << step << " row " << i;
            EXPECT_EQ(rows[i].matchedImageLine, fresh[i].matchedImageLine) << step << " row " << i;
        }
    };
    const ClipboardHistoryDescriptors::Context shownContext{std::nullopt, ClipboardFilter::all, QStringLiteral("total")};
    for (const auto& c : cases) {
        ClipboardHistoryDescriptors builder;
        std::vector<RowDescriptor> previous = builder.build(shown, shownContext);
        const ClipboardHistoryDescriptors::Context context{std::nullopt, ClipboardFilter::all, c.query};
        const ClipboardResults next = rowsOf(c.of, c.places);
        std::vector<bool> takenRows;
        std::vector<RowDescriptor> taken = builder.buildTaking(next, context, shown, previous, &takenRows);
        expectSame(taken, ClipboardHistoryDescriptors().build(next, context), std::string(c.name) + ", taken");
        // The rows taken come back: from the list that took them, and from one narrower still,
        // which has dropped every other row (those are made again).
        for (const bool narrower : {false, true}) {
            std::vector<RowDescriptor> rows = previous;
            std::vector<RowDescriptor> current = taken;
            ClipboardResults currentResults = next;
            if (narrower) {
                std::vector<std::size_t> fewer;
                for (std::size_t k = 0; k < c.places.size(); k += 2) fewer.push_back(c.places[k]);
                currentResults = rowsOf(c.of, fewer);
                current = builder.buildTaking(currentResults, context, next, current);
            }
            builder.giveBack(rows, takenRows, shown, shownContext, currentResults, current);
            expectSame(rows, ClipboardHistoryDescriptors().build(shown, shownContext),
                       std::string(c.name) + (narrower ? ", given back from a narrower list" : ", given back"));
        }
    }
}

TEST(ClipboardHistoryGeometryTest, OffsetsBelowAndAboveTheCaretAndLookups)
{
    ClipboardHistoryGeometry below;
    below.heights = {40, 50, 60};
    below.rebuildOffsets(300, false);
    EXPECT_EQ(below.totalContentHeight, 152);
    EXPECT_EQ(below.yOrigins, (std::vector<double>{8, 49, 100}));
    EXPECT_EQ(below.documentHeight, 300);

    ClipboardHistoryGeometry above = below;
    above.rebuildOffsets(300, true);
    EXPECT_EQ(above.topOffset, 140);
    EXPECT_EQ(above.yOrigins, (std::vector<double>{140, 181, 232}));

    ClipboardHistoryGeometry tall;
    tall.heights.assign(10, 40);
    for (bool opensAbove : {false, true}) {
        tall.rebuildOffsets(300, opensAbove);
        EXPECT_EQ(tall.topOffset, 8);
        EXPECT_EQ(tall.documentHeight, 409 + 16);
    }
    ClipboardHistoryGeometry empty;
    empty.rebuildOffsets(300, true);
    EXPECT_EQ(empty.documentHeight, 300);
    EXPECT_EQ(empty.displayIndexRange(0, 300), std::pair(0, 0));

    // Rows 8–48, 49–99, 100–160: the gap and the padding are no row.
    const struct {
        double y;
        std::optional<int> row;
    } hits[] = {{4, std::nullopt}, {8, 0}, {48, 0}, {48.5, std::nullopt}, {49, 1}, {130, 2}, {161, std::nullopt}};
    for (const auto& hit : hits) EXPECT_EQ(below.displayIndex(hit.y), hit.row) << hit.y;
    EXPECT_EQ(below.displayIndexRange(0, 300), std::pair(0, 2));
    EXPECT_EQ(below.displayIndexRange(49, 99), std::pair(1, 1));
    EXPECT_EQ(below.displayIndexRange(200, 300), std::pair(2, 2)) << "past the rows: the last";
    EXPECT_EQ(tall.displayIndexRange(90, 131), std::pair(2, 2));
    EXPECT_EQ(tall.displayIndexRange(90, 132), std::pair(2, 3));
}

TEST(ClipboardHistoryGeometryTest, ARowCountsAsVisibleWhenHalfOnScreenElseTheLargestOverlap)
{
    ClipboardHistoryGeometry geometry;
    geometry.heights = {100, 100, 100};
    geometry.rebuildOffsets(200, false);  // tops 8, 109, 210
    const std::vector<QUuid> ids{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    auto idAt = [&](int d) { return ids[d]; };
    // 48 … 248: row 0 60 % visible, row 1 whole, row 2 38 %.
    EXPECT_EQ(geometry.visibleIDs(QRectF(0, 48, 300, 200), idAt), (std::set<QUuid>{ids[0], ids[1]}));
    // 68 … 268: row 0 40 %, row 2 58 %.
    EXPECT_EQ(geometry.visibleIDs(QRectF(0, 68, 300, 200), idAt), (std::set<QUuid>{ids[1], ids[2]}));

    ClipboardHistoryGeometry tallOne;
    tallOne.heights = {900};
    tallOne.rebuildOffsets(200, false);
    EXPECT_EQ(tallOne.visibleIDs(QRectF(0, 300, 300, 200), [&](int) { return ids[0]; }), std::set<QUuid>{ids[0]});
}
