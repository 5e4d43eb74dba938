#include "App/FileSearchServices.h"

#include "App/TestRuns.h"
#include "FileSearch/Content/ContentIndex.h"
#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Panel/FileQuickLook.h"
#include "FileSearch/Panel/FileSearchController.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchPanel.h"
#include "FileSearch/Panel/FileSearchView.h"
#include "FileSearch/Panel/FileSearchWindowGrip.h"
#include "Platform/UserDefaults.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/QuickLookView.h"

#include <QHBoxLayout>

#include <memory>

namespace {

// The panel's root view with the window grip in its header.
QWidget* makeSearchView(FileSearchModel& model, FileIndexing& index, ContentIndexing& content)
{
    FileSearchView::selfTestRequested() = [] { return SelfTest::isRequested(); };
    auto* view = new FileSearchView(model, index, content);
    auto* layout = new QHBoxLayout(view->gripSlot());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(new FileSearchWindowGrip(12, [&model] { model.toggleExpanded(); }));
    layout->addStretch();
    return view;
}

// The shared content index as the search panel uses it. The process keeps the index; the pointer
// owns nothing.
std::shared_ptr<ContentIndexing> sharedContentIndex()
{
    return std::shared_ptr<ContentIndexing>(&ContentIndex::shared(), [](ContentIndexing*) {});
}

class ControllerFileSearch final : public DelegateServices::FileSearch {
public:
    ControllerFileSearch() : m_controller(ConfigStore::shared(), environment())
    {
        // Quick Look (here and in the clipboard's previews) shows Office documents' text.
        QuickLookView::setDocumentText(FileQuickLook::officeDocumentText());
    }

    void applyConfig() override { m_controller.applyConfig(); }
    void show(Point at) override { m_controller.show(at); }
    void summon(Point at) override { m_controller.summon(at); }
    bool panelLoaded() const override { return m_controller.panelLoaded(); }
    bool panelVisible() const override { return m_controller.panelVisible(); }
    std::shared_ptr<DelegateServices::ClipboardEmbedding> clipboardHost() override
    {
        return std::make_shared<FileSearchClipboardEmbedding>(m_controller.clipboardHost());
    }
    FileSearchController& controller() { return m_controller; }

private:
    static FileSearchController::Environment environment()
    {
        FileSearchController::Environment e;
        e.index = FileIndex::shared();
        e.contentIndex = sharedContentIndex();
        e.selfTest = SelfTest::isRequested();
        e.defaults = e.selfTest ? nullptr : &UserDefaults::current();
        e.makeView = [](FileSearchModel& model, FileIndexing& index, ContentIndexing& content) {
            return makeSearchView(model, index, content);
        };
        return e;
    }

    FileSearchController m_controller;
};

}  // namespace

std::unique_ptr<DelegateServices::FileSearch> makeControllerFileSearch() { return std::make_unique<ControllerFileSearch>(); }

FileSearchController* fileSearchController(DelegateServices::FileSearch* search)
{
    auto* made = dynamic_cast<ControllerFileSearch*>(search);
    return made ? &made->controller() : nullptr;
}
