#pragma once

#include "Base/Published.h"
#include "Shared/AppBundle.h"
#include "Updates/HttpSession.h"
#include "Updates/ReleaseInfo.h"
#include "Updates/UpdateError.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Scheduler;
class UserDefaults;

// The program's updater: one observable model on the main thread. It runs the hourly schedule,
// checks the update feed one check at a time, decides whether the user is to hear of a newer
// release and tells the shell through onFound. Its published fields are what the update window,
// the update row and the status menu show.
class Updater : public std::enable_shared_from_this<Updater> {
public:
    struct Activity {
        enum class Kind { none, checking, downloading, installing };
        Kind kind = Kind::none;
        double fraction = 0; // downloading only

        static Activity none() { return {}; }
        static Activity checking() { return {Kind::checking, 0}; }
        static Activity downloading(double fraction) { return {Kind::downloading, fraction}; }
        static Activity installing() { return {Kind::installing, 0}; }
        bool operator==(const Activity& other) const
        {
            return kind == other.kind && (kind != Kind::downloading || fraction == other.fraction);
        }
    };

    // What the updater reads of the process; the running process's by default.
    struct Options {
        AppBundle bundle;
        QStringList arguments;
        QProcessEnvironment environment;
        // Whether a self-test run was requested (the shell knows its switches).
        std::function<bool()> selfTestRequested;
        // The host's scheduler and user defaults when none.
        Scheduler* scheduler = nullptr;
        UserDefaults* defaults = nullptr;
        // CA certificates the network session trusts besides the system's (tests only).
        QList<QSslCertificate> additionalCaCertificates;
    };
    static Options processOptions();
    // The self-test check processOptions() uses; the shell sets it at start.
    static void setSelfTestCheck(std::function<bool()> check);

    explicit Updater(Options options);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // The host's one updater, made with processOptions() on first use.
    static std::shared_ptr<Updater> shared();

    Published<std::optional<ReleaseInfo>> available;
    Published<Activity> activity{Activity::none()};
    Published<std::optional<QString>> problem;
    Published<bool> lastCheckFailed{false};
    // Time of the last successful check; every assignment is stored ("update.lastChecked").
    const Published<std::optional<QDateTime>>& lastChecked() const { return m_lastChecked; }
    void setLastChecked(std::optional<QDateTime> value);

    // Told on the main thread when the user is to see a newer release.
    std::function<void(const ReleaseInfo& release, bool manual)> onFound;
    UserDefaults& defaults;

    bool isSupported() const;
    bool installWithoutAsking() const { return m_installWithoutAsking; }
    static bool allowsAutoInstall(const QProcessEnvironment& environment);

    void setAutomatic(bool automatic);
    bool hasTimer() const { return m_timerActive; }
    void check(bool manual);
    void finishCheck(const UpdateResult<ReleaseInfo>& result, bool manual);
    bool shouldRemind(const ReleaseInfo& release) const;
    bool isSkipped(const ReleaseInfo& release) const;
    // Abandons a running download.
    void cancel();
    // Downloads and installs `available`; until the install side exists, opens the download page.
    void install();

    // The feed request address, resolved anew on each use.
    std::optional<QUrl> feedURL() const;
    HttpSession& session();
    void fetchRelease(const QUrl& url, bool manual);

    // Whether a redirect from `from` (the address of the hop being redirected, none when unknown)
    // to `to` may be followed: the target must be a web address, and from https only to https.
    static bool allowedRedirect(const std::optional<QUrl>& from, const std::optional<QUrl>& to);

    QUuid installToken() const { return m_installToken; }
    // The running program's version (the bundle's short version, "0" without one).
    QString runningVersion() const;

    static inline const QString lastCheckedKey = QStringLiteral("update.lastChecked");
    static inline const QString skippedVersionKey = QStringLiteral("update.skippedVersion");
    static inline const QString promptedVersionKey = QStringLiteral("update.promptedVersion");
    static inline const QString promptedAtKey = QStringLiteral("update.promptedAt");
    // A feed body beyond this is not read further.
    static constexpr std::int64_t feedBodyLimit = 4 * 1024 * 1024;

private:
    void scheduledTick();
    void scheduleRepeat(std::uint64_t generation);
    QDateTime now() const;

    Options m_options;
    Scheduler& m_scheduler;
    Published<std::optional<QDateTime>> m_lastChecked;
    bool m_timerActive = false;
    std::uint64_t m_timerGeneration = 0;
    bool m_checkedThisRun = false;
    std::shared_ptr<HttpSession::Task> m_installTask;
    QUuid m_installToken = QUuid::createUuid();
    bool m_installWithoutAsking = false;
    std::unique_ptr<HttpSession> m_session;
};
