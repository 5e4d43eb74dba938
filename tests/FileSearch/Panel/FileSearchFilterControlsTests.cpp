// The expanded panel's filter controls (strip and sidebar), their menus and the compact file-type
// capsule, over the panel model with the fake indexes, under the offscreen platform.

#include "FileSearchControllerFixture.h"
#include "FileSearchModelFixture.h"

#include "FileSearch/Panel/FileSearchOverflowStrip.h"
#include "FileSearch/Panel/FileSearchPanelControls.h"
#include "FileSearch/Panel/FileSearchTypeCapsule.h"
#include "FileSearch/Panel/SearchFilterButton.h"
#include "FileSearch/Panel/SearchFilterMenuButton.h"
#include "Platform/Alerts.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Shared/UI/ActionMenuItem.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

// A menu as text: one entry per item, "✓" before a checked title, "(off)" after a disabled one,
// "—" for a separator and "▸" before an item with a submenu.
QStringList describe(const std::vector<QAction*>& items)
{
    QStringList out;
    for (QAction* item : items) {
        if (item->isSeparator()) {
            out.append(QStringLiteral("—"));
            continue;
        }
        QString text = (item->isChecked() ? QStringLiteral("✓") : QString()) + (item->menu() ? QStringLiteral("▸") : QString())
                       + item->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (!item->isEnabled()) text += QStringLiteral("(off)");
        out.append(text);
    }
    return out;
}

std::vector<QAction*> actionsOf(const QMenu& menu)
{
    const QList<QAction*> actions = menu.actions();
    return {actions.begin(), actions.end()};
}

// Runs the item titled `title` and deletes every item.
void choose(std::vector<QAction*> items, const QString& title)
{
    bool found = false;
    for (QAction* item : items)
        if (!found && item->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == title) {
            found = true;
            if (auto* action = dynamic_cast<ActionMenuItem*>(item)) action->run();
        }
    EXPECT_TRUE(found) << title.toStdString();
    for (QAction* item : items) delete item;
}

void discard(std::vector<QAction*> items)
{
    for (QAction* item : items) delete item;
}

}  // namespace

class FilterControlsTest : public FileSearchModelTest {
protected:
    FilterControlsTest()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        model->toggleExpanded();
    }
    FileSearchPanelControls& make(bool onTop, bool canShowSidebar = true)
    {
        controls = std::make_unique<FileSearchPanelControls>(*model, onTop, canShowSidebar, 25);
        controls->resize(onTop ? 900 : 198, onTop ? 35 : 600);
        controls->show();
        settle();
        return *controls;
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        if (controls) controls->refresh();
    }
    void setOptions(const std::function<void(FileSearchOptions&)>& change)
    {
        FileSearchOptions options = model->panelOptions();
        change(options);
        model->setPanelOptions(options);
        settle();
    }
    FileSearchLocation location(const QString& path) const
    {
        FileSearchLocation l;
        l.id = QUuid::createUuid();
        l.path = path;
        return l;
    }

    std::unique_ptr<FileSearchPanelControls> controls;
};

// MARK: Filter menu rows

TEST_F(FilterControlsTest, MenuRowsShowTitleValueAndChevronWithTheValueCutAtItsLimit)
{
    for (const bool onTop : {true, false}) {
        make(onTop);
        // The saved menu (strip only) has no value; in the sidebar the location row's chevron sits
        // at the right edge.
        if (onTop) {
            model->saveFilters(QStringLiteral("Reports"));
            settle();
            EXPECT_EQ(controls->savedMenu()->value(), std::nullopt);
            EXPECT_TRUE(controls->savedMenu()->valueRect().isNull());
        } else {
            EXPECT_EQ(controls->savedMenu(), nullptr);
        }
        const QString longName = QStringLiteral("一个名字非常非常非常长的文件夹用来测试中间截断的效果");
        model->setFilterFolder(QStringLiteral("/home/user/") + longName);
        settle();
        SearchFilterMenuRow& row = *controls->locationMenu();
        EXPECT_EQ(row.value(), longName);
        EXPECT_TRUE(row.isActive());
        EXPECT_EQ(row.valueRect().width(), onTop ? 115 : 84) << onTop;
        EXPECT_TRUE(row.shownValue().contains(QChar(0x2026))) << onTop;
        EXPECT_EQ(row.titleRect().width(), QFontMetrics(row.font()).horizontalAdvance(QStringLiteral("目录")) + 1);
        EXPECT_EQ(row.height(), onTop ? 25 : 28);
        if (!onTop) {
            EXPECT_EQ(row.chevronRect().right() + 1, row.width() - 7);
        }
        // Tool tips: the full path while a folder is chosen, else the title.
        EXPECT_EQ(row.trigger()->toolTip(), QStringLiteral("/home/user/") + longName);
        EXPECT_EQ(controls->dateMenu()->trigger()->toolTip(), QStringLiteral("修改时间"));
        model->setFilterFolder(std::nullopt);
        settle();
    }
}

