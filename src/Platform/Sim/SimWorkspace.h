#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"

#include <QList>
#include <QMap>

#include <map>
#include <memory>
#include <mutex>

class SerialQueue;
class SimApplication;
class SimWorld;

// The workspace of the simulated desktop: the applications and the front application follow the
// desktop; opening addresses is recorded and succeeds or fails as scripted; the input source is
// set by the script. Documents open in the simulated applications of a scripted table (a text
// editor for text, a browser for web pages, an image viewer for pictures and PDF, the Finder for
// folders, the utilities and System Settings at their Mac locations), with content types as the
// Mac names them ("public.plain-text"); the Trash is the running Finder's trash folder. Observers run on the main thread (at once when the change is made there), and
// the front application that the workspace answers moves on the main thread between "will" and
// "did".
class SimWorkspace : public Workspace {
public:
    explicit SimWorkspace(std::shared_ptr<SimDesktop> desktop);
    ~SimWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> runningApplications() const override;
    bool activate(int pid) override;
    bool terminate(int pid) override;
    // Hiding takes the application's windows off the screen and brings the most recent other
    // application forward; unhiding puts back the windows that hiding took away.
    bool hide(int pid) override;
    bool unhide(int pid) override;
    bool isHidden(int pid) const;
    Subscription addActivationObserver(ActivationObserver observer) override;
    bool open(const QUrl& url) override;
    // Every place of the system's settings is there, but those a test has taken away.
    bool hasSystemPlace(const QUrl& url) const override;
    void setSystemPlaceMissing(const QUrl& url) { m_missingSystemPlaces.push_back(url); }
    bool activateFileViewerSelecting(const QList<QUrl>& files) override;
    bool accessibilityDisplayShouldReduceMotion() const override;
    Subscription addAccessibilityDisplayObserver(std::function<void()> observer) override;
    std::optional<QString> currentInputSourceID() const override;
    Subscription addInputSourceObserver(InputSourceObserver observer) override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) const override;
    // The identifier of the installed application at that location.
    std::optional<QString> applicationIdentifier(const QString& location) const override;
    QString displayName(const QString& location, const QLocale& locale) const override;
    QIcon icon(const QString& path) const override;
    QIcon iconForContentType(const QString& typeName) const override;
    std::optional<QString> contentType(const QString& extension) const override;
    std::optional<QUrl> defaultApplication(const QUrl& url) const override;
    std::vector<QUrl> applications(const QUrl& url) const override;
    bool open(const QUrl& url, const QUrl& applicationURL) override;
    void recycle(const QList<QUrl>& urls, RecycleCompletion completion) override;

    Subscription addActiveSpaceObserver(std::function<void()> observer) override;

    // Script: an application's activation policy (regular when never set) and icon (the generic
    // application icon when never set); the user switching to another space.
    void setActivationPolicy(int pid, RunningApplication::ActivationPolicy policy);
    void setApplicationIcon(int pid, QIcon icon);
    void switchSpace();
    // The icon of applications that have none of their own.
    static QIcon genericApplicationIcon();

    // The world whose simulated applications open documents (set by the world).
    void attach(SimWorld& world);

    // Script: whether opening succeeds, the addresses asked for so far, the input source.
    void setOpenSucceeds(bool succeeds);
    // What opening an address does in the world besides being recorded (an application that
    // handles it); called on the opening thread, outside the workspace's lock, when opening succeeds.
    void setOpenHandler(std::function<void(const QUrl&)> handler);
    QList<QUrl> openedURLs() const;
    // Every selection the file manager was asked to show, in order; and what showing one does in
    // the world (the simulated Finder coming forward with it), called on the main thread.
    QList<QList<QUrl>> revealedSelections() const;
    void setRevealHandler(std::function<void(const QList<QUrl>&)> handler);
    void setInputSourceID(std::optional<QString> id);
    // Script: the "reduce motion" display option; its observers hear of a change on the main thread.
    void setReduceMotion(bool reduce);
    // Script: the installed applications by bundle identifier, and how often the location of
    // each identifier was asked for.
    struct InstalledApplication {
        QString location;
        QString displayName;
        QIcon icon;
    };
    void installApplication(const QString& bundleIdentifier, InstalledApplication application);
    int locationLookups(const QString& bundleIdentifier) const;

    // Script: the applications that open documents, by bundle identifier (replacing one of the
    // same identifier). They answer defaultApplication() and applications() but not
    // applicationLocation(), which knows only installApplication()'s.
    struct DocumentApplication {
        QString location;  // e.g. "/System/Applications/TextEdit.app"
        QString displayName;
        QIcon icon;
        QStringList contentTypes;  // it opens files of these types and of the types within them
        QStringList defaultFor;  // it is the default for these types
    };
    void installDocumentApplication(const QString& bundleIdentifier, DocumentApplication application);
    void removeDocumentApplication(const QString& bundleIdentifier);
    // The application refuses to open anything (true) or opens again (false).
    void setRefusesToOpen(const QString& bundleIdentifier, bool refuses);
    // The documents each application was asked to open, in order.
    QList<QUrl> openedDocuments(const QString& bundleIdentifier) const;
    // The content type of a file: "public.folder" for folders, else by its extension,
    // "public.data" when unknown; and whether a type lies within another.
    static QString contentTypeOfFile(const QString& path);
    static bool conforms(const QString& type, const QString& to);

    // Script: the Trash used while no Finder runs; how long a move to the Trash takes on the host
    // scheduler; an item that fails to move with this error.
    void setTrash(const QString& folder);
    void setRecycleDelay(Duration delay);
    void setRecycleFailure(const QString& path, RecycleError error);
    // Returns once the completions of the moves made so far have run (they run on a thread of
    // their own): a test on the fake clock calls it before moving the clock on.
    void finishRecycling();

