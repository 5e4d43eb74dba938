#pragma once

#include "Base/Published.h"
#include "Shared/AppBundle.h"
#include "Updates/HttpSession.h"
#include "Updates/ReleaseInfo.h"
#include "Updates/UpdateError.h"

#include <QDateTime>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

class Clock;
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
        double fraction = 0;  // downloading only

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
        // CA certificates (PEM) the network session trusts besides the system's (tests only).
        QList<QByteArray> additionalCaCertificates;
        // Where the download and mount folders go; PrivateTemporary::folder() when empty.
        QString temporaryFolder;
        // Quits and reopens the bundle at the path after an installation; AppState::relaunch
        // when none.
        std::function<void(const QString& bundlePath)> relaunch;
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
    // The session of package downloads.
    HttpSession& session();
    // The session of feed checks (see m_feedSession).
    HttpSession& feedSession();
    void fetchRelease(const QUrl& url, bool manual);

    // Whether a redirect from `from` (the address of the hop being redirected, none when unknown)
    // to `to` may be followed: the target must be a web address, and from https only to https.
    static bool allowedRedirect(const std::optional<QUrl>& from, const std::optional<QUrl>& to);

    QUuid installToken() const { return m_installToken; }

    // ---- Installing a release ----

    // One download's shared state: the session's task once it exists, whether the attempt was
    // cancelled, and the progress throttle.
    class DownloadHandle {
    public:
        explicit DownloadHandle(const Clock& clock) : m_clock(clock) { }
        // Registers the task and starts it, or cancels it at once when the handle is cancelled.
        void start(const std::shared_ptr<HttpSession::Task>& task);
        // The cancellation handler: marks the handle and cancels a registered task.
        void cancel();
        bool isCancelled() const;
        // Whether a fraction is passed on (at most about ten a second, changes of a point or more,
        // at least every 0.25 s, 0 and 1 always).
        bool shouldReport(double fraction);

    private:
        const Clock& m_clock;
        mutable std::mutex m_lock;
        std::shared_ptr<HttpSession::Task> m_task;
        bool m_cancelled = false;
        double m_lastReportedTime = 0.0;
        double m_lastReportedFraction = -1.0;
    };

    // One install attempt's task; cancel() is safe from any thread and reaches the download in
    // progress.
    class InstallTask {
    public:
        void cancel();
        bool isCancelled() const { return m_cancelled; }
        // The download in progress; cancelled at once when the task already is.
        void setDownload(std::shared_ptr<DownloadHandle> handle);
        // Whether the attempt goes on to install what it downloaded: decided once, by the main
        // thread or by a cancellation (which says no), whichever comes first.
        void decide(bool proceed);
        bool waitForDecision(std::chrono::seconds timeout);

    private:
        std::atomic<bool> m_cancelled{false};
        std::mutex m_lock;
        std::shared_ptr<DownloadHandle> m_download;
        std::condition_variable m_decided;
        std::optional<bool> m_decision;
    };

    struct Download {
        QString file;
        int status = 0;  // 0 when the answer was not an HTTP answer
    };
    using Outcome = UpdateResult<std::monostate>;
    using DownloadOperation = std::function<UpdateResult<Download>(const QUrl&)>;

    // Tries the package's candidates in order; the verified file, or the last candidate's failure.
    // A candidate's signature (its address + ".sig") is fetched by `fetchSignature` into the
    // file's path + ".sig".
    static UpdateResult<QString> fetchPackage(const ReleaseInfo::Package& package, const DownloadOperation& download,
                                              const std::function<Outcome(const QUrl&, const QString&)>& fetchSignature,
                                              const InstallTask& task);
    // Downloads one address into a new file of `into` (made 0700 when missing). The body of a 2xx
    // answer is written as it arrives and cut off past `expectedSize`.
    static UpdateResult<Download> downloadFile(HttpSession& session, const QUrl& from, const QString& into,
                                               std::optional<std::int64_t> expectedSize,
                                               const std::function<void(double)>& progress, InstallTask* task,
                                               const Clock& clock);
    // Fetches a detached signature (at most 1 KiB, exactly 64 bytes) into `file`.
    static Outcome downloadSignature(HttpSession& session, const QUrl& from, const QString& file, InstallTask* task);
    static Outcome verifyDigest(const QString& file, const std::optional<QString>& expected,
                                std::optional<std::int64_t> expectedSize);
    // The address of a package's signature: its path with ".sig" appended.
    static QUrl signatureURL(const QUrl& package);
    // Reports a failed or cancelled attempt on the main thread.
    void fail(const UpdateFailure& failure, const QUuid& token);

    // Runs a tool with a time-out (seconds); its process group is ended on a time-out.
    static Outcome run(const QString& executable, const QStringList& arguments, int timeout);
    // Installs a signed package over the bundle at `bundlePath`; `running` is the running
    // program's bundle (its identifier, version and update key).
    static Outcome installPackage(const QString& package, const QString& bundlePath,
                                  const std::optional<QString>& expectedVersion, const AppBundle& running,
                                  const QString& temporaryFolder);
    // The package's detached signature (beside it, path + ".sig") against the running bundle's key.
    static Outcome checkSignature(const QString& package, const AppBundle& running);
    // No link out of the bundle, no set-ID bit, no device, pipe or socket in the tree.
    static Outcome checkStagedTree(const QString& bundle);

    // Seams for tests: the exchange of two paths and the plain rename (both return 0 or set errno).
    struct FileSystemCalls {
        std::function<int(const QString& a, const QString& b)> exchange;
        std::function<int(const QString& from, const QString& to)> rename;
    };
    static void setFileSystemCalls(FileSystemCalls calls);
    // Swaps the staged copy in for the installed bundle; `staging` holds "old" after the
    // fall-back. `keepStaging` is set when the old bundle could not be put back and lives there.
    static Outcome exchange(const QString& staged, const QString& installed, const QString& staging,
                            const std::optional<QString>& expectedVersion, bool& keepStaging);
    // The running program's version (the bundle's short version, "0" without one).
    QString runningVersion() const;

    static inline const QString lastCheckedKey = QStringLiteral("update.lastChecked");
    static inline const QString skippedVersionKey = QStringLiteral("update.skippedVersion");
    static inline const QString promptedVersionKey = QStringLiteral("update.promptedVersion");
    static inline const QString promptedAtKey = QStringLiteral("update.promptedAt");
    // A feed body beyond this is not read further.
    static constexpr std::int64_t feedBodyLimit = 4 * 1024 * 1024;
    // The longest an update check may take, all redirects included.
    static constexpr Duration feedDeadline = std::chrono::seconds(45);

private:
    HttpSession::Configuration sessionConfiguration() const;
    void scheduledTick();
    void scheduleRepeat(std::uint64_t generation);
    QDateTime now() const;

    Options m_options;
    Scheduler& m_scheduler;
    Published<std::optional<QDateTime>> m_lastChecked;
    bool m_timerActive = false;
    std::uint64_t m_timerGeneration = 0;
    bool m_checkedThisRun = false;
    struct Attempt;
    static void runInstall(const Attempt& attempt);
    static void report(const std::weak_ptr<Updater>& updater, const UpdateFailure& failure, const QUuid& token);

    std::shared_ptr<InstallTask> m_installTask;
    // The threads of install attempts: a released updater cancels its attempt and waits for them,
    // so that none uses its clock or session once its owner has let it go.
    std::vector<QPointer<QThread>> m_installThreads;
    QUuid m_installToken = QUuid::createUuid();
    bool m_installWithoutAsking = false;
    // Shared with a running install attempt.
    std::shared_ptr<HttpSession> m_session;
    // The feed check's: the same configuration, its hops made in a transfer process when the
    // program runs from its bundle, so that the check leaves no TLS stack mapped in the program.
    std::unique_ptr<HttpSession> m_feedSession;
};