TEST_F(FilterControlsTest, TheTriggerIsAMenuButtonNamedByTheTitleAndValuedByTheChoice)
{
    make(true);
    setOptions([](FileSearchOptions& o) { o.size = FileSearchSize::medium; });
    SearchFilterMenuButton::Trigger* trigger = controls->sizeMenu()->trigger();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(trigger);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("大小"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("1–100 MB"));
    EXPECT_TRUE(controls->sizeMenu()->isActive());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(controls->savedMenu()->trigger())->text(QAccessible::Value), QString());
}

TEST_F(FilterControlsTest, TheMenuOpensThreeBelowTheRowAtLeastAsWideAsIt)
{
    make(false);
    SearchFilterMenuButton::Trigger* trigger = controls->dateMenu()->trigger();
    QTest::mouseClick(trigger, Qt::LeftButton);
    QMenu* menu = trigger->openedMenu();
    ASSERT_TRUE(menu);
    EXPECT_GE(menu->minimumWidth(), trigger->width());
    EXPECT_GE(menu->width(), trigger->width());
    EXPECT_EQ(menu->pos().y(), trigger->mapToGlobal(QPoint(0, trigger->height())).y() + 3);
    EXPECT_EQ(menu->pos().x(), trigger->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(describe(actionsOf(*menu)),
              (QStringList{QStringLiteral("✓不限"), QStringLiteral("今天"), QStringLiteral("最近 7 天"),
                           QStringLiteral("最近 30 天"), QStringLiteral("今年"), QStringLiteral("自定义范围")}));
    menu->close();
}

TEST_F(FilterControlsTest, InTheSystemScopeEverythingIsDisabledWithoutHoverOrMenus)
{
    make(true);
    model->setScope(FileSearchScope::system);
    settle();
    ASSERT_EQ(model->effectiveScope(), FileSearchScope::system);
    EXPECT_FALSE(controls->isEnabled());
    SearchFilterMenuButton::Trigger* trigger = controls->dateMenu()->trigger();
    EXPECT_FALSE(trigger->isEnabled());
    trigger->hoverReader().state().setHovered(true);
    EXPECT_FALSE(trigger->hoverReader().isHovering());
    QTest::mouseClick(trigger, Qt::LeftButton);
    EXPECT_FALSE(trigger->openedMenu());
    SearchFilterButton* kind = controls->typeButton(FileSearchKind::documents);
    kind->hoverReader().state().setHovered(true);
    kind->hoverReader().finishAnimation();
    EXPECT_EQ(kind->look().fill->alpha(), 0);
    QTest::mouseClick(kind, Qt::LeftButton);
    EXPECT_TRUE(model->panelOptions().kinds.empty());
}

// MARK: Menus

TEST_F(FilterControlsTest, DateAndSizeChoicesReplaceTheChoiceAndDropTheirBounds)
{
    make(true);
    setOptions([](FileSearchOptions& o) {
        o.modified = FileSearchModified::custom;
        o.dateBounds = FileSearchBounds{1.0, 2.0};
    });
    EXPECT_EQ(controls->dateMenu()->value(), QStringLiteral("自定义范围"));
    std::optional<FileSearchRangeKind> edited;
    model->onEditBounds = [&](FileSearchRangeKind kind) { edited = kind; };
    // "自定义范围" only asks for the editor.
    const FileSearchOptions before = model->panelOptions();
    choose(controls->dateMenuItems(), QStringLiteral("自定义范围"));
    EXPECT_EQ(edited, FileSearchRangeKind(FileSearchRangeKind::date));
    EXPECT_EQ(model->panelOptions(), before);
    choose(controls->dateMenuItems(), QStringLiteral("今天"));
    EXPECT_EQ(model->panelOptions().modified, FileSearchModified::today);
    EXPECT_EQ(model->panelOptions().dateBounds, std::nullopt);

    // The size menu: fixed titles, the current one checked; re-choosing it clears its bounds.
    setOptions([](FileSearchOptions& o) {
        o.size = FileSearchSize::underMB;
        o.sizeBounds = FileSearchBounds{1.0, 2.0};
    });
    std::vector<QAction*> items = controls->sizeMenuItems();
    EXPECT_EQ(describe(items),
              (QStringList{QStringLiteral("不限"), QStringLiteral("✓< 1 MB"), QStringLiteral("1–100 MB"),
                           QStringLiteral("100 MB–1 GB"), QStringLiteral("≥ 1 GB"), QStringLiteral("自定义范围")}));
    FileSearchOptions expected = model->panelOptions();
    expected.sizeBounds.reset();
    choose(items, QStringLiteral("< 1 MB"));
    EXPECT_EQ(model->panelOptions(), expected);
    choose(controls->sizeMenuItems(), QStringLiteral("自定义范围"));
    EXPECT_EQ(edited, FileSearchRangeKind(FileSearchRangeKind::size));
}

TEST_F(FilterControlsTest, TheLocationMenuFollowsTheFolderTheLocationsAndWhetherTheFolderIsIndexed)
{
    make(true);
    struct Case {
        const char* name;
        std::vector<QString> locations;
        std::optional<QString> filter;
        std::optional<QString> entered;
        std::optional<bool> indexed;
        QString value;
        QStringList items;
    };
    const QString only = QStringLiteral("只搜这一次…");
    const std::vector<Case> cases{
        {"no locations, no folder",
         {},
         std::nullopt,
         std::nullopt,
         false,
         QStringLiteral("不限"),
         {QStringLiteral("✓所有目录"), QStringLiteral("—"), only}},
        {"a filter folder, no locations",
         {},
         QStringLiteral("/srv/报告"),
         std::nullopt,
         std::nullopt,
         QStringLiteral("报告"),
         {QStringLiteral("所有目录"), QStringLiteral("✓报告(off)"), QStringLiteral("—"), only}},
        {"the root",
         {QStringLiteral("/home/u")},
         QStringLiteral("/"),
         std::nullopt,
         false,
         QStringLiteral("/"),
         {QStringLiteral("所有目录"), QStringLiteral("u"), QStringLiteral("✓/(off)"), QStringLiteral("—"), only,
          QStringLiteral("加入搜索范围")}},
        {"equal to a location",
         {QStringLiteral("/home/u"), QStringLiteral("/data/Tom & Jerry")},
         QStringLiteral("/data/Tom & Jerry"),
         std::nullopt,
         true,
         QStringLiteral("Tom & Jerry"),
         {QStringLiteral("所有目录"), QStringLiteral("u"), QStringLiteral("✓Tom & Jerry"), QStringLiteral("—"), only}},
        {"below a location",
         {QStringLiteral("/home/u")},
         QStringLiteral("/home/u/docs"),
         std::nullopt,
         true,
         QStringLiteral("docs"),
         {QStringLiteral("所有目录"), QStringLiteral("u"), QStringLiteral("✓docs(off)"), QStringLiteral("—"), only}},
        {"an entered folder not indexed",
         {QStringLiteral("/home/u")},
         std::nullopt,
         QStringLiteral("/mnt/x"),
         false,
         QStringLiteral("不限"),
         {QStringLiteral("✓当前文件夹"), QStringLiteral("u"), QStringLiteral("—"), only, QStringLiteral("加入搜索范围")}},
        {"an entered folder while unknown",
         {QStringLiteral("/home/u")},
         std::nullopt,
         QStringLiteral("/mnt/x"),
         std::nullopt,
         QStringLiteral("不限"),
         {QStringLiteral("✓当前文件夹"), QStringLiteral("u"), QStringLiteral("—"), only}},
    };
    for (const Case& c : cases) {
        std::vector<FileSearchLocation> locations;
        for (const QString& path : c.locations) locations.push_back(location(path));
        model->setIndexedLocations(locations);
        model->folder = c.entered ? std::make_shared<const FileSearchFolder>(*c.entered) : nullptr;
        model->setFilterFolder(c.filter);
        model->selectedFolderIsIndexed = c.indexed;
        settle();
        EXPECT_EQ(controls->locationMenu()->value(), c.value) << c.name;
        EXPECT_EQ(controls->locationMenu()->isActive(), c.filter.has_value()) << c.name;
        std::vector<QAction*> items = controls->locationMenuItems();
        EXPECT_EQ(describe(items), c.items) << c.name;
        discard(items);
    }

    // Choosing: a location becomes the filter folder; the first item clears it; the add item
    // passes the target path.
    model->folder = nullptr;
    model->setIndexedLocations({location(QStringLiteral("/home/u"))});
    model->setFilterFolder(QStringLiteral("/srv/x"));
    model->selectedFolderIsIndexed = false;
    settle();
    QString added;
    model->onAddLocation = [&](const QString& path) { added = path; };
    choose(controls->locationMenuItems(), QStringLiteral("加入搜索范围"));
    EXPECT_EQ(added, QStringLiteral("/srv/x"));
    choose(controls->locationMenuItems(), QStringLiteral("u"));
    EXPECT_EQ(model->filterFolder.value()->path(), QStringLiteral("/home/u"));
    choose(controls->locationMenuItems(), QStringLiteral("所有目录"));
    EXPECT_FALSE(model->filterFolder.value());
}

TEST_F(FilterControlsTest, TheSavedMenuHasThreeShapesAndRemovesThroughThePublishedValue)
{
    make(true);
    // Nothing saved and nothing to save: no row.
    EXPECT_FALSE(controls->savedMenu()->isVisibleTo(controls.get()));
    // Something to save, nothing saved.
    setOptions([](FileSearchOptions& o) { o.kinds = {FileSearchKind::pdf}; });
    EXPECT_TRUE(controls->savedMenu()->isVisibleTo(controls.get()));
    std::vector<QAction*> items = controls->savedMenuItems();
    EXPECT_EQ(describe(items), QStringList{QStringLiteral("保存当前筛选…")});
    int saves = 0;
    model->onSaveFilters = [&] { ++saves; };
    choose(items, QStringLiteral("保存当前筛选…"));
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(model->saveFilters(QStringLiteral("A & B")));
    ASSERT_TRUE(model->saveFilters(QStringLiteral("<b>PDF</b>")));
    // Saved searches but nothing to save: the searches and the remove submenu.
    model->clearPanelFilters();
    settle();
    EXPECT_TRUE(controls->savedMenu()->isVisibleTo(controls.get()));
    items = controls->savedMenuItems();
    EXPECT_EQ(describe(items),
              (QStringList{QStringLiteral("A & B"), QStringLiteral("<b>PDF</b>"), QStringLiteral("▸移除已保存筛选")}));
    QMenu* submenu = items.back()->menu();
    ASSERT_TRUE(submenu);
    EXPECT_EQ(describe(actionsOf(*submenu)), (QStringList{QStringLiteral("A & B"), QStringLiteral("<b>PDF</b>")}));
    // Choosing a saved search applies it.
    choose(items, QStringLiteral("<b>PDF</b>"));
    EXPECT_EQ(model->panelOptions().kinds, std::set<FileSearchKind>{FileSearchKind::pdf});

    // Removing through the submenu: the published value changes and the stored list follows; the
    // sidebar's row goes at once.
    FileSearchPanelControls sidebar(*model, false, true, 25);
    sidebar.resize(198, 600);
    sidebar.refresh();
    ASSERT_EQ(sidebar.savedButtons().size(), 2u);
    int published = 0;
    auto subscription = model->savedSearches.subscribe([&](const SavedFileSearches&) { ++published; });
    items = controls->savedMenuItems();
    submenu = items.back()->menu();
    static_cast<ActionMenuItem*>(submenu->actions().front())->run();
    discard(items);
    EXPECT_EQ(published, 2);
    ASSERT_EQ(model->savedSearches.value().items().size(), 1u);
    EXPECT_EQ(SavedFileSearches(&defaults).items().size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(sidebar.savedButtons().size(), 1u);
    EXPECT_EQ(sidebar.savedButtons()[0]->title(), QStringLiteral("<b>PDF</b>"));
}

// MARK: Controls

TEST_F(FilterControlsTest, ToolsAppearWithFiltersAndWhereTheSidebarFits)
{
    make(true, false);
    EXPECT_FALSE(controls->clearTool()->isVisibleTo(controls.get()));
    EXPECT_FALSE(controls->moveTool()->isVisibleTo(controls.get()));
    controls->setCanShowSidebar(true);
    EXPECT_TRUE(controls->moveTool()->isVisibleTo(controls.get()));
    EXPECT_EQ(controls->moveTool()->toolTip(), QStringLiteral("筛选放到左侧"));
    model->setFilterFolder(QStringLiteral("/srv"));
    settle();
    ASSERT_TRUE(controls->clearTool()->isVisibleTo(controls.get()));
    EXPECT_EQ(controls->clearTool()->accessibleName(), QStringLiteral("清除筛选"));
    EXPECT_EQ(controls->clearTool()->size(), QSize(24, 24));
    QTest::mouseClick(controls->clearTool(), Qt::LeftButton);
    EXPECT_FALSE(model->filterFolder.value());

    const bool onTop = model->filtersOnTop();
    const int token = model->focusToken.value();
    QTest::mouseClick(controls->moveTool(), Qt::LeftButton);
    EXPECT_EQ(model->filtersOnTop(), !onTop);
    EXPECT_EQ(model->focusToken.value(), token + 1);
    make(false);
    EXPECT_EQ(controls->moveTool()->toolTip(), QStringLiteral("筛选放到顶部"));
}

TEST_F(FilterControlsTest, TypeButtonsFollowTheKindsThatApplyWithCheckMarksOnlyInTheSidebar)
{
    for (const bool onTop : {true, false}) {
        make(onTop);
        model->clearPanelFilters();
        settle();
        EXPECT_TRUE(controls->typeButton(FileSearchKind::any)->isSelected());
        QTest::mouseClick(controls->typeButton(FileSearchKind::documents), Qt::LeftButton);
        settle();
        EXPECT_EQ(model->panelOptions().kinds, std::set<FileSearchKind>{FileSearchKind::documents});
        EXPECT_FALSE(model->fileScopeKinds());
        SearchFilterButton* documents = controls->typeButton(FileSearchKind::documents);
        EXPECT_TRUE(documents->isSelected());
        EXPECT_FALSE(controls->typeButton(FileSearchKind::any)->isSelected());
        EXPECT_EQ(documents->labelLook().checked, !onTop);
        EXPECT_EQ(documents->height(), 25);
        EXPECT_EQ(*documents->look().fill, [&] {
            QColor accent = Theme::tint(Theme::Tint::accent, documents->palette());
            accent.setAlphaF(0.19f);
            return accent;
        }());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(documents);
        EXPECT_TRUE(accessible->state().selected);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("文档"));
        // "所有类型" is selected without a check mark.
        QTest::mouseClick(controls->typeButton(FileSearchKind::any), Qt::LeftButton);
        settle();
        EXPECT_TRUE(controls->typeButton(FileSearchKind::any)->isSelected());
        EXPECT_FALSE(controls->typeButton(FileSearchKind::any)->labelLook().checked);
    }
    // A kind chosen in the compact strip does not apply outside the files scope.
    model->setSearchesContent(true);
    model->toggleFileKind(FileSearchKind::images, true);
    model->setScope(FileSearchScope::all);
    settle();
    EXPECT_TRUE(controls->typeButton(FileSearchKind::any)->isSelected());
    EXPECT_FALSE(controls->typeButton(FileSearchKind::images)->isSelected());
    model->setScope(FileSearchScope::files);
    settle();
    EXPECT_TRUE(controls->typeButton(FileSearchKind::images)->isSelected());
}

TEST_F(FilterControlsTest, TheSidebarSelectsSavedSetsByOptionsAndFolderAndAlwaysHasTwoDividers)
{
    make(false);
    EXPECT_EQ(controls->segmentDividers().size(), 2u);
    EXPECT_FALSE(controls->saveRow()->isVisibleTo(controls.get()));
    EXPECT_EQ(controls->typeList()->accessibleName(), QStringLiteral("类型"));

    setOptions([](FileSearchOptions& o) { o.kinds = {FileSearchKind::pdf}; });
    EXPECT_TRUE(controls->saveRow()->isVisibleTo(controls.get()));
    ASSERT_TRUE(model->saveFilters(QStringLiteral("PDF 全部")));
    model->setFilterFolder(QStringLiteral("/srv/项目"));
    ASSERT_TRUE(model->saveFilters(QStringLiteral("项目里的 PDF，名字很长很长很长很长很长很长很长")));
    settle();
    ASSERT_EQ(controls->savedButtons().size(), 2u);
    SearchFilterButton* everywhere = controls->savedButtons()[0];
    SearchFilterButton* inFolder = controls->savedButtons()[1];
    EXPECT_FALSE(everywhere->isSelected());
    EXPECT_TRUE(inFolder->isSelected());
    EXPECT_TRUE(inFolder->labelLook().checked);
    // Long names are cut in the middle on one line.
    EXPECT_EQ(inFolder->height(), 25);
    EXPECT_TRUE(inFolder->shownTitle().contains(QChar(0x2026)));
    EXPECT_LE(inFolder->width(), 198);

    model->setFilterFolder(std::nullopt);
    settle();
    EXPECT_TRUE(everywhere->isSelected());
    EXPECT_FALSE(inFolder->isSelected());
    QTest::mouseClick(inFolder, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->filterFolder.value()->path(), QStringLiteral("/srv/项目"));

    // The row's menu removes it.
    std::unique_ptr<QMenu> menu = controls->savedButtonMenu(model->savedSearches.value().items()[0]);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("移除已保存筛选"));
    static_cast<ActionMenuItem*>(menu->actions()[0])->run();
    settle();
    EXPECT_EQ(controls->savedButtons().size(), 1u);
    // Nothing saved, nothing to save: still two dividers.
    static_cast<ActionMenuItem*>(controls->savedButtonMenu(model->savedSearches.value().items()[0])->actions()[0])->run();
    model->clearPanelFilters();
    settle();
    EXPECT_TRUE(controls->savedButtons().empty());
    EXPECT_EQ(controls->segmentDividers().size(), 2u);
    for (QWidget* divider : controls->segmentDividers()) EXPECT_TRUE(divider->isVisibleTo(controls.get()));
}