private:
    std::vector<QUrl> m_missingSystemPlaces;
    RunningApplication running(const SimDesktop::Application& app) const;
    void frontChanged(int pid);
    bool openDocument(const QUrl& url, const QString& bundleIdentifier);
    std::shared_ptr<SimApplication> bringUp(const QString& bundleIdentifier, const DocumentApplication& app);
    std::optional<QString> documentApplicationAt(const QString& location) const;
    std::vector<Recycled> moveToTrash(const QList<QUrl>& urls);

    std::shared_ptr<SimDesktop> m_desktop;
    mutable std::mutex m_mutex;
    std::optional<RunningApplication> m_front;
    ObserverList<ActivationChange, const std::optional<RunningApplication>&> m_activationObservers;
    ObserverList<> m_inputSourceObservers;
    ObserverList<> m_displayObservers;
    ObserverList<> m_spaceObservers;
    std::map<int, RunningApplication::ActivationPolicy> m_policies;
    std::map<int, QIcon> m_icons;
    bool m_reduceMotion = false;
    bool m_openSucceeds = true;
    std::function<void(const QUrl&)> m_openHandler;
    QList<QUrl> m_opened;
    QList<QList<QUrl>> m_revealed;
    std::function<void(const QList<QUrl>&)> m_revealHandler;
    std::optional<QString> m_inputSource = QStringLiteral("com.apple.keylayout.ABC");
    QMap<QString, InstalledApplication> m_installed;
    mutable QMap<QString, int> m_locationLookups;
    std::map<QString, DocumentApplication> m_documentApps;
    QMap<QString, bool> m_refuses;
    QMap<QString, QList<QUrl>> m_documents;
    SimWorld* m_world = nullptr;
    // The hidden applications and the windows hiding took off the screen.
    std::map<int, std::vector<std::uint32_t>> m_hidden;
    QString m_trash;
    Duration m_recycleDelay = std::chrono::milliseconds(200);
    QMap<QString, RecycleError> m_recycleFailures;
    std::unique_ptr<SerialQueue> m_completions;  // where recycle completions run
    Subscription m_desktopObserver;
    Lifetime m_lifetime;  // last: the steps queued to the main thread run only while it lasts
};
