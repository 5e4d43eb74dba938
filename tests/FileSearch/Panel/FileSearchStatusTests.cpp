#include "FileSearchViewFixture.h"

#include "FileSearch/Panel/FileSearchEmptyStatus.h"
#include "FileSearch/Panel/FileSearchLoadMoreSentinel.h"
#include "FileSearch/Panel/SystemFeature.h"
#include "Platform/Sim/SimWorkspace.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using Status = FileNameSearch::DirectoryStatus;

}  // namespace

class FileSearchStatusTest : public FileSearchViewTest {
protected:
    FileSearchEmptyStatus::Message message() { return FileSearchEmptyStatus::message(*model, index, content); }
    QString text() { return message().text; }
};

// The first matching row wins: searching beats every folder error; each directory status; the
// index states; folders, filters and the fall-backs.
TEST_F(FileSearchStatusTest, TheEmptyStatusTable)
{
    EXPECT_EQ(message(), (FileSearchEmptyStatus::Message{false, QStringLiteral("magnifyingglass"),
                                                         QStringLiteral("输入关键词或选择筛选条件")}));
    type(QStringLiteral("   "));  // blank counts as empty
    if (!index.searches.empty() && !index.searches.back().cancelled()) answerNames({});
    EXPECT_EQ(text(), QStringLiteral("输入关键词或选择筛选条件"));

    type(QStringLiteral("报告"));
    EXPECT_EQ(message(), (FileSearchEmptyStatus::Message{true, {}, QStringLiteral("正在搜索…")}));
    const std::vector<std::pair<Status, QString>> statuses{
        {Status::unavailable, QStringLiteral("无法打开这个文件夹，请检查路径或访问权限")},
        {Status::listing, QStringLiteral("这个文件夹里没有匹配的项目")},
        {Status::partial, QStringLiteral("部分子文件夹无法读取，其余位置没有匹配项")},
        {Status::outsideFolder, QStringLiteral("这个路径在当前搜索范围之外")},
        {Status::offline, QStringLiteral("共享已离线，用访达重新连接")},
        {Status::indexing, QStringLiteral("正在收录共享中的文件…")}};
    int n = 0;
    for (const auto& [status, expected] : statuses) {
        type(QStringLiteral("/n/文件夹%1/").arg(++n));
        EXPECT_EQ(text(), QStringLiteral("正在搜索…"));  // wins over the folder error on its way
        answerNames({}, status);
        EXPECT_EQ(text(), expected);
    }
    EXPECT_EQ(message().symbol, QStringLiteral("folder"));
    type(QStringLiteral("/n/x/"));
    answerNames({}, Status::unavailable);
    EXPECT_EQ(message().symbol, QStringLiteral("folder.badge.questionmark"));

    type(QStringLiteral("报告"));
    answerNames({});
    EXPECT_EQ(text(), QStringLiteral("没有找到，换个关键词或试试拼音首字母"));
    index.isScanningDrives().set(true);
    EXPECT_EQ(text(), QStringLiteral("正在扫描外接硬盘，结果可能还不全…"));
    index.isIndexing().set(true);
    EXPECT_EQ(message(), (FileSearchEmptyStatus::Message{true, {}, QStringLiteral("正在建立索引，马上就好…")}));
    // In a folder the index's state is not told.
    model->folder = std::make_shared<const FileSearchFolder>(QStringLiteral("/home/u/docs"));
    type(QStringLiteral("报告"));
    answerNames({});
    EXPECT_EQ(text(), QStringLiteral("此文件夹及子文件夹中没有匹配项"));
    model->folder = nullptr;
    index.isIndexing().set(false);
    index.isScanningDrives().set(false);

    FileSearchOptions options = model->panelOptions();
    options.kinds = {FileSearchKind::pdf};
    model->setPanelOptions(options);
    answerNames({});
    EXPECT_EQ(message().symbol, QStringLiteral("line.3.horizontal.decrease.circle"));
    EXPECT_EQ(text(), QStringLiteral("没有匹配筛选条件的项目"));
}

// The system scope on a desktop without a settings program of its own says why it offers little.
TEST_F(FileSearchStatusTest, TheSystemScopeWithoutASettingsProgramSaysSo)
{
    model->setScope(FileSearchScope::system);
    type(QStringLiteral("wifi"));
    EXPECT_EQ(text(), QStringLiteral("没有找到，换个关键词或试试拼音首字母"));
    sim->simWorkspace().setSystemPlaceMissing(SystemFeature::Destination::settingsApp().url());
    EXPECT_EQ(message().symbol, QStringLiteral("gearshape"));
    EXPECT_EQ(text(), QStringLiteral("这个桌面没有自己的设置程序，这里只列出装好的单独设置工具（如 ARandR、pavucontrol）"));
    type(QString());
    EXPECT_EQ(message().symbol, QStringLiteral("gearshape"));
}

