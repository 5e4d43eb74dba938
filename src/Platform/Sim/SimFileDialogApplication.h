#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Platform/Sim/SimApplication.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A document application that shows the Mac's open and save dialogs, as they describe themselves
// through accessibility and answer keys. Its document window holds a text area. The dialog
// (identifier "open-panel" or "save-panel") shows a real folder on disk and is presented as a
// window of its own, as a sheet of the document window listed in "AXSheets", or as a sheet listed
// only among the window's "AXChildren". Its content is a split group with a splitter; that content
// may belong to a panel service, a process of its own, which then receives the dialog's keys (keys
// reaching the application itself then do nothing in the dialog).
//
// The dialog's keys, from its own behaviour table:
//   ⌘⇧G    opens the go-to-folder sheet ("GoToWindow", attached to the dialog), whose text field
//          ("PathTextField") takes the focus and edits as a text field does; the sheet is then the
//          application's focused window
//   Return in the sheet: with a selected suggestion row, the dialog shows that folder and the sheet
//          closes; with none, a typed path of an existing folder is shown likewise; else nothing
//   Esc    in the sheet closes it
// Whenever the field's text changes (typed, or written through accessibility) the sheet lists,
// `suggestionDelay` later on the host clock, its suggestions for the path: in a scroll area, a
// table whose rows hold a cell carrying the suggested folder's full path as "AXIdentifier". The
// suggestions are the folders beside the typed one whose names begin with its last component,
// the typed folder itself first when it exists, and that row selected ("AXSelected").
//
// Failure is scripted in the behaviour: the sheet never appears, no row is ever selected, other
// rows listed ahead of the exact one, at most so many rows, answers that come late (each
// accessibility request waits that long), and, when ⌘⇧G arrives, another application taking the
// front or the application quitting.
class SimFileDialogApplication final : public SimTextApplication {
public:
    static QString defaultBundleID() { return QStringLiteral("com.example.Pages"); }
    static QString defaultName() { return QStringLiteral("Pages"); }

    enum class Kind { open, save };
    enum class Presentation { window, sheet, childSheet };

    struct Behaviour {
        Duration suggestionDelay = std::chrono::milliseconds(120);
        int maxRows = 40;
        // Rows of other folders listed ahead of the exact one.
        int leadingRows = 0;
        bool sheetAppears = true;
        bool rowsSelect = true;
        // When ⌘⇧G arrives: this application comes to the front (its pid), or the application quits.
        std::optional<int> frontOnGoTo;
        bool quitsOnGoTo = false;
    };

    SimFileDialogApplication(SimWorld& world, SimDesktop::Application record);
    ~SimFileDialogApplication() override;

    void handle(const Event& event) override;
    std::optional<AXUIElement> field() const override;

    void setBehaviour(const Behaviour& behaviour);
    // Each accessibility request to this application waits this long (SimAccessibility::never: no answer).
    void setResponseDelay(Duration delay);

    // Shows the dialog on the document window showing `folder`, its content in a panel service
    // process of its own when `panelService`. A dialog already shown goes first.
    void showDialog(Kind kind, Presentation presentation, const QString& folder, bool panelService = false);
    void closeDialog();

    // Told of every folder the dialog comes to show, under the application's lock (it must not
    // call back into the application).
    void setFolderObserver(std::function<void(const QString&)> observer);
    // The folder the dialog shows (empty without a dialog).
    QString shownFolder() const;
    AXUIElement documentWindow() const { return m_document; }
    std::optional<AXUIElement> dialog() const;
    std::optional<AXUIElement> goToSheet() const;
    std::optional<AXUIElement> pathField() const;
    // The panel service's process id while one serves the dialog.
    std::optional<int> panelServicePID() const;

protected:
    bool multiLine() const override { return true; }

private:
    class PanelService;
    friend class PanelService;

    void dialogKey(const Event& event);
    void openGoToSheet();
    void closeGoToSheet();
    void showFolder(const QString& folder);
    void scheduleSuggestions();
    void listSuggestions(std::uint64_t generation);
    void focusDialogContent();

    AXUIElement m_document;
    AXUIElement m_textArea;
    Behaviour m_behaviour;
    std::optional<AXUIElement> m_dialog;
    std::optional<AXUIElement> m_content;  // what has the focus in the dialog
    std::optional<AXUIElement> m_sheet;
    std::optional<AXUIElement> m_field;
    std::optional<AXUIElement> m_table;
    std::vector<AXUIElement> m_rows;
    std::vector<QString> m_rowPaths;
    QString m_folder;
    std::shared_ptr<PanelService> m_service;
    std::uint64_t m_suggestionGeneration = 0;
    Subscription m_writes;
    std::function<void(const QString&)> m_folderObserver;
    Lifetime m_lifetime;  // last: delayed work runs only while it lasts
};
