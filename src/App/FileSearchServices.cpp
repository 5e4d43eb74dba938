#include "App/FileSearchServices.h"

#include "App/TestRuns.h"
#include "FileSearch/Content/ContentIndex.h"
#include "FileSearch/Content/ContentIndexing.h"
#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Panel/FileSearchController.h"
#include "FileSearch/Panel/FileSearchPanel.h"
#include "FileSearch/Panel/FileSearchViewStandIn.h"
#include "Platform/Host.h"
#include "Platform/UserDefaults.h"
#include "Shared/Config/ConfigStore.h"

#include <memory>
#include <type_traits>

namespace {

// A stand-in for a content index that does not answer the panel itself: it forwards the service
// calls, answers no content search and takes nothing from the name index.
template <typename Index>
class ContentIndexStandIn final : public ContentIndexing {
public:
    void start() override { Index::shared().start(); }
    void stop(bool deleteData) override { Index::shared().stop(deleteData); }
    void forgetTextlessPDFs() override { Index::shared().forgetTextlessPDFs(); }
    Published<int>& pendingCount() override { return Index::shared().pendingCount; }
    ObserverList<>& resultsDidChange() override { return Index::shared().resultsDidChange; }
    void search(const QString&, int, const std::optional<QString>&, const FileSearchOptions&, Locked<bool>,
                SearchCompletion completion) override
    {
        completion({});
    }
    void setSearchRoots(const QStringList& roots) override { Index::shared().setSearchRoots(roots); }
    void sync(const QHash<QString, FolderEntries>&) override {}
    void sync(const IndexedFolders&) override {}
    void sync(const QStringList&, const std::vector<Scope>&) override {}
    void removeMissing(const IndexedFolders&, const std::vector<Scope>&) override {}
    void prune(const QStringList&) override {}
};

// The shared content index as the search panel uses it: the index itself when it answers the
// panel, else the stand-in. The process keeps the index; the pointer owns nothing.
template <typename Index = ContentIndex>
std::shared_ptr<ContentIndexing> sharedContentIndex()
{
    if constexpr (std::is_base_of_v<ContentIndexing, Index>)
        return std::shared_ptr<ContentIndexing>(&Index::shared(), [](ContentIndexing*) {});
    else
        return std::make_shared<ContentIndexStandIn<Index>>();
}

class ControllerFileSearch final : public DelegateServices::FileSearch {
public:
    ControllerFileSearch() : m_controller(ConfigStore::shared(), environment()) {}

    void applyConfig() override { m_controller.applyConfig(); }
    void show(Point at) override { m_controller.show(at); }
    void summon(Point at) override { m_controller.summon(at); }
    bool panelLoaded() const override { return m_controller.panelLoaded(); }
    bool panelVisible() const override { return m_controller.panelVisible(); }
    std::shared_ptr<DelegateServices::ClipboardEmbedding> clipboardHost() override
    {
        return std::make_shared<FileSearchClipboardEmbedding>(m_controller.clipboardHost());
    }

private:
    static FileSearchController::Environment environment()
    {
        FileSearchController::Environment e;
        e.index = FileIndex::shared();
        e.contentIndex = sharedContentIndex();
        e.selfTest = SelfTest::isRequested();
        e.defaults = e.selfTest ? nullptr : &Host::current().userDefaults();
        e.makeView = [](FileSearchModel& model, FileIndexing&, ContentIndexing&) { return new FileSearchViewStandIn(model); };
        return e;
    }

    FileSearchController m_controller;
};

} // namespace

std::unique_ptr<DelegateServices::FileSearch> makeControllerFileSearch() { return std::make_unique<ControllerFileSearch>(); }
