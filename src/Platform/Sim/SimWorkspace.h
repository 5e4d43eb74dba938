#pragma once

#include "Base/ObserverList.h"
#include "Platform/Workspace.h"

#include <QList>
#include <QMap>

#include <memory>
#include <mutex>

class SimDesktop;

// The workspace of the simulated desktop: the applications and the front application follow the
// desktop; opening addresses is recorded and succeeds or fails as scripted; the input source is
// set by the script. Observers run on the main thread (at once when the change is made there), and
// the front application that the workspace answers moves on the main thread between "will" and
// "did".
class SimWorkspace : public Workspace {
public:
    explicit SimWorkspace(std::shared_ptr<SimDesktop> desktop);
    ~SimWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> runningApplications() const override;
    bool activate(int pid) override;
    Subscription addActivationObserver(ActivationObserver observer) override;
    bool open(const QUrl& url) override;
    bool activateFileViewerSelecting(const QList<QUrl>& files) override;
    std::optional<QString> currentInputSourceID() const override;
    Subscription addInputSourceObserver(InputSourceObserver observer) override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) const override;
    QString displayName(const QString& location, const QLocale& locale) const override;
    QIcon icon(const QString& location) const override;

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
    // Script: the installed applications by bundle identifier, and how often the location of
    // each identifier was asked for.
    struct InstalledApplication {
        QString location;
        QString displayName;
        QIcon icon;
    };
    void installApplication(const QString& bundleIdentifier, InstalledApplication application);
    int locationLookups(const QString& bundleIdentifier) const;

private:
    void frontChanged(int pid);

    std::shared_ptr<SimDesktop> m_desktop;
    mutable std::mutex m_mutex;
    std::optional<RunningApplication> m_front;
    ObserverList<ActivationChange, const std::optional<RunningApplication>&> m_activationObservers;
    ObserverList<> m_inputSourceObservers;
    bool m_openSucceeds = true;
    std::function<void(const QUrl&)> m_openHandler;
    QList<QUrl> m_opened;
    QList<QList<QUrl>> m_revealed;
    std::function<void(const QList<QUrl>&)> m_revealHandler;
    std::optional<QString> m_inputSource = QStringLiteral("com.apple.keylayout.ABC");
    QMap<QString, InstalledApplication> m_installed;
    mutable QMap<QString, int> m_locationLookups;
    Subscription m_desktopObserver;
    Lifetime m_lifetime;  // last: the steps queued to the main thread run only while it lasts
};
