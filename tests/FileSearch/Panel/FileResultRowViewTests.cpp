// The result row as a widget over the panel model, and the Quick Look pane: what a row shows in
// each state (buttons, badge, columns, tool tip), its icon loading, its drag payload and its
// buttons' actions; the pane's controls and its preview.

#include "FileSearchModelFixture.h"

#include "FileSearch/Panel/FileQuickLook.h"
#include "FileSearch/Panel/FileResultRow.h"
#include "FileSearch/Panel/FileSearchElidedLabel.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/QuickLookView.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMimeData>
#include <QTest>

#include <cstdlib>
#include <unistd.h>
#include <memory>

class FileResultRowViewTest : public FileSearchModelTest {
protected:
    FileResultRowViewTest() { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }

    static FileSearchResult withMetadata(FileSearchResult result, std::optional<std::int64_t> size)
    {
        result.metadata = FileSearchMetadata{1'700'000'000, size};
        return result;
    }
    static void hover(FileResultRow& row, bool hovering) { row.findChild<HoverReader*>()->state().setHovered(hovering); }
    static QStringList buttonTitles(const FileResultRow& row)
    {
        QStringList out;
        for (StyledButton* button : row.buttons()) out.append(button->text());
        return out;
    }

    FileResultRow::Fields fields(const FileSearchResult& result) const
    {
        FileResultRow::Fields f;
        f.result = result;
        f.compact = true;
        return f;
    }
};

TEST_F(FileResultRowViewTest, ButtonsShowOnlyInTheCompactPanelOutsideDialogs)
{
    FileResultRow row(*model);
    row.resize(600, 46);
    FileResultRow::Fields f = fields(file(QStringLiteral("/d/a.txt")));
    row.setFields(f);
    EXPECT_FALSE(row.showsButtons());
    hover(row, true);
    EXPECT_TRUE(row.showsButtons());
    EXPECT_EQ(model->hoveredPath, QStringLiteral("/d/a.txt"));
    // Compact rows show symbols only.
    EXPECT_EQ(buttonTitles(row), (QStringList{QString(), QString(), QString()}));
    hover(row, false);
    EXPECT_FALSE(row.showsButtons());
    EXPECT_FALSE(model->hoveredPath);

    f.isSelected = true;
    row.setFields(f);
    EXPECT_TRUE(row.showsButtons());
    f.isSelected = false;
    f.confirmingDelete = true;
    row.setFields(f);
    EXPECT_TRUE(row.showsButtons());
    // The armed chip is red and says so even in a compact row.
    EXPECT_EQ(buttonTitles(row), (QStringList{QString(), QString(), QStringLiteral("确定删除")}));
    EXPECT_TRUE(std::get<ChipButtonStyle>(row.buttons()[2]->buttonStyle()).destructive);
    EXPECT_FALSE(std::get<ChipButtonStyle>(row.buttons()[0]->buttonStyle()).destructive);
    f.compact = false;
    f.confirmingDelete = false;
    f.isSelected = true;
    row.setFields(f);
    EXPECT_EQ(buttonTitles(row), (QStringList{QStringLiteral("定位"), QStringLiteral("复制"), QStringLiteral("删除")}));
    EXPECT_EQ(row.buttons()[2]->toolTip(), QStringLiteral("移到废纸篓，要点两下"));

    // Expanded, or over a file dialog: never.
    for (const auto& [expanded, dialog] : {std::pair(true, false), std::pair(false, true)}) {
        f.expanded = expanded;
        f.inFileDialog = dialog;
        f.confirmingDelete = true;
        row.setFields(f);
        hover(row, true);
        EXPECT_FALSE(row.showsButtons()) << expanded << dialog;
        hover(row, false);
    }
}

TEST_F(FileResultRowViewTest, ButtonsAskTheModelAndTheDeleteCountsClicks)
{
    std::vector<std::pair<QString, FileAction::Case>> actions;
    model->onAction = [&](const FileSearchResult& r, const FileAction& a) { actions.emplace_back(r.path, a.value()); };
    std::vector<int> deleteClicks;
    FileResultRow row(*model);
    row.resize(600, 46);
    FileResultRow::Hooks hooks;
    hooks.deleteTapped = [&](const FileSearchResult&, int clicks) { deleteClicks.push_back(clicks); };
    row.setHooks(hooks);
    FileResultRow::Fields f = fields(file(QStringLiteral("/d/a.txt")));
    f.isSelected = true;
    row.setFields(f);
    model->confirmingDelete = QStringLiteral("/d/a.txt");
    QTest::mouseClick(row.buttons()[0], Qt::LeftButton);
    EXPECT_FALSE(model->confirmingDelete.value()) << "reveal cancels the armed delete";
    QTest::mouseClick(row.buttons()[1], Qt::LeftButton);
    QTest::mouseClick(row.buttons()[2], Qt::LeftButton);
    QTest::mouseDClick(row.buttons()[2], Qt::LeftButton);
    QTest::mouseRelease(row.buttons()[2], Qt::LeftButton);
    EXPECT_EQ(actions, (std::vector<std::pair<QString, FileAction::Case>>{{QStringLiteral("/d/a.txt"), FileAction::Case::reveal},
                                                                          {QStringLiteral("/d/a.txt"), FileAction::Case::copy}}));
    ASSERT_FALSE(deleteClicks.empty());
    EXPECT_EQ(deleteClicks.front(), 1);
    EXPECT_EQ(deleteClicks.back(), 2);

    // Frames of the three buttons are reported while recorded.
    RowButtonFrames frames;
    hooks.reportFrames = [&](const QString&, const RowButtonFrames& f2) { frames = f2; };
    row.setHooks(hooks);
    row.show();
    row.resize(601, 46);
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames.count(FileRowButton::Slot{QStringLiteral("/d/a.txt"), FileRowButton::delete_}));
}

