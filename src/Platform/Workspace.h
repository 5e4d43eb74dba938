#pragma once

#include "Base/ObserverList.h"
#include "Platform/EventSystem.h"

#include <QIcon>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

// The workspace: running applications, the front application and its changes, opening addresses,
// and the selected keyboard input source.
class Workspace {
public:
    struct RunningApplication {
        int pid = 0;
        std::optional<QString> bundleIdentifier;
        std::optional<QString> localizedName;
        bool operator==(const RunningApplication&) const = default;
    };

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

    // Observers are called on the main thread.
    [[nodiscard]] virtual Subscription addActivationObserver(ActivationObserver observer) = 0;

    // Opens an address with the application that handles it; false when that failed.
    virtual bool open(const QUrl& url) = 0;
    // Shows files selected in the file manager, which comes to the front; false when that failed.
    // By default it opens the folder of the first file.
    virtual bool activateFileViewerSelecting(const QList<QUrl>& files);

    // The identifier of the selected keyboard input source; absent when unknown.
    virtual std::optional<QString> currentInputSourceID() const = 0;
    [[nodiscard]] virtual Subscription addInputSourceObserver(InputSourceObserver observer) = 0;

    // The keys that paste into the application of that process: Command-V by default. An
    // application that reads a pasted text from the window system's primary selection rather than
    // from the pasteboard says so, and the text must be put there too (setPrimarySelection()).
    struct PasteKeys {
        std::uint16_t keyCode = 9;  // V
        EventFlags flags = EventFlag::command;
        bool readsPrimarySelection = false;
        bool operator==(const PasteKeys&) const = default;
    };
    virtual PasteKeys pasteKeys(int pid) const;
    // Puts a text in the window system's primary selection (main thread); false where there is none.
    virtual bool setPrimarySelection(const QString& text);

    // Installed applications (main thread): where the application with a bundle identifier is
    // (none when it is not installed), the display name of that location in a language, and the
    // icon of that location (null when it has none).
    virtual std::optional<QString> applicationLocation(const QString& bundleIdentifier) const;
    virtual QString displayName(const QString& location, const QLocale& locale) const;
    virtual QIcon icon(const QString& location) const;
};