// MARK: Compact capsule

class TypeCapsuleTest : public FilterControlsTest {
protected:
    FileSearchTypeCapsule& makeCapsule(int width)
    {
        if (!capsule) capsule = std::make_unique<FileSearchTypeCapsule>(*model, 5);
        capsule->resize(width, FileSearchTypeCapsule::capsuleHeight);
        capsule->show();
        QCoreApplication::processEvents();
        capsule->refresh();
        return *capsule;
    }
    std::unique_ptr<FileSearchTypeCapsule> capsule;
};

TEST_F(TypeCapsuleTest, ChipsAreCapsulesThatFallBackToNoSymbolsThenToScrollingAndBack)
{
    makeCapsule(2000);
    EXPECT_EQ(capsule->height(), 36);
    EXPECT_EQ(capsule->chipHeight(), 26);
    SearchFilterButton* chip = capsule->chip(FileSearchTypeCapsule::Shown::withSymbols, FileSearchKind::documents);
    EXPECT_EQ(chip->height(), 26);
    EXPECT_EQ(chip->filterStyle().radius, 13);
    EXPECT_FALSE(capsule->chip(FileSearchTypeCapsule::Shown::withSymbols, FileSearchKind::any)->labelLook().symbol);
    EXPECT_EQ(capsule->chip(FileSearchTypeCapsule::Shown::withSymbols, FileSearchKind::any)->title(), QStringLiteral("不限"));

    const int withSymbols = capsule->sizeHint().width();
    const int withoutSymbols = capsule->chip(FileSearchTypeCapsule::Shown::withoutSymbols, FileSearchKind::any)
                                   ->parentWidget()
                                   ->sizeHint()
                                   .width()
                               + 24;
    ASSERT_LT(withoutSymbols, withSymbols);
    const std::vector<std::pair<int, FileSearchTypeCapsule::Shown>> widths{
        {withSymbols, FileSearchTypeCapsule::Shown::withSymbols},
        {withSymbols - 1, FileSearchTypeCapsule::Shown::withoutSymbols},
        {withoutSymbols, FileSearchTypeCapsule::Shown::withoutSymbols},
        {withoutSymbols - 1, FileSearchTypeCapsule::Shown::scrolling},
        {withoutSymbols, FileSearchTypeCapsule::Shown::withoutSymbols},
        {withSymbols, FileSearchTypeCapsule::Shown::withSymbols}};
    for (const auto& [width, shown] : widths) {
        makeCapsule(width);
        EXPECT_EQ(capsule->shown(), shown) << width;
    }
    makeCapsule(300);
    EXPECT_EQ(capsule->shown(), FileSearchTypeCapsule::Shown::scrolling);
    EXPECT_TRUE(capsule->overflowStrip()->isVisible());
    EXPECT_TRUE(capsule->overflowStrip()->scroller().canScrollRight());
}