// The contents scope: empty, filter-only and too short queries, files still being read, a folder.
TEST_F(FileSearchStatusTest, TheContentsScopeMessages)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::contents);
    EXPECT_EQ(text(), QStringLiteral("输入要在文件内容里查找的关键词"));
    type(QStringLiteral("  "));
    EXPECT_EQ(text(), QStringLiteral("输入要在文件内容里查找的关键词"));
    EXPECT_EQ(message().symbol, QStringLiteral("text.magnifyingglass"));
    type(QStringLiteral("ab"));
    ASSERT_TRUE(model->needsLongerQuery());
    EXPECT_EQ(text(), QStringLiteral("至少输入两个汉字或三个字母才搜内容"));
    type(QStringLiteral("*.pdf"));  // a filter alone
    ASSERT_TRUE(model->parsedQuery().terms.empty() && !model->parsedQuery().filters.isEmpty());
    EXPECT_EQ(text(), QStringLiteral("输入要在文件内容里查找的关键词"));

    type(QStringLiteral("季度报告"));
    EXPECT_EQ(text(), QStringLiteral("正在搜索…"));
    answerContent({});
    content.pendingCount().set(4);
    EXPECT_EQ(message(), (FileSearchEmptyStatus::Message{true, {}, QStringLiteral("正在读取文件内容，结果可能还不全…")}));
    content.pendingCount().set(0);
    model->folder = std::make_shared<const FileSearchFolder>(QStringLiteral("/home/u/docs"));
    type(QStringLiteral("季度报告"));
    answerContent({});
    EXPECT_EQ(text(), QStringLiteral("此范围内没有匹配的已收录正文"));
}

// Compact it is a card 56 high; expanded it lies flat and takes the height.
TEST_F(FileSearchStatusTest, CompactCardAndExpandedFill)
{
    FileSearchEmptyStatus status(*model, index, content);
    EXPECT_EQ(status.height(), 56);
    EXPECT_TRUE(status.look().background);
    EXPECT_DOUBLE_EQ(status.look().shadowOpacity, 0.25);
    model->toggleExpanded();
    status.refresh();
    EXPECT_FALSE(status.look().background);
    EXPECT_EQ(status.maximumHeight(), QWIDGETSIZE_MAX);
    type(QStringLiteral("x"));
    QCoreApplication::processEvents();
    EXPECT_EQ(status.shown().text, QStringLiteral("正在搜索…"));
}

// On a real scroll area: the sentinel loads when scrolled into view, again when a short page
// leaves it in view, and stops once there is nothing more.
TEST_F(FileSearchStatusTest, TheSentinelLoadsPagesWhileInView)
{
    expand();
    QStringList page;
    for (int i = 0; i <= 60; ++i) page.append(QStringLiteral("/n/f%1").arg(i));
    type(QStringLiteral("f"));
    answerNames(page);
    ASSERT_TRUE(model->hasMoreResults());

    QScrollArea area;
    area.resize(300, 200);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    auto* filler = new QWidget(list);
    filler->setFixedHeight(1000);
    column->addWidget(filler);
    auto* sentinel = new FileSearchLoadMoreSentinel(*model, list);
    column->addWidget(sentinel);
    area.setWidget(list);
    area.setWidgetResizable(true);
    area.show();
    QCoreApplication::processEvents();
    sentinel->setIdentity(int(model->rows().size()));
    const std::size_t before = index.searches.size();
    EXPECT_FALSE(sentinel->state().visible);
    EXPECT_EQ(index.searches.size(), before);

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    EXPECT_TRUE(sentinel->state().visible);
    ASSERT_EQ(index.searches.size(), before + 1);
    EXPECT_EQ(index.searches.back().limit, 121);

    // A short page arrives while the sentinel is still in view: the next page is asked for.
    QStringList more = page;
    for (int i = 61; i <= 121; ++i) more.append(QStringLiteral("/n/f%1").arg(i));
    answerNames(more);
    ASSERT_TRUE(model->hasMoreResults());
    QCoreApplication::processEvents();
    EXPECT_EQ(index.searches.size(), before + 2);
    EXPECT_EQ(index.searches.back().limit, 181);

    // The last page: nothing more.
    answerNames(more.mid(0, 100));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->hasMoreResults());
    EXPECT_EQ(index.searches.size(), before + 2);

    // A new identity starts unseen, and scrolling away marks it hidden.
    sentinel->setIdentity(100);
    EXPECT_TRUE(sentinel->state().visible);
    area.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(sentinel->state().visible);
}
