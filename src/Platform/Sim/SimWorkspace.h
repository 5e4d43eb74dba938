#pragma once

#include "Platform/Sim/ObserverRegistry.h"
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
    int addActivationObserver(ActivationObserver observer) override;
    void removeActivationObserver(int id) override;
    bool open(const QUrl& url) override;
    std::optional<QString> currentInputSourceID() const override;
    int addInputSourceObserver(InputSourceObserver observer) override;
    void removeInputSourceObserver(int id) override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) const override;
    QString displayName(const QString& location, const QLocale& locale) const override;
    QIcon icon(const QString& location) const override;

    // Script: whether opening succeeds, the addresses asked for so far, the input source.
    void setOpenSucceeds(bool succeeds);
    QList<QUrl> openedURLs() const;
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
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // queued steps check that it is still here
    int m_desktopObserver = 0;
    mutable std::mutex m_mutex;
    std::optional<RunningApplication> m_front;
    ObserverRegistry<ActivationObserver> m_activationObservers;
    ObserverRegistry<InputSourceObserver> m_inputSourceObservers;
    bool m_openSucceeds = true;
    QList<QUrl> m_opened;
    std::optional<QString> m_inputSource = QStringLiteral("com.apple.keylayout.ABC");
    QMap<QString, InstalledApplication> m_installed;
    mutable QMap<QString, int> m_locationLookups;
};
