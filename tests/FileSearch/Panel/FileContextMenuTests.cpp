// The result menu as built for each kind of result, over the simulated desktop's applications.

#include "FileSearch/Panel/FileContextMenu.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/UI/ActionMenuItem.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QMenu>

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList menuTitles(const QMenu& menu)
{
    QStringList out;
    for (QAction* action : menu.actions()) out.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

FileSearchResult menuResult(const QString& path, bool searchable = false)
{
    FileSearchResult r;
    r.path = path;
    r.name = path.mid(path.lastIndexOf(u'/') + 1);
    r.isDirectory = searchable;
    r.canSearchInside = searchable;
    return r;
}

}  // namespace

class FileContextMenuTest : public ::testing::Test {
protected:
    void installEditor(const QString& id, const QString& location, const QString& name)
    {
        sim->simWorkspace().installDocumentApplication(id, {location, name, {}, {QStringLiteral("public.text")}, {}});
    }

    SimHost::Scope sim;
    TempFolder folder;
};

TEST_F(FileContextMenuTest, ItemsInOrderForEachKindOfResult)
{
    const QStringList tail = {QStringLiteral("快速查看"),  QStringLiteral("在访达中显示"), QStringLiteral("-"),
                              QStringLiteral("复制"),      QStringLiteral("复制路径"),     QStringLiteral("-"),
                              QStringLiteral("移到废纸篓")};
    struct Case {
        FileSearchResult result;
        bool dialog;
        bool pinItem;
        QStringList head;
    };
    const std::vector<Case> cases = {
        // A text file: TextEdit opens it.
        {menuResult(QStringLiteral("/n/a.txt")), false, true, {QStringLiteral("打开"), QStringLiteral("打开方式")}},
        {menuResult(QStringLiteral("/n/a.txt")), true, false, {QStringLiteral("前往文件夹"), QStringLiteral("打开方式")}},
        // A folder: the file manager opens it; the pin item follows the search item.
        {menuResult(folder.path(), true),
         false,
         true,
         {QStringLiteral("打开"), QStringLiteral("在此文件夹中搜索"), QStringLiteral("PIN"), QStringLiteral("打开方式")}},
        {menuResult(folder.path(), true),
         false,
         false,
         {QStringLiteral("打开"), QStringLiteral("在此文件夹中搜索"), QStringLiteral("打开方式")}},
        // Applications have no open-with item, in any letter case; nor has a file nothing opens.
        {menuResult(QStringLiteral("/Applications/Tool.APP")), false, true, {QStringLiteral("打开")}},
        {menuResult(QStringLiteral("/n/blob.unknownext")), false, false, {QStringLiteral("打开")}},
    };
    for (const Case& c : cases) {
        QAction* pin = c.pinItem ? new ActionMenuItem(QStringLiteral("PIN"), std::nullopt, [] {}) : nullptr;
        const std::unique_ptr<QMenu> menu = FileContextMenu::make(
            c.result, c.dialog, pin, [] {}, [] {}, [](const FileAction&) {});
        EXPECT_EQ(menuTitles(*menu), c.head + tail) << c.result.path.toStdString() << " dialog " << c.dialog;
        if (pin && !pin->parent()) delete pin;
    }
}

TEST_F(FileContextMenuTest, ChosenItemsPerformTheirActions)
{
    std::vector<FileAction> performed;
    int searches = 0, previews = 0;
    const std::unique_ptr<QMenu> menu = FileContextMenu::make(
        menuResult(QStringLiteral("/n/dir"), true), false, nullptr, [&] { ++searches; }, [&] { ++previews; },
        [&](const FileAction& action) { performed.push_back(action); });
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && !action->menu()) action->trigger();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(performed, (std::vector<FileAction>{FileAction::Case::open, FileAction::Case::reveal, FileAction::Case::copy,
                                                  FileAction::Case::copyPath, FileAction::Case::trash}));
}

TEST_F(FileContextMenuTest, OpenWithListsTheDefaultFirstThenNaturalOrderEachNameOnce)
{
    const QUrl text = QUrl::fromLocalFile(QStringLiteral("/n/a.txt"));
    std::vector<FileAction> performed;
    const auto perform = [&](const FileAction& action) { performed.push_back(action); };

    // Only the default: one item, no separator.
    std::unique_ptr<QAction> single(FileContextMenu::openWithItem(text, perform, nullptr));
    ASSERT_TRUE(single && single->menu());
    EXPECT_EQ(menuTitles(*single->menu()), QStringList{QStringLiteral("TextEdit（默认）")});

    installEditor(QStringLiteral("com.example.ten"), QStringLiteral("/Applications/Editor 10.app"), QStringLiteral("Editor 10"));
    installEditor(QStringLiteral("com.example.two"), QStringLiteral("/Applications/Editor 2.app"), QStringLiteral("Editor 2"));
    installEditor(QStringLiteral("com.example.copy"), QStringLiteral("/Applications/Old/TextEdit.app"),
                  QStringLiteral("TextEdit"));
    installEditor(QStringLiteral("com.example.again"), QStringLiteral("/Applications/More/Editor 2.app"),
                  QStringLiteral("Editor 2"));
    std::unique_ptr<QAction> item(FileContextMenu::openWithItem(text, perform, nullptr));
    ASSERT_TRUE(item && item->menu());
    EXPECT_EQ(item->text(), QStringLiteral("打开方式"));
    EXPECT_EQ(menuTitles(*item->menu()), (QStringList{QStringLiteral("TextEdit（默认）"), QStringLiteral("-"),
                                                      QStringLiteral("Editor 2"), QStringLiteral("Editor 10")}));
    item->menu()->actions().at(3)->trigger();
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].value(), FileAction::Case::openWith);
    EXPECT_EQ(performed[0].application(), QUrl::fromLocalFile(QStringLiteral("/Applications/Editor 10.app")));

    EXPECT_FALSE(
        FileContextMenu::openWithItem(QUrl::fromLocalFile(QStringLiteral("/Applications/Editor 2.app")), perform, nullptr));
}
