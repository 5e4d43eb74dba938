#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Platform/Sim/SimAppleEvents.h"
#include "Platform/Sim/SimApplication.h"

#include <QString>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;

// The file manager: browser windows each showing a real folder on disk, as the Mac's file manager
// describes them through accessibility: the window's identifier "FinderWindow", its title (the
// folder's name), its document (the folder's file URL, which the script can take away), its
// number and its close button; the front one is the application's main and focused window, and the
// application lists its windows front to back. Opening a folder (the workspace's open) brings
// forward the window showing it or opens a new one on it; revealing files does the same for their
// folder and selects them. Keys act on the front browser window. Its file view is the focused element, in the
// style the script chooses, each listing the folder's items (answering "AXURL"; folders with a
// trailing separator) at the depth that style puts them:
//   icon     identifier "IconView", role "AXList": the items are its children
//   list     identifier "ListView", role "AXOutline": rows, whose cells are the items
//   gallery  identifier "GalleryView", role "AXScrollArea": a strip group holding the items
//   bare     no identifier, role "AXList": the items are its children
// An info window (another identifier) can take the focus while the browser stays the main window.
// The file manager answers the Apple Event "core"/"getd" for the URL of the target folder of a
// window given by its number ("cwin" by "ID  ", then "fvtg", then "pURL") with the shown folder's
// file URL, and an unknown window with errAENoSuchObject; scripted, it does not answer at all.
// The script chooses what is selected in the view. Keys act as they do in the Mac's file manager
// (repeats too); keys without an entry do nothing:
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

    // Shows a folder (an absolute path) in the front window with nothing selected; ends a rename.
    // Opens a window when none is open.
    void show(const QString& folder);
    // Brings forward the window showing a folder (an absolute path), or opens a new window on it,
    // with nothing selected; ends a rename.
    void open(const QString& folder);
    // Whether `open` shows a folder in a new tab of the front window (whose title becomes the
    // folder's) instead of a new window, as a file manager with tabs does; off by default.
    void setOpensInTabs(bool tabs);
    // The browser windows, front to back.
    std::vector<AXUIElement> windows() const;
    // Closes every browser window (the Finder keeps running with none open).
    void closeWindows();
    QString folder() const;
    // Selects items of the shown folder by name.
    void select(const QStringList& names);
    QStringList selection() const;
    void setCopyDelay(Duration delay);
    // Where ⌘⌫ moves items; a folder of the Finder's own (gone with it) until one is set.
    void setTrash(const QString& folder);
    QString trash() const;

    // The front browser window.
    AXUIElement window() const;
    std::uint32_t windowNumber() const { return SimApplication::windowNumber(window()); }
    // The focused file view (its element is made anew when the style changes).
    AXUIElement fileList() const;

    enum class ViewStyle { icon, list, gallery, bare };
    void setViewStyle(ViewStyle style);
    // Whether the window's "AXDocument" is there.
    void setDocumentShown(bool shown);
    // What the view lists in place of the folder's items (absent: the folder's items again).
    void setListedItems(std::optional<QList<QUrl>> items);
    // An info window takes the focus (a field in it is the focused element); closing it gives the
    // focus back to the file view.
    void showInfoWindow();
    void closeInfoWindow();
    AXUIElement infoWindow() const;
    // Whether Apple Events get an answer, and a reply text given in place of the folder's URL.
    void setAnswersAppleEvents(bool answers);
    void setAppleEventReply(std::optional<QString> text);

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
    void buildView();
    SimAppleEvents::Answer answer(const AppleEvent& event);

    // Makes a window (cascading from the others) and takes it as the front one; under the lock or
    // at construction.
    void openWindow();
    // The front browser window as the window server orders them (a click or a raise may have
    // changed it, a close button may have taken it away); under the lock.
    void followFront();
    // Makes another browser window the front one, keeping the current one's state; under the lock.
    void bringForward(std::size_t other);
    // Shows the folder in the front window (which exists); under the lock.
    void showHere(const QString& folder);

    // A browser window behind the front one, with what it shows.
    struct Browser {
        AXUIElement window;
        AXUIElement list;
        QString folder;
        QStringList selection;
    };
    std::vector<Browser> m_others;
    // The front browser window and what it shows, as the window server orders them now.
    Browser frontShown() const;
    AXUIElement m_window;
    AXUIElement m_list;
    ViewStyle m_style = ViewStyle::icon;
    bool m_documentShown = true;
    bool m_opensInTabs = false;
    std::optional<QList<QUrl>> m_listedItems;
    std::optional<AXUIElement> m_infoWindow;
    bool m_answersAppleEvents = true;
    std::optional<QString> m_appleEventReply;
    QString m_folder;
    QStringList m_selection;
    std::optional<AXUIElement> m_renameField;
    QString m_renamed;  // the name being renamed
    Duration m_copyDelay = defaultCopyDelay;
    QString m_trash;
    std::unique_ptr<QTemporaryDir> m_ownTrash;
    Lifetime m_lifetime;  // last: delayed pasteboard writes run only while it lasts
};
