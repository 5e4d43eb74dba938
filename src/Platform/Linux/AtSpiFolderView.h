#pragma once

#include "Platform/Linux/AtSpiClient.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// What a window of another application tells over AT-SPI about the folder it shows: an open or
// save dialog (a toolkit's file chooser) with its current folder, or a file manager's window with
// its location. Toolkits tell it in different ways, all read here and nowhere else:
// - a path bar: toggle or radio buttons named "/", then one per folder, the shown one checked
//   (GTK 2's file chooser and pcmanfm); or, as GTK 3 lists its bar, from the deepest folder up to
//   a root button named in the user's language ("File System Root"); or GTK 4's path bar (a filler
//   named "GtkPathBar"), push buttons from the root's icon down, the shown one pressed, each
//   holding its folder's label;
// - KDE's location bar: its editable box and the check box that switches to it, then a button for
//   the place the folder is in (the home folder, the root, one of the user's places) and one for
//   each folder below it (Dolphin);
// - a combo box or line naming the folder's absolute path or file URL (Qt's file dialog's
//   "look in" box, location entries of GTK and KDE programs);
// - the role "file chooser" (GTK 3's file chooser), a filler named "GtkFileChooserWidget" in the
//   window (GTK 4's), or a dialog that names its folder (Qt's).
// Only a folder that exists is answered. The walk goes down the window a level at a time, asking
// the objects of a level together (in rounds of `roundLimit` requests), so that on a busy computer
// it waits for the application a few times per level rather than once per object; lists, tables
// and menus (their children are items) and objects that hold nothing below them (labels, images,
// buttons) are not gone into. It is bounded in objects, depth and time: each request waits at
// most the call time-out (the n-th of a round n times it), the whole walk ends at its deadline,
// and `silentLimit` requests in a row that time out end it (the application is not answering; a
// busy computer lets one answer come late now and then).
struct AtSpiFolderView {
    bool isFileDialog = false;
    // A toolkit's file chooser (GTK's): its location line opens with a key (Control+L) and takes a
    // typed path.
    bool isFileChooser = false;
    std::optional<QString> folder;  // absolute, cleaned, an existing folder
    // The window's default button (the one Return presses), where it has one.
    std::optional<AtSpiRef> defaultButton;
    bool operator==(const AtSpiFolderView&) const = default;

    // The most objects visited and how deep the walk goes below the window's top-level object
    // (GTK 4's chooser holds its path bar 13 levels down).
    static constexpr int objectLimit = 300;
    static constexpr int depthLimit = 16;
    static constexpr int silentLimit = 3;
    static constexpr int roundLimit = 8;

    // Reads the view under a window's top-level object: each request waits at most `callTimeout`
    // seconds, and nothing is asked after `deadline`. `complete`, when given, tells whether the
    // walk had every answer in time (no request timed out, the deadline did not cut it short).
    static AtSpiFolderView read(AtSpiClient& client, const AtSpiRef& top, double callTimeout, AtSpiClient::Deadline deadline,
                                bool* complete = nullptr);

    // The folder a path bar shows, from its buttons in order (name, checked): the names from the
    // root button "/" up to the checked one (the last when none is); a bar whose last button is
    // "/" the other way round. A bar with no "/" at either end and a checked button before its last
    // is read as GTK 3's: the last button its root, whatever its name. None otherwise.
    static std::optional<QString> pathBarFolder(const std::vector<std::pair<QString, bool>>& buttons);
    // The folder that KDE's location bar shows: `crumbs` from the place's button down, `places`
    // the folders the first button may stand for. Only an existing folder that one place alone
    // gives; none otherwise.
    static std::optional<QString> placeCrumbsFolder(const QStringList& crumbs, const QStringList& places);
    // The folders a place's button of this title may stand for: the user's places of that title
    // (KDE's user-places.xbel), else the home folder and the root.
    static QStringList placeFolders(const QString& title);
    // The existing folder that a name or text stands for: an absolute path or a file URL; none
    // for anything else (a file name, a relative path, a file, a folder that is not there).
    static std::optional<QString> existingFolder(const QString& text);
};
