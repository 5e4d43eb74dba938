#pragma once

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "FileSearch/Places/FinderSearchFolder.h"
#include "Platform/AXUIElement.h"
#include "Platform/EventFlags.h"
#include "Platform/RunningApplication.h"
#include "Shared/KeyStroke.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// Another application's open or save dialog that has the keyboard focus, and driving it to a
// folder through its own go-to-folder sheet: the path goes into the sheet's field, and Return is
// posted only once the sheet itself has selected the suggestion of exactly that folder. Keys go to
// the dialog's process alone (or to the process that draws its content), and only while the
// dialog, or its sheet, still has the focus in the front application. A toolkit's file chooser
// (fileChooserIdentifier) is driven through its location line instead; its keys (the one that
// opens the line, and Return in the line where the chooser tells no default button, as GTK 4's)
// go to the window with the keyboard focus, only while the window system tells that this is the
// dialog.
//
// focused(), isActive() and navigate() run on the main thread; folder() on any thread.
class FileDialogTarget {
public:
    enum class Navigation { confirmed, entered, failed };

    static constexpr double applicationTimeout = 0.12;
    static constexpr double elementTimeout = 0.15;
    static constexpr Duration fieldDeadline = std::chrono::seconds(2);
    static constexpr Duration rowDeadline = std::chrono::seconds(2);
    static constexpr Duration pollInterval = std::chrono::milliseconds(35);
    static constexpr int examinedRows = 20;
    // The time-out of the reads that find a Linux dialog's location field and default button: a
    // walk through the dialog's elements rather than one attribute.
    static constexpr double locationTimeout = 0.5;
    static constexpr KeyStroke goToFolderStroke{5, EventFlag::command | EventFlag::shift};
    static constexpr KeyStroke confirmStroke{36, 0};
    // The key that opens a toolkit file chooser's location line: Control+L on the desktop (where
    // the program's Command is the desktop's Control).
    static constexpr KeyStroke locationStroke{37, EventFlag::command};
    // How often that key is pressed at most: once opens the line; a second time opens it again
    // where the first closed a line that was open and focused (GTK's key toggles it), or where
    // the first opened nothing within strokeWait.
    static constexpr int locationStrokes = 2;
    static constexpr Duration strokeWait = std::chrono::milliseconds(600);
    // How often a chooser's default button is pressed at most for one path, and the wait between.
    static constexpr int locationPresses = 8;
    static constexpr Duration pressInterval = std::chrono::milliseconds(200);

    static inline const QString openPanelIdentifier = QStringLiteral("open-panel");
    static inline const QString savePanelIdentifier = QStringLiteral("save-panel");
    // A toolkit's file chooser (GTK's) that takes a typed path in a location line opened by
    // locationStroke, whether it tells its folder or shows no folder (recent files, a search).
    static inline const QString fileChooserIdentifier = QStringLiteral("file-chooser");
    static inline const QString goToSheetIdentifier = QStringLiteral("GoToWindow");
    static inline const QString pathFieldIdentifier = QStringLiteral("PathTextField");

    RunningApplication owner;
    AXUIElement application;
    AXUIElement panel;

    // The open or save dialog that has the focus in the front application: absent without
    // Accessibility, with the program itself in front, or when none is found.
    static std::optional<FileDialogTarget> focused();
    // The folder the dialog shows, where it tells it (as its document): a search started from the
    // dialog starts there. Titled with the folder's name; no window number.
    std::optional<FinderSearchFolder> shownFolder() const;
    // Whether the owner is still the active application and the dialog (or the window carrying
    // it) still its focused window; false once `cancel` is set.
    bool isActive(const CancellationFlag& cancel = {}) const;
    // The real folder the dialog should show for a path: a folder itself, a file's (or, unless a
    // folder is required, a package's) parent folder; absent when it cannot be read, does not
    // exist, or is a file or package while a folder is required. A file URL of the canonical path
    // marked as a folder.
    static std::optional<QUrl> folder(const QUrl& url, bool requiresDirectory);
    // Sends the dialog to a folder; a dialog that tells its folder (shownFolder()) has no go-to
    // sheet and is sent there through its location field and default button instead, confirmed
    // once it shows exactly that folder. `done` runs once, on the main thread, with the result. The
    // waits between polls run on the host scheduler without blocking the main thread. A set
    // `cancel` ends the navigation with `failed` at its next check.
    void navigate(const QUrl& to, std::function<void(Navigation)> done, CancellationFlag cancel = {}) const;

    // Whether an element is an open or save dialog (a file chooser too).
    static bool isDialog(const AXUIElement& element);
    // Whether the dialog is a file chooser whose location line opens with locationStroke.
    bool isFileChooser() const;
    // The chooser's line with the keyboard focus, where one has it: a text field in the dialog.
    std::optional<AXUIElement> focusedLocationLine() const;
    // The process that draws the dialog's content when it is not the owner's.
    std::optional<int> panelService() const;
    // One key stroke (down and up), marked as the program's own, to one process only.
    static void send(const KeyStroke& stroke, int pid);
    // The text field a dialog that tells its folder takes a location in (its file name or
    // location line): the first text field among its elements, three levels down at most.
    std::optional<AXUIElement> locationField() const;
    // Whether a window is the go-to-folder sheet of this dialog.
    bool isPathSheet(const AXUIElement& window) const;
    // The first of the sheet's first 20 suggestion rows that stands for exactly `url`'s folder.
    static std::optional<AXUIElement> exactRow(const AXUIElement& sheet, const QUrl& url);
    // Waits (polling) for the go-to sheet and its focused path field; `done` gets the pair or nothing.
    using PathField = std::pair<AXUIElement, AXUIElement>;
    void waitForPathField(const CancellationFlag& cancel, std::function<void(std::optional<PathField>)> done) const;

private:
    struct Run;
    bool ownerIsActive() const;
    // The focused window of the owner, with its time-out set.
    std::optional<AXUIElement> focusedWindow() const;
};
