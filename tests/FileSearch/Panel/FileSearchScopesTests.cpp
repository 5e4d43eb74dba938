#include "FileSearchModelFixture.h"

#include "FileSearch/Places/SavedFileSearches.h"
#include "Platform/Sim/MemoryUserDefaults.h"

namespace {

using S = FileSearchScope;

std::vector<int> raw(const std::vector<FileSearchScope>& scopes)
{
    std::vector<int> out;
    for (const FileSearchScope scope : scopes) out.push_back(scope.rawValue());
    return out;
}

FileSearchModel::Folder folderAt(const QString& path) { return std::make_shared<const FileSearchFolder>(path); }

}  // namespace

TEST_F(FileSearchModelTest, TheScopesOfferedDependOnTheSituation)
{
    struct Case {
        const char* name;
        bool inDialog;
        std::optional<QString> folder;
        std::vector<FileSearchScope> withContent;
        std::vector<FileSearchScope> withoutContent;
    };
    const Case cases[] = {
        {"anywhere", false, std::nullopt, {S::all, S::files, S::contents, S::system}, {S::files, S::system}},
        {"a file dialog", true, std::nullopt, {S::all, S::files, S::contents}, {S::files}},
        {"a folder whose contents are read", false, QStringLiteral("/home/u/docs"), {S::all, S::files, S::contents}, {S::files}},
        {"the same in a dialog", true, QStringLiteral("/home/u/docs"), {S::all, S::files, S::contents}, {S::files}},
        {"a folder whose contents are not read", false, QStringLiteral("/Applications/Tool.app"), {S::files}, {S::files}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->inFileDialog = c.inDialog;
        model->folder = c.folder ? folderAt(*c.folder) : nullptr;
        model->setSearchesContent(true);
        EXPECT_EQ(raw(model->availableScopes()), raw(c.withContent));
        model->setSearchesContent(false);
        EXPECT_EQ(raw(model->availableScopes()), raw(c.withoutContent));
    }
}

TEST_F(FileSearchModelTest, TabCyclesTheOfferedScopesBothWays)
{
    model->setScope(S::files);
    model->cycleScope(false);
    EXPECT_EQ(model->scope(), S::system);
    model->cycleScope(false);
    EXPECT_EQ(model->scope(), S::files);
    model->cycleScope(true);
    EXPECT_EQ(model->scope(), S::system);
    model->cycleScope(true);
    EXPECT_EQ(model->scope(), S::files);

    model->setSearchesContent(true);
    model->cycleScope(true);  // wraps backwards from files to all
    EXPECT_EQ(model->scope(), S::all);
    model->cycleScope(true);
    EXPECT_EQ(model->scope(), S::system);
}

TEST_F(FileSearchModelTest, SwitchingContentSearchMovesAScopeNoLongerOffered)
{
    model->setSearchesContent(true);
    model->setScope(S::contents);
    model->setSearchesContent(false);
    EXPECT_EQ(model->scope(), S::files);
    model->setSearchesContent(true);
    EXPECT_EQ(model->scope(), S::files);

    // A scope still offered stays, and the sources are searched again.
    model->setScope(S::system);
    type(QStringLiteral("report"));
    const std::size_t searched = index.searches.size();
    model->setSearchesContent(false);
    EXPECT_EQ(model->scope(), S::system);
    model->setSearchesContent(false);  // no change, nothing to do
    EXPECT_EQ(index.searches.size(), searched);
}

TEST_F(FileSearchModelTest, AScopeNotOfferedIsKeptAndComesBackIntoEffect)
{
    model->setSearchesContent(true);
    model->setScope(S::all);
    model->folder = folderAt(QStringLiteral("/Applications/Tool.app"));
    EXPECT_EQ(model->scope(), S::all);
    EXPECT_EQ(model->effectiveScope(), S::files);
    model->folder = nullptr;
    EXPECT_EQ(model->effectiveScope(), S::all);
}

TEST_F(FileSearchModelTest, EqualAssignmentsStartNoSearch)
{
    type(QStringLiteral("report"));
    const std::size_t searched = index.searches.size();
    model->setScope(model->scope());
    model->setPanelOptions(model->panelOptions());
    EXPECT_EQ(index.searches.size(), searched);

    FileSearchOptions newest;
    newest.order = FileSearchOrder::newest;
    model->setPanelOptions(newest);
    EXPECT_EQ(index.searches.size(), searched + 1);
    model->setScope(S::system);  // no names in this scope
    model->setScope(S::files);
    EXPECT_EQ(index.searches.size(), searched + 2);
}

TEST_F(FileSearchModelTest, ChangingTheScopeReusesTheNamesOfTheQuery)
{
    model->setSearchesContent(true);
    type(QStringLiteral("report"));
    answerNames({QStringLiteral("/n/report")});
    const std::size_t searched = index.searches.size();
    model->setScope(S::all);
    EXPECT_EQ(index.searches.size(), searched);  // the compact panel keeps the names
    EXPECT_TRUE(shown().contains(QStringLiteral("/n/report")));
    EXPECT_TRUE(model->searchingContent());

    // Kinds from the strip change with the scope: the names are searched again.
    model->toggleFileKind(FileSearchKind::documents, true);
    answerNames({QStringLiteral("/n/report")});
    const std::size_t withKinds = index.searches.size();
    model->setScope(S::files);
    EXPECT_EQ(index.searches.size(), withKinds + 1);
    EXPECT_EQ(index.searches.back().options.kinds, std::set<FileSearchKind>{FileSearchKind::documents});
}

TEST_F(FileSearchModelTest, ToggledKindsFollowTheirRules)
{
    using K = FileSearchKind;
    struct Step {
        K kind;
        std::set<K> expected;
    };
    const Step steps[] = {
        {K::documents, {K::documents}},
        {K::images, {K::documents, K::images}},
        {K::folders, {K::folders}},
        {K::folders, {}},
        {K::documents, {K::documents}},
        {K::folders, {K::folders}},
        {K::pdf, {K::pdf}},
        {K::pdf, {}},
        {K::video, {K::video}},
        {K::any, {}},
    };
    for (const Step& step : steps) {
        model->toggleFileKind(step.kind, false);
        EXPECT_EQ(model->panelOptions().kinds, step.expected) << step.kind.rawValue().toStdString();
    }
}

TEST_F(FileSearchModelTest, StripKindsCountOnlyInTheFilesScope)
{
    model->setSearchesContent(true);
    model->setScope(S::all);
    type(QStringLiteral("report"));
    model->toggleFileKind(FileSearchKind::documents, true);
    EXPECT_TRUE(model->fileScopeKinds());
    EXPECT_EQ(model->panelOptions().kinds, std::set<FileSearchKind>{FileSearchKind::documents});
    EXPECT_TRUE(model->kindsThatApply().empty());
    EXPECT_FALSE(model->hasPanelFilters());
    EXPECT_TRUE(index.searches.back().options.kinds.empty());

    model->setScope(S::files);
    EXPECT_TRUE(model->hasPanelFilters());
    EXPECT_EQ(index.searches.back().options.kinds, std::set<FileSearchKind>{FileSearchKind::documents});

    // Toggling documents in the controls outside the files scope: the options stay, the kinds now
    // count everywhere, and the search runs again.
    model->setScope(S::all);
    const std::size_t searched = index.searches.size();
    const int focus = model->focusToken.value();
    model->toggleFileKind(FileSearchKind::documents, false);
    EXPECT_EQ(model->panelOptions().kinds, std::set<FileSearchKind>{FileSearchKind::documents});
    EXPECT_FALSE(model->fileScopeKinds());
    EXPECT_TRUE(model->hasPanelFilters());
    EXPECT_EQ(index.searches.size(), searched + 1);
    EXPECT_EQ(index.searches.back().options.kinds, std::set<FileSearchKind>{FileSearchKind::documents});
    EXPECT_EQ(model->focusToken.value(), focus + 1);
}

TEST_F(FileSearchModelTest, AFolderKindSearchesNoContents)
{
    model->setSearchesContent(true);
    model->setScope(S::all);
    model->toggleFileKind(FileSearchKind::folders, false);
    type(QStringLiteral("report"));
    EXPECT_FALSE(model->searchingContent());
    advance(1);
    EXPECT_TRUE(content.searches.empty());
}

TEST_F(FileSearchModelTest, ClearingTheFiltersKeepsTheOrder)
{
    FileSearchOptions options;
    options.kinds = {FileSearchKind::images};
    options.modified = FileSearchModified::custom;
    options.dateBounds = FileSearchBounds{1.0, 2.0};
    options.size = FileSearchSize::large;
    options.order = FileSearchOrder::newest;
    model->setPanelOptions(options);
    model->setFilterFolder(QStringLiteral("/home/u/docs"));
    model->toggleFileKind(FileSearchKind::images, true);
    model->toggleFileKind(FileSearchKind::images, true);
    ASSERT_TRUE(model->hasPanelFilters());

    model->clearPanelFilters();
    FileSearchOptions expected;
    expected.order = FileSearchOrder::newest;
    EXPECT_EQ(model->panelOptions(), expected);
    EXPECT_FALSE(model->filterFolder.value());
    EXPECT_FALSE(model->fileScopeKinds());
    EXPECT_EQ(index.searches.back().options, expected);

    // The order alone is no filter, but it can be saved.
    EXPECT_FALSE(model->hasPanelFilters());
    EXPECT_TRUE(model->canSaveFilters());
    model->setPanelOptions(FileSearchOptions{});
    EXPECT_FALSE(model->canSaveFilters());
    EXPECT_FALSE(model->saveFilters(QStringLiteral("nothing")));
}

TEST_F(FileSearchModelTest, SavedFiltersAreNamedOnceAndBringTheirFolderBack)
{
    FileSearchOptions pdfs;
    pdfs.kinds = {FileSearchKind::pdf};
    model->setPanelOptions(pdfs);
    model->setFilterFolder(QStringLiteral("/home/u/papers"));
    int published = 0;
    Subscription watching = model->savedSearches.subscribe([&](const SavedFileSearches&) { ++published; });
    EXPECT_TRUE(model->saveFilters(QStringLiteral(" Papers ")));
    EXPECT_FALSE(model->saveFilters(QStringLiteral("PAPERS")));
    EXPECT_FALSE(model->saveFilters(QStringLiteral("  ")));
    EXPECT_EQ(published, 2);  // the first call on subscribing, then the one save
    ASSERT_EQ(model->savedSearches.value().items().size(), 1u);
    const SavedFileSearch saved = model->savedSearches.value().items()[0];
    EXPECT_EQ(saved.name, QStringLiteral("Papers"));
    EXPECT_EQ(saved.folder, QStringLiteral("/home/u/papers"));
    EXPECT_EQ(saved.options.kinds, pdfs.kinds);
    EXPECT_EQ(SavedFileSearches(&defaults).items().size(), 1u);  // stored

    // Applying it inside an entered folder leaves the folder and searches from page one.
    model->clearPanelFilters();
    model->toggleExpanded();
    model->loadMore();
    model->folder = folderAt(QStringLiteral("/home/u/other"));
    model->returnPoints.push_back(
        {std::nullopt, QString(), S::files, LauncherRow::ID::file(QStringLiteral("/home/u/other")), 60});
    model->applySavedFilters(saved);
    EXPECT_FALSE(model->folder.value());
    EXPECT_TRUE(model->returnPoints.empty());
    ASSERT_TRUE(model->filterFolder.value());
    EXPECT_EQ(model->filterFolder.value()->path(), QStringLiteral("/home/u/papers"));
    EXPECT_EQ(model->panelOptions().kinds, pdfs.kinds);
    EXPECT_EQ(model->pageLimit(), 60);
    EXPECT_EQ(index.searches.back().limit, 61);
    EXPECT_EQ(index.searches.back().folder(), QStringLiteral("/home/u/papers"));
    ASSERT_FALSE(index.coverageQuestions.empty());
    EXPECT_EQ(index.coverageQuestions.back().first, QStringLiteral("/home/u/papers"));
}

TEST_F(FileSearchModelTest, ExpandingSearchesBothSourcesForAPage)
{
    model->setSearchesContent(true);
    model->setScope(S::all);
    type(QStringLiteral("report"));
    answerNames({QStringLiteral("/n/a")});
    answerContent({QStringLiteral("/c/b")});
    const int focus = model->focusToken.value();

    model->toggleExpanded();
    EXPECT_TRUE(model->isExpanded());
    EXPECT_TRUE(model->usesPanelResults());
    EXPECT_EQ(index.searches.back().limit, 61);
    EXPECT_TRUE(index.searches.back().options.showsMetadata);
    advance(0.08);
    EXPECT_EQ(content.searches.back().limit, 61);
    EXPECT_EQ(model->focusToken.value(), focus + 1);

    // Collapsing keeps the paged results; expanding again asks for the metadata it lacks.
    answerNames({QStringLiteral("/n/a")});
    content.searches.back().answer(hits({QStringLiteral("/c/b")}));
    const std::size_t names = index.searches.size(), contents = content.searches.size();
    model->toggleExpanded();
    EXPECT_TRUE(model->usesPanelResults());
    EXPECT_EQ(index.searches.size(), names);
    model->toggleExpanded();
    EXPECT_EQ(index.searches.size(), names + 1);
    advance(0.08);
    EXPECT_EQ(content.searches.size(), contents + 1);
}

TEST_F(FileSearchModelTest, FilterVisibilityIsStoredOnEveryAssignment)
{
    EXPECT_TRUE(model->showsPanelFilters());
    EXPECT_FALSE(model->filtersOnTop());
    model->setShowsPanelFilters(false);
    model->setFiltersOnTop(true);
    EXPECT_EQ(defaults.boolean(FileSearchModel::panelFiltersVisibleKey), false);
    EXPECT_EQ(defaults.boolean(FileSearchModel::panelFiltersOnTopKey), true);

    auto again = makeModel();
    EXPECT_FALSE(again->showsPanelFilters());
    EXPECT_TRUE(again->filtersOnTop());

    // A stored value of another type reads as absent.
    MemoryUserDefaults odd;
    odd.setString(FileSearchModel::panelFiltersVisibleKey, QStringLiteral("no"));
    EXPECT_TRUE(makeModel(&odd)->showsPanelFilters());

    // Without a store nothing is read or written.
    FileSearchModel bare(index, content, nullptr);
    bare.setShowsPanelFilters(false);
    EXPECT_FALSE(bare.showsPanelFilters());
    EXPECT_TRUE(bare.savedSearches.value().items().empty());
    FileSearchOptions order;
    order.order = FileSearchOrder::newest;
    bare.setPanelOptions(order);
    EXPECT_TRUE(bare.saveFilters(QStringLiteral("kept in memory")));
    EXPECT_EQ(defaults.keys().size(), 2);
}

TEST_F(FileSearchModelTest, TheSearchFolderAndConflictsFollowTheTwoFolders)
{
    struct Case {
        const char* name;
        std::optional<QString> entered;
        std::optional<QString> filter;
        std::optional<QString> searched;
        bool conflict;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt, false},
        {"entered only", QStringLiteral("/a"), std::nullopt, QStringLiteral("/a"), false},
        {"filter only", std::nullopt, QStringLiteral("/b"), QStringLiteral("/b"), false},
        {"filter inside", QStringLiteral("/a"), QStringLiteral("/a/b"), QStringLiteral("/a/b"), false},
        {"the same folder", QStringLiteral("/a"), QStringLiteral("/a"), QStringLiteral("/a"), false},
        {"entered inside", QStringLiteral("/a/b"), QStringLiteral("/a"), QStringLiteral("/a/b"), false},
        {"a name that only begins alike", QStringLiteral("/a"), QStringLiteral("/ab"), QStringLiteral("/a"), true},
        {"unrelated", QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/a"), true},
        {"the root holds everything", QStringLiteral("/"), QStringLiteral("/b"), QStringLiteral("/b"), false},
        {"a network path resolved to its mount", QStringLiteral("/mnt/share"), QStringLiteral("/net/share/x"),
         QStringLiteral("/net/share/x"), false},
    };
    index.resolvedPaths.insert(QStringLiteral("/net/share/x"), QStringLiteral("/mnt/share/x"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->folder = c.entered ? folderAt(*c.entered) : nullptr;
        model->filterFolder = c.filter ? folderAt(*c.filter) : nullptr;
        const FileSearchModel::Folder searched = model->searchFolder();
        EXPECT_EQ(searched ? std::optional(searched->path()) : std::nullopt, c.searched);
        EXPECT_EQ(model->hasConflictingFolders(), c.conflict);
    }

    // Conflicting folders search nothing and say why.
    model->setSearchesContent(true);
    model->setScope(S::all);
    model->folder = folderAt(QStringLiteral("/a"));
    model->filterFolder = folderAt(QStringLiteral("/b"));
    const std::size_t searched = index.searches.size();
    type(QStringLiteral("report"));
    EXPECT_EQ(index.searches.size(), searched);
    EXPECT_EQ(model->directoryStatus(), FileNameSearch::DirectoryStatus::outsideFolder);
    EXPECT_FALSE(model->searchingContent());
}

TEST_F(FileSearchModelTest, AStaleCoverageAnswerIsIgnored)
{
    model->setFilterFolder(QStringLiteral("/a"));
    model->setFilterFolder(QStringLiteral("/b"));
    ASSERT_EQ(index.coverageQuestions.size(), 2u);
    index.coverageQuestions[0].second(true);
    EXPECT_EQ(model->selectedFolderIsIndexed.value(), std::nullopt);
    index.coverageQuestions[1].second(false);
    EXPECT_EQ(model->selectedFolderIsIndexed.value(), false);

    // The same answer again is not published again.
    int published = 0;
    Subscription watching = model->selectedFolderIsIndexed.subscribe([&](const std::optional<bool>&) { ++published; });
    model->refreshFolderCoverage();
    index.coverageQuestions.back().second(false);
    EXPECT_EQ(published, 1);

    // Indexed locations: a changed list asks again, an equal one does not.
    const std::size_t asked = index.coverageQuestions.size();
    model->setIndexedLocations({});
    EXPECT_EQ(index.coverageQuestions.size(), asked);
}
