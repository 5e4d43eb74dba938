#include "App/SelfTestSearchLink.h"

#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Index/FileMatcher.h"
#include "FileSearch/Panel/FileSearchController.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchPanel.h"
#include "Platform/WindowServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

namespace {

FileRowButton rowButton(SelfTest::FileSearch::RowButton button)
{
    switch (button) {
    case SelfTest::FileSearch::RowButton::reveal: return FileRowButton::reveal;
    case SelfTest::FileSearch::RowButton::copy: return FileRowButton::copy;
    case SelfTest::FileSearch::RowButton::remove: return FileRowButton::delete_;
    }
    return FileRowButton::reveal;
}

// The keys the groups hand to the panel.
std::optional<int> qtKey(std::uint16_t macKeyCode)
{
    switch (macKeyCode) {
    case 36: return Qt::Key_Return;
    case 53: return Qt::Key_Escape;
    default: return std::nullopt;
    }
}

SelfTest::FileSearch::Result record(const FileSearchResult& result) { return {result.path, result.name, result.isDirectory}; }

class ControllerSelfTestFileSearch final : public SelfTest::FileSearch {
public:
    explicit ControllerSelfTestFileSearch(FileSearchController& controller) : m_controller(controller) { }

    bool isBuilt() const override { return true; }
    bool panelLoaded() const override { return m_controller.panelLoaded(); }
    bool panelVisible() override { return m_controller.panelLoaded() && m_controller.panel().isVisible(); }
    // Key as the panel counts it, and holding the keyboard as the window system reports it: the panel
    // counts itself key as soon as it asks, and keys posted before the window manager has given it the
    // focus reach another window.
    // The window server is asked too: the program hears of a focus change only after it happened,
    // and still names the panel as the focus window for a moment after the keyboard went elsewhere.
    bool panelKey() override
    {
        const QWindow* window = panelVisible() ? m_controller.panel().windowHandle() : nullptr;
        return window && m_controller.panel().isKey() && QGuiApplication::focusWindow() == window
               && WindowServer::current().holdsKeyboard(*window);
    }
    std::optional<std::int64_t> panelWindowNumber() override
    {
        if (!m_controller.panelLoaded()) return std::nullopt;
        const QWindow* window = m_controller.panel().windowHandle();
        if (!window) return std::nullopt;
        // The number the window server lists it under.
        return WindowServer::current().windowNumber(*window);
    }
    QString query() override { return m_controller.model().query(); }
    void setQuery(const QString& query) override { m_controller.model().setQuery(query); }
    std::vector<QString> results() override
    {
        std::vector<QString> paths;
        for (const FileSearchResult& r : m_controller.model().results()) paths.push_back(r.path);
        return paths;
    }
    std::vector<Result> resultItems() override
    {
        std::vector<Result> out;
        for (const FileSearchResult& r : m_controller.model().results()) out.push_back(record(r));
        return out;
    }
    int selection() override { return m_controller.model().selection.value(); }
    bool finderAccessDenied() override { return m_controller.model().finderAccessDenied.value(); }
    void show(Point at) override { m_controller.show(at); }
    void summon(Point at) override { m_controller.summon(at); }
    void hide() override { m_controller.hide(); }
    QString currentQuery() override { return m_controller.currentQuery(); }
    std::optional<QString> confirmingDelete() override { return m_controller.confirmingDelete(); }
    Point rowCenter(int row) override { return m_controller.rowCenter(row); }
    std::optional<Point> buttonCenter(RowButton button, const QString& path) override
    {
        // A button counts as shown only while its frame is recorded.
        if (!m_controller.model().buttonFrames.contains(FileRowButton::Slot{path, rowButton(button)})) return std::nullopt;
        return m_controller.buttonCenter(rowButton(button), path);
    }
    std::optional<std::uint32_t> buttonFill(RowButton button, const QString& path) override
    {
        const std::optional<QColor> colour = m_controller.buttonFill(rowButton(button), path);
        if (!colour) return std::nullopt;
        return std::uint32_t(colour->rgb() & 0xFFFFFF);
    }

    bool fieldFocused() override { return panelKey() && field(); }
    QString fieldText() override
    {
        QLineEdit* f = field();
        return f ? f->text() : QString();
    }
    bool insertText(const QString& text) override
    {
        QLineEdit* f = field();
        if (!f) return false;
        // As an input method commits text: it takes the place of the selection.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(f, &commit);
        return true;
    }
    bool sendKeyToPanel(std::uint16_t keyCode, const QString& text) override
    {
        if (!m_controller.panelLoaded()) return false;
        QWindow* window = m_controller.panel().windowHandle();
        const std::optional<int> key = qtKey(keyCode);
        if (!window || !key) return false;
        // The window's own dispatch hands it to the widget holding the keyboard.
        QKeyEvent press(QEvent::KeyPress, *key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, *key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &release);
        return true;
    }
    Subscription observeTrash(std::function<void(const QString&, const QString&)> observer) override
    {
        return m_controller.addTrashObserver(std::move(observer));
    }
    void searchIndex(const QString& query, int limit, std::function<void(std::vector<Result>)> completion) override
    {
        FileNameRequest request;
        request.query = FileMatcher::Query(query);
        request.limit = limit;
        FileIndex::shared()->searchPage(
            std::move(request), [] { return false; },
            [completion = std::move(completion)](const FileNameSearch::Page& page) {
                std::vector<Result> out;
                for (const FileSearchResult& r : page.results) out.push_back(record(r));
                MainQueue::async([completion, out] { completion(out); });
            });
    }

private:
    QLineEdit* field() const
    {
        if (!m_controller.panelLoaded()) return nullptr;
        return qobject_cast<QLineEdit*>(m_controller.panel().focusWidget());
    }

    FileSearchController& m_controller;
};

}  // namespace

std::shared_ptr<SelfTest::FileSearch> makeSelfTestFileSearch(FileSearchController& controller)
{
    return std::make_shared<ControllerSelfTestFileSearch>(controller);
}
