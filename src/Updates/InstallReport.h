#pragma once

#include "Base/Scheduler.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// The once-a-day anonymous install report: 30 s after a normal launch and then every hour, one
// small JSON document to the feed host's installs path, unless the user switched it off
// ("stats.enabled") or that day's report was already attempted ("stats.lastReportDay"). Only the
// salted digest of the machine's identifier is sent. Nothing of it is shown or logged. Main thread.
namespace InstallReport {

struct Payload {
    QString installId;
    QString version;
    QString platform;
    QString arch;
    QString osVersion;
};

// What a report needs of the program; the defaults are the running program's.
struct Context {
    std::function<bool()> isSupported;
    std::function<std::optional<QUrl>()> feedURL;
    std::function<std::optional<QString>()> version;
    std::function<std::optional<QString>()> machineID;
    std::function<QString()> systemVersion;
    // An ICU locale naming the calendar ("th_TH@calendar=buddhist"); empty: the user's.
    QString calendar;
    UserDefaults* defaults = nullptr;
    Scheduler* scheduler = nullptr;
    // The wait between start() and the first pass.
    Duration firstDelay = std::chrono::seconds(30);
    static Context running();
};

// The wait before the first pass: 30 s. A test switch, TOVRANE_INSTALL_REPORT_DELAY (whole
// seconds, 1 … 30), shortens it, honoured only while TOVRANE_UPDATE_FEED names a loopback
// address, so that a report to any other address is never hurried.
Duration firstPassDelay(const QProcessEnvironment& environment);

// Whether the report task of this host has been started.
bool started();
// Starts the task once per host, when updates are supported and the version is valid.
void start();
void start(Context context);
// One pass of the task (what it does each hour).
void pass(const Context& context);

std::optional<QString> currentVersion();
bool isValidVersion(const QString& version);
std::optional<QString> machineID();
QString installID(const QString& machine);
QString dayString(WallTime moment, const QString& calendar);
QByteArray encode(const Payload& payload);
// The installs endpoint on the feed's scheme, host and port; none for an unusable feed.
std::optional<QUrl> endpoint(const std::optional<QUrl>& feedURL);
// Sends the body and ignores the outcome; `done` (optional) runs on the main thread at the end.
void post(const QUrl& url, const QByteArray& body, Scheduler& scheduler, std::function<void()> done = {});
// The posts whose sessions have not yet been let go (each holds the scheduler it was given).
int postsInFlight();

}  // namespace InstallReport
