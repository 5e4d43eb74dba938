#pragma once

#include "Base/ObserverList.h"

#include <QIcon>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

struct PasteKeys;
struct RunningApplication;

// The workspace: running applications, the front application and its changes, opening addresses,
// and the selected keyboard input source.
class Workspace {
public:
    // The installed host's, as Host::current().workspace() is, for code that uses this facility only.
    static Workspace& current();

    // A running application and whether it has a place in the Dock (Platform/RunningApplication.h).
    using RunningApplication = ::RunningApplication;

    // An application is about to become the front one (frontmostApplication() still answers the
    // one in front until now), then it has become it. The application is absent when the
    // notification carried none.
    enum class ActivationChange { willActivate, didActivate };
    using ActivationObserver = std::function<void(ActivationChange, const std::optional<RunningApplication>&)>;
    using InputSourceObserver = std::function<void()>;

    virtual ~Workspace();

    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // The running applications with this bundle identifier (exact match).
    std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) const;

    // Activates the running application with this process id, bringing its frontmost window
    // forward, as activating it with no options does; false when it is not running or cannot be
    // activated. The observers hear of the change as of any other.
    virtual bool activate(int pid);
    // Hides the running application with this process id (its windows leave the screen and the
    // next application comes forward) and shows it again; false when it is not running or the
    // desktop does not support it (the default).
    virtual bool hide(int pid);
    virtual bool unhide(int pid);
    // Whether the running application with this process id is the active (front) one.
    virtual bool isActive(int pid) const;
    // Whether a running application is the desktop's file manager, whose browser windows show
    // folders: by default the one with the file manager's bundle identifier "com.apple.finder".
    virtual bool isFileManager(const RunningApplication& application) const;
    // Asks the running application with this process id to quit, as the user's Quit command
    // does; false when it is not running or cannot be asked. By default nothing is asked.
    virtual bool terminate(int pid);

    // Observers are called on the main thread.
    [[nodiscard]] virtual Subscription addActivationObserver(ActivationObserver observer) = 0;
    // The active space (virtual desktop) changed; observers are called on the main thread. By
    // default nothing is ever told.
    [[nodiscard]] virtual Subscription addActiveSpaceObserver(std::function<void()> observer);

    // Opens an address with the application that handles it; false when that failed.
    virtual bool open(const QUrl& url) = 0;
    // Whether the desktop has a place of its own for an address of the system's settings (a
    // settings pane or a section of one, the settings application) or of one of its utilities,
    // so that open() reaches the user's own settings; true by default.
    virtual bool hasSystemPlace(const QUrl& url) const;
    // Shows files selected in the file manager, which comes to the front; false when that failed.
    // By default it opens the folder of the first file.
    virtual bool activateFileViewerSelecting(const QList<QUrl>& files);

    // The accessibility display option "reduce motion"; the observers are told on the main thread
    // when the display options change. Main thread.
    virtual bool accessibilityDisplayShouldReduceMotion() const;
    [[nodiscard]] virtual Subscription addAccessibilityDisplayObserver(std::function<void()> observer);

    // The identifier of the selected keyboard input source; absent when unknown.
    virtual std::optional<QString> currentInputSourceID() const = 0;
    [[nodiscard]] virtual Subscription addInputSourceObserver(InputSourceObserver observer) = 0;

    // The keys that paste into the application of that process (Platform/PasteKeys.h).
    using PasteKeys = ::PasteKeys;
    virtual PasteKeys pasteKeys(int pid) const;
    // Puts a text in the window system's primary selection (main thread); false where there is none.
    virtual bool setPrimarySelection(const QString& text);

    // Installed applications (main thread): where the application with a bundle identifier is
    // (none when it is not installed) and the display name of that location in a language.
    virtual std::optional<QString> applicationLocation(const QString& bundleIdentifier) const;
    virtual QString displayName(const QString& location, const QLocale& locale) const;
    // The identifier of the application at a location chosen by the user (ApplicationChooser),
    // the same identifier the running application reports; none when the location is no
    // application or one without an identifier.
    virtual std::optional<QString> applicationIdentifier(const QString& location) const;

    // The icon of the file at a path: an application's own icon where the path is an installed
    // application, else the icon of the file's kind (null when there is none). Callable from any
    // thread; it never waits for the main thread.
    virtual QIcon icon(const QString& path) const;
    // The icon of a content type (from contentType(), folderContentType() or
    // dataContentType()); callable from any thread.
    virtual QIcon iconForContentType(const QString& typeName) const;
    // The content type the system associates with a file-name extension (without the dot) among
    // the types that are generic data; none when it knows none.
    virtual std::optional<QString> contentType(const QString& extension) const;
    // The type of folders and the type of generic data.
    virtual QString folderContentType() const;
    virtual QString dataContentType() const;

    // Opening documents with applications (main thread). An application is named by the URL of
    // where it is installed (applicationLocation()).
    // The application that opens the URL by default; none when no application opens it.
    virtual std::optional<QUrl> defaultApplication(const QUrl& url) const;
    // Every application that can open the URL, the default among them, in no particular order.
    virtual std::vector<QUrl> applications(const QUrl& url) const;
    // Starts the application at `applicationURL` with the one document (or brings it forward with
    // it); false when it could not be started.
    virtual bool open(const QUrl& url, const QUrl& applicationURL);

    // Moving to the Trash. Per URL, in the order given: where the item now is, or why it stayed.
    struct RecycleError {
        enum class Code { notFound, permissionDenied, locked, noTrash, failed };
        Code code = Code::failed;
        QString description;  // for the user and the log
        bool operator==(const RecycleError&) const = default;
    };
    struct Recycled {
        QUrl url;
        std::optional<QUrl> newURL;  // set when it was moved
        std::optional<RecycleError> error;  // set when it was not
    };
    using RecycleCompletion = std::function<void(const std::vector<Recycled>&)>;
    // Moves the items to the Trash, never deleting anything. The completion runs once, on any
    // thread.
    virtual void recycle(const QList<QUrl>& urls, RecycleCompletion completion);
};