TEST_F(TypeCapsuleTest, ChipsToggleKindsForTheFilesScopeAndTheOutlineTakesNoClick)
{
    makeCapsule(1200);
    ASSERT_EQ(capsule->shown(), FileSearchTypeCapsule::Shown::withSymbols);
    const auto chip = [&](FileSearchKind kind) { return capsule->chip(FileSearchTypeCapsule::Shown::withSymbols, kind); };
    EXPECT_TRUE(chip(FileSearchKind::any)->isSelected());
    EXPECT_FALSE(chip(FileSearchKind::any)->filterStyle().tinted);
    // Clicked through the capsule, where the outline lies over everything.
    const auto click = [&](FileSearchKind kind) {
        SearchFilterButton* c = chip(kind);
        const QPoint at = c->mapTo(capsule.get(), c->rect().center());
        EXPECT_EQ(capsule->childAt(at), c);
        QTest::mouseClick(c, Qt::LeftButton);
        QCoreApplication::processEvents();
        capsule->refresh();
    };
    EXPECT_TRUE(capsule->outline()->testAttribute(Qt::WA_TransparentForMouseEvents));
    click(FileSearchKind::documents);
    EXPECT_TRUE(model->fileScopeKinds());
    EXPECT_TRUE(chip(FileSearchKind::documents)->isSelected());
    EXPECT_TRUE(chip(FileSearchKind::documents)->filterStyle().tinted);
    EXPECT_FALSE(chip(FileSearchKind::any)->isSelected());
    click(FileSearchKind::images);
    EXPECT_EQ(model->panelOptions().kinds, (std::set<FileSearchKind>{FileSearchKind::documents, FileSearchKind::images}));
    click(FileSearchKind::folders);
    EXPECT_EQ(model->panelOptions().kinds, std::set<FileSearchKind>{FileSearchKind::folders});
    click(FileSearchKind::any);
    EXPECT_TRUE(model->panelOptions().kinds.empty());
    EXPECT_FALSE(model->fileScopeKinds());
    EXPECT_TRUE(chip(FileSearchKind::any)->isSelected());
    // The capsule's chips show the stored kinds as they are, in any scope.
    model->setSearchesContent(true);
    model->toggleFileKind(FileSearchKind::video, true);
    model->setScope(FileSearchScope::all);
    QCoreApplication::processEvents();
    capsule->refresh();
    EXPECT_TRUE(chip(FileSearchKind::video)->isSelected());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(capsule.get())->text(QAccessible::Name), QStringLiteral("类型"));
}

// MARK: Through the controller

class FilterControlsControllerTest : public FileSearchControllerTest {
protected:
    FilterControlsControllerTest()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        Host::current().services().service<Alerts>([this] { return alerts; });
        make();
        showOnLeft();
    }
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
};

TEST_F(FilterControlsControllerTest, ACustomSizeGoesThroughTheRangeEditorAndAddingALocationIsStored)
{
    FileSearchPanelControls controls(model(), true, true, 25);
    alerts->answer(0, {QString(), QStringLiteral("5")});
    choose(controls.sizeMenuItems(), QStringLiteral("自定义范围"));
    ASSERT_EQ(alerts->requests().size(), 1u);
    EXPECT_EQ(model().panelOptions().size, FileSearchSize::custom);
    ASSERT_TRUE(model().panelOptions().sizeBounds);
    EXPECT_EQ(model().panelOptions().sizeBounds->upper, 5.0 * 1048576);

    TempFolder folder;
    model().setFilterFolder(folder.path());
    model().selectedFolderIsIndexed = false;
    choose(controls.locationMenuItems(), QStringLiteral("加入搜索范围"));
    const std::vector<FileSearchLocation>& stored = config.config().fileSearch.indexedLocations;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path, folder.path());
}
