#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Platform/Sim/SimApplication.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTemporaryDir;

// The file manager: one window showing a real folder on disk. Its file list (role "AXList") is the
// focused element, and the script chooses what is selected in it. Keys act as they do in the Mac's
// file manager (repeats too); keys without an entry do nothing:
//   ⌘C     the selected items' file URLs go to the general pasteboard, copyDelay later on the host
//          clock (the file manager is not instant); nothing when nothing is selected
//   ⌘V     copies the pasteboard's files into the shown folder; ⌘⌥V moves them. Nothing is ever
//          overwritten: a taken name gets a number ("a 2.txt"). The pasted items become the selection.
//   ⌘↓     shows the selected folder; ⌘↑ the enclosing folder, with the folder left selected
//   ⌘⌫     moves the selection into the Trash folder
//   Return with one item selected starts renaming it: a text field holding the name (the part before
//          the extension selected) takes the focus and edits as a text field does; Return commits,
//          Esc cancels; an empty, taken or slashed name is refused and the field stays.
class SimFinder final : public SimTextApplication {
public:
    static QString defaultBundleID() { return QStringLiteral("com.apple.finder"); }
    static QString defaultName() { return QStringLiteral("Finder"); }
    static constexpr Duration defaultCopyDelay = std::chrono::milliseconds(50);

    SimFinder(SimWorld& world, SimDesktop::Application record);
    ~SimFinder() override;

    void handle(const Event& event) override;
    // The rename field while renaming, else none.
    std::optional<AXUIElement> field() const override;

    // Shows a folder (an absolute path) with nothing selected; ends a rename.
    void show(const QString& folder);
    QString folder() const;
    // Selects items of the shown folder by name.
    void select(const QStringList& names);
    QStringList selection() const;
    void setCopyDelay(Duration delay);
    // Where ⌘⌫ moves items; a folder of the Finder's own (gone with it) until one is set.
    void setTrash(const QString& folder);
    QString trash() const;

    AXUIElement window() const { return m_window; }
    AXUIElement fileList() const { return m_list; }

protected:
    bool multiLine() const override { return false; }

private:
    void copySelection();
    void paste(bool move);
    void openSelection();
    void showEnclosingFolder();
    void trashSelection();
    void startRename();
    void endRename(bool commit);

    AXUIElement m_window;
    AXUIElement m_list;
    QString m_folder;
    QStringList m_selection;
    std::optional<AXUIElement> m_renameField;
    QString m_renamed;  // the name being renamed
    Duration m_copyDelay = defaultCopyDelay;
    QString m_trash;
    std::unique_ptr<QTemporaryDir> m_ownTrash;
    Lifetime m_lifetime;  // last: delayed pasteboard writes run only while it lasts
};