TEST_F(FileResultRowViewTest, NoDeleteForAFileInAFolderTheUserCannotWrite)
{
    TempFolder home;
    const QString own = home.file(QStringLiteral("own.txt"));
    ASSERT_TRUE(QFile(own).open(QIODevice::WriteOnly));
    // A folder without write access; the superuser writes any folder on a writable file system,
    // so it is shown a file of the kernel's, whose folder nobody can write.
    QString locked = QStringLiteral("/proc/self/status");
    if (::geteuid() != 0) {
        ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("locked")));
        locked = home.file(QStringLiteral("locked/theirs.txt"));
        ASSERT_TRUE(QFile(locked).open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::setPermissions(home.file(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    struct Case {
        QString path;
        bool offersDelete;
    };
    for (const Case& c : {Case{own, true}, Case{locked, false}}) {
        SCOPED_TRACE(c.path.toStdString());
        FileResultRow row(*model);
        row.resize(600, 46);
        RowButtonFrames frames;
        FileResultRow::Hooks hooks;
        hooks.reportFrames = [&](const QString&, const RowButtonFrames& reported) { frames = reported; };
        row.setHooks(hooks);
        FileResultRow::Fields f = fields(file(c.path));
        f.isSelected = true;
        row.setFields(f);
        row.show();
        row.resize(601, 46);
        ASSERT_EQ(row.buttons().size(), 3);
        EXPECT_TRUE(row.buttons()[0]->isVisibleTo(&row));
        EXPECT_EQ(row.buttons()[2]->isVisibleTo(&row), c.offersDelete);
        EXPECT_EQ(frames.count(FileRowButton::Slot{c.path, FileRowButton::delete_}), c.offersDelete ? 1u : 0u);
    }
    QFile::setPermissions(home.file(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(FileResultRowViewTest, BadgeToolTipAndColumns)
{
    FileResultRow row(*model);
    FileSearchResult homophone = withMetadata(file(QStringLiteral("/d/报告.pdf")), 2048);
    homophone.isHomophone = true;
    FileResultRow::Fields f = fields(homophone);
    row.setFields(f);
    EXPECT_TRUE(row.showsBadge());
    // Found by content: the badge never shows.
    FileSearchResult byContent = homophone;
    byContent.snippet = QStringLiteral("……报告……");
    row.setFields(fields(byContent));
    EXPECT_FALSE(row.showsBadge());

    // A compact row without a distinct folder has no tool tip, even hovered.
    row.setFields(f);
    hover(row, true);
    EXPECT_TRUE(row.toolTipText().isEmpty());
    // With a distinct folder, or expanded: the path, date and size, one per line.
    f.distinctFolder = QStringLiteral("d");
    row.setFields(f);
    const QStringList lines = row.toolTipText().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("/d/报告.pdf"));
    EXPECT_EQ(lines[1], FileResultRow::formatModified(1'700'000'000));
    EXPECT_EQ(lines[2], QStringLiteral("2 KB"));
    EXPECT_EQ(row.folderText(), QStringLiteral("d"));
    // A folder (no size) and no metadata leave the unknowns out.
    FileSearchResult folder = withMetadata(file(QStringLiteral("/d/dir")), std::nullopt);
    folder.isDirectory = true;
    f = fields(folder);
    f.expanded = true;
    row.setFields(f);
    EXPECT_EQ(row.toolTipText().split(u'\n').size(), 2);
    f.result = file(QStringLiteral("/d/<b>x</b>"));
    row.setFields(f);
    EXPECT_EQ(row.toolTipText(), QStringLiteral("/d/<b>x</b>"));
    EXPECT_TRUE(row.toolTip().contains(QStringLiteral("&lt;b&gt;"))) << "shown as characters";
    hover(row, false);
    EXPECT_TRUE(row.toolTipText().isEmpty());
}

TEST_F(FileResultRowViewTest, RowsSharingLaidOutLinesDrawTheirOwnTextAndEmphasis)
{
    // The rows of one list share the lines they laid out: a recycled row, and a row showing a line
    // another row laid out, draw exactly what a row of their own draws.
    const auto render = [](FileResultRow& row) {
        row.resize(700, row.height());
        return row.grab().toImage();
    };
    const auto expandedFields = [this](const FileSearchResult& result, QStringList terms) {
        FileResultRow::Fields f = fields(result);
        f.compact = false;
        f.expanded = true;
        f.columns = FileResultColumns::all;
        f.nameHighlightTerms = std::move(terms);
        return f;
    };
    const FileSearchResult report = withMetadata(file(QStringLiteral("/d/季度报告 Report 报告.pdf")), 4096);
    const FileSearchResult notes = withMetadata(file(QStringLiteral("/e/会议纪要.txt")), 10);
    FileResultRow alone(*model);
    alone.setFields(expandedFields(report, {QStringLiteral("报告")}));
    const QImage expected = render(alone);

    const std::shared_ptr<FileResultRow::SharedLines> shared = FileResultRow::makeSharedLines();
    FileResultRow first(*model);
    FileResultRow recycled(*model);
    first.setSharedLines(shared);
    recycled.setSharedLines(shared);
    first.setFields(expandedFields(report, {QStringLiteral("报告")}));
    EXPECT_EQ(render(first), expected);
    recycled.setFields(expandedFields(notes, {QStringLiteral("报告")}));
    EXPECT_NE(render(recycled), expected);
    recycled.setFields(expandedFields(report, {QStringLiteral("报告")}));
    EXPECT_EQ(render(recycled), expected);

    // The emphasis is drawn in the accent colour, on the name only while a term matches it.
    const QColor accent = Theme::tint(Theme::Tint::accent, alone.palette());
    const auto accentPixels = [&accent](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 40; x < 320 && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                             + std::abs(c.blue() - accent.blue())
                         < 40;
            }
        return count;
    };
    EXPECT_GT(accentPixels(expected), 0);
    recycled.setFields(expandedFields(report, {}));
    EXPECT_EQ(accentPixels(render(recycled)), 0);
    recycled.setFields(expandedFields(report, {QStringLiteral("zzz")}));
    EXPECT_EQ(accentPixels(render(recycled)), 0);
}

TEST_F(FileResultRowViewTest, IconsArriveOnlyForThePathStillShown)
{
    std::vector<std::pair<QString, std::function<void(const QImage&)>>> asked;
    FileResultRow row(*model);
    FileResultRow::Hooks hooks;
    hooks.loadIcon = [&](const QString& path, std::function<void(const QImage&)> done) { asked.emplace_back(path, done); };
    row.setHooks(hooks);
    row.setFields(fields(file(QStringLiteral("/d/a.txt"))));
    row.setFields(fields(file(QStringLiteral("/d/a.txt"))));
    ASSERT_EQ(asked.size(), 1u) << "asked once per path";
    row.setFields(fields(file(QStringLiteral("/d/b.txt"))));
    ASSERT_EQ(asked.size(), 2u);
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    asked[0].second(red);  // late, for a path the row has left
    EXPECT_FALSE(row.iconLoader().image());
    EXPECT_EQ(row.shownIcon(), FileSearchModel::placeholderIcon(file(QStringLiteral("/d/b.txt"))));
    asked[1].second(red);
    ASSERT_TRUE(row.iconLoader().image());
    EXPECT_EQ(row.shownIcon(), red);
    // From the model's cache at once.
    model->iconCache().setObject(QStringLiteral("/d/c.txt"), red, 1);
    row.setFields(fields(file(QStringLiteral("/d/c.txt"))));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(row.shownIcon(), red);
}

TEST_F(FileResultRowViewTest, PlaceholderIconsAreSharedByKind)
{
    FileSearchModel::typeIconCache().removeAllObjects();
    FileSearchResult app = file(QStringLiteral("/Applications/Mail.app"));
    app.isDirectory = true;
    FileSearchResult folder = file(QStringLiteral("/d/dir"));
    folder.isDirectory = true;
    for (const FileSearchResult& r :
         {file(QStringLiteral("/d/a.PDF")), file(QStringLiteral("/d/b.pdf")), file(QStringLiteral("/d/README")), app, folder})
        FileSearchModel::placeholderIcon(r);
    EXPECT_EQ(FileSearchModel::typeIconCache().count(), 4);
    EXPECT_TRUE(FileSearchModel::typeIconCache().object(QStringLiteral("ext:pdf")));
    EXPECT_TRUE(FileSearchModel::typeIconCache().object(QStringLiteral("ext:app")));
    EXPECT_TRUE(FileSearchModel::typeIconCache().object(QStringLiteral("__data__")));
    EXPECT_TRUE(FileSearchModel::typeIconCache().object(QStringLiteral("__folder__")));
}

TEST_F(FileResultRowViewTest, DraggingOutGivesTheFileURL)
{
    const std::unique_ptr<QMimeData> data = FileResultRow::dragData(file(QStringLiteral("/d/报告 1.pdf")));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/d/报告 1.pdf"))});
    FileSearchResult folder = file(QStringLiteral("/d/dir"));
    folder.isDirectory = true;
    EXPECT_EQ(FileResultRow::dragData(folder)->urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/d/dir/"))});
}

// MARK: Quick Look

class FileQuickLookTest : public FileResultRowViewTest {
protected:
    void SetUp() override
    {
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
            QFile f(temp.path() + u'/' + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("text\n");
        }
        QDir().mkpath(temp.path() + QStringLiteral("/dir"));
    }
    // Rows: a file, a feature-less folder row (pinned), another file, a folder.
    void showRows()
    {
        type(QStringLiteral("x"));
        answerNames({temp.path() + QStringLiteral("/a.txt"), temp.path() + QStringLiteral("/b.txt")});
    }
    std::optional<int> adjacent(int offset) const
    {
        const auto& rows = model->rows();
        for (int i = model->selection.value() + offset; i >= 0 && i < int(rows.size()); i += offset)
            if (rows[std::size_t(i)].fileResult()) return i;
        return std::nullopt;
    }
    static bool drawnDisabled(StyledButton* control)
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(control->graphicsEffect());
        return !control->isEnabled() && effect && qFuzzyCompare(effect->opacity(), 0.4);
    }

    TempFolder temp;
};

TEST_F(FileQuickLookTest, ControlsFollowTheNeighbouringFileRows)
{
    showRows();
    int moved = 0;
    FileQuickLook pane(
        *model, [this](int o) { return adjacent(o); }, [&](int o) { moved += o; });
    const auto& rows = model->rows();
    ASSERT_EQ(rows.size(), 2u);
    model->selection.set(0);
    pane.setResult(*rows[0].fileResult());
    EXPECT_TRUE(drawnDisabled(pane.previousControl()));
    EXPECT_TRUE(pane.nextControl()->isEnabled());
    EXPECT_TRUE(pane.backControl()->isEnabled());
    QTest::mouseClick(pane.nextControl(), Qt::LeftButton);
    EXPECT_EQ(moved, 1);
    model->selection.set(1);
    pane.setResult(*rows[1].fileResult());
    EXPECT_TRUE(pane.previousControl()->isEnabled());
    EXPECT_TRUE(drawnDisabled(pane.nextControl()));
    EXPECT_EQ(pane.previousControl()->toolTip(), QStringLiteral("上一个结果"));

    // One file: both disabled.
    type(QStringLiteral("y"));
    answerNames({temp.path() + QStringLiteral("/a.txt")});
    model->selection.set(0);
    pane.setResult(*model->rows()[0].fileResult());
    EXPECT_TRUE(drawnDisabled(pane.previousControl()));
    EXPECT_TRUE(drawnDisabled(pane.nextControl()));

    // Back: only while previewing; it hands the focus back.
    const int token = model->focusToken.value();
    QTest::mouseClick(pane.backControl(), Qt::LeftButton);
    EXPECT_EQ(model->focusToken.value(), token);
    model->isPreviewing = true;
    QTest::mouseClick(pane.backControl(), Qt::LeftButton);
    EXPECT_FALSE(model->isPreviewing.value());
    EXPECT_EQ(model->focusToken.value(), token + 1);
}

TEST_F(FileQuickLookTest, ThePreviewLoadsOnlyWhenTheFileChanges)
{
    showRows();
    FileQuickLook pane(*model, [this](int o) { return adjacent(o); }, {});
    pane.resize(500, 300);
    const FileSearchResult a = *model->rows()[0].fileResult();
    pane.setResult(a);
    QuickLookView* preview = pane.previewView()->previewView();
    EXPECT_EQ(preview->loadCount(), 1);
    model->setShowsPanelFilters(false);  // an unrelated change
    pane.setResult(a);
    EXPECT_EQ(preview->loadCount(), 1);
    pane.setResult(*model->rows()[1].fileResult());
    EXPECT_EQ(preview->loadCount(), 2);
    EXPECT_EQ(pane.previewView()->previewView(), preview) << "the same preview view";

    FileSearchResult folder = file(temp.path() + QStringLiteral("/dir"));
    folder.isDirectory = true;
    EXPECT_TRUE(FileQuickLook::url(folder).path().endsWith(u'/'));
    pane.setResult(folder);
    EXPECT_EQ(preview->kind(), QuickLookView::Kind::folder);

    // The header: the name, the folder written with "~" or "/".
    EXPECT_EQ(pane.nameLabel()->text(), QStringLiteral("dir"));
    pane.setResult(file(QStringLiteral("/top.txt")));
    EXPECT_EQ(pane.folderLabel()->text(), QStringLiteral("/"));
    pane.setResult(file(QDir::homePath() + QStringLiteral("/x.txt")));
    EXPECT_EQ(pane.folderLabel()->text(), QStringLiteral("~"));

    // Compact: a card; expanded: flat.
    EXPECT_TRUE(pane.drawsCard());
    model->toggleExpanded();
    pane.setResult(a);
    EXPECT_FALSE(pane.drawsCard());
}
