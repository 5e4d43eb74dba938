#include "Updates/InstallReport.h"

#include "Base/Json.h"
#include "Base/SerialQueue.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/MachineIdentity.h"
#include "Platform/Permissions.h"
#include "Platform/UserDefaults.h"
#include "Shared/AppBundle.h"
#include "Shared/AppVersion.h"
#include "Updates/HttpSession.h"
#include "Updates/UpdateFeed.h"
#include "Updates/Updater.h"

#include <QCryptographicHash>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <memory>

namespace {

constexpr const char* kInstallSalt = TOVRANE_INSTALL_SALT;
static_assert(sizeof(TOVRANE_INSTALL_SALT) == 29, "the install salt is 28 characters");

// The report task of one host.
struct ReportTask {
    bool started = false;
};

std::shared_ptr<ReportTask> reportTask() { return HostServices::current().service<ReportTask>(); }

void schedulePass(std::shared_ptr<InstallReport::Context> context, Duration delay)
{
    std::weak_ptr<ReportTask> task = reportTask();
    MainQueue::after(
        delay,
        [context, task] {
            if (!task.lock()) return;  // the host is gone
            InstallReport::pass(*context);
            schedulePass(context, std::chrono::seconds(3600));
        },
        *context->scheduler);
}

}  // namespace

namespace InstallReport {

Context Context::running()
{
    Context c;
    c.isSupported = [] { return Updater::shared()->isSupported(); };
    c.feedURL = [] { return Updater::shared()->feedURL(); };
    c.version = [] { return InstallReport::currentVersion(); };
    c.machineID = [] { return InstallReport::machineID(); };
    c.systemVersion = [] { return UpdateFeed::systemVersionString(SystemPermissions::current().operatingSystemVersion()); };
    c.defaults = &UserDefaults::current();
    c.scheduler = &currentScheduler();
    c.firstDelay = firstPassDelay(QProcessEnvironment::systemEnvironment());
    return c;
}

Duration firstPassDelay(const QProcessEnvironment& environment)
{
    const Duration normal = std::chrono::seconds(30);
    const QString feed = environment.value(QStringLiteral("TOVRANE_UPDATE_FEED"));
    const auto url = feed.isEmpty() ? std::nullopt : UpdateFeed::url(feed);
    if (!url || !UpdateFeed::loopbackHosts.contains(url->host())) return normal;
    bool ok = false;
    const int seconds = environment.value(QStringLiteral("TOVRANE_INSTALL_REPORT_DELAY")).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 30) return normal;
    return std::chrono::seconds(seconds);
}

bool started() { return reportTask()->started; }

void start() { start(Context::running()); }

void start(Context context)
{
    const auto task = reportTask();
    if (task->started || !context.isSupported()) return;
    if (const auto version = context.version(); !version || !isValidVersion(*version)) return;
    task->started = true;
    const Duration delay = context.firstDelay;
    schedulePass(std::make_shared<Context>(std::move(context)), delay);
}

void pass(const Context& context)
{
    UserDefaults& defaults = *context.defaults;
    // Only a stored Boolean false is off.
    if (const auto enabled = defaults.object(QStringLiteral("stats.enabled"));
        enabled && enabled->is_boolean() && !enabled->get<bool>())
        return;
    const auto url = endpoint(context.feedURL());
    if (!url) return;
    const QString day = dayString(context.scheduler->wallNow(), context.calendar);
    if (const auto last = defaults.object(QStringLiteral("stats.lastReportDay"));
        last && last->is_string() && QString::fromStdString(last->get<std::string>()) == day)
        return;
    const auto version = context.version();
    if (!version || !isValidVersion(*version)) return;
    const auto machine = context.machineID();
    if (!machine) return;
    const Payload payload{installID(*machine), *version, UpdateFeed::platformValue, UpdateFeed::archValue,
                          context.systemVersion()};
    const QByteArray body = encode(payload);
    if (body.isEmpty()) return;
    // Stored before the request: a day's report is attempted once, whether or not it arrives.
    defaults.set(QStringLiteral("stats.lastReportDay"), Json(day.toStdString()));
    post(*url, body, *context.scheduler);
}

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isIdentifierCharacter(QChar c)
{
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || c == QLatin1Char('-');
}

// Dot-separated identifiers of letters, digits and hyphens, none empty.
bool areIdentifiers(QStringView text)
{
    if (text.isEmpty()) return false;
    for (const QStringView identifier : text.tokenize(QLatin1Char('.'))) {
        if (identifier.isEmpty() || !std::all_of(identifier.begin(), identifier.end(), isIdentifierCharacter)) return false;
    }
    return true;
}

}  // namespace

// A semantic version, checked by hand: the check runs at every start, and a pattern would bring
// the regular expression compiler in for it.
bool isValidVersion(const QString& version)
{
    if (version.size() >= 81) return false;
    QStringView rest(version);
    QStringView build;
    if (const qsizetype plus = rest.indexOf(QLatin1Char('+')); plus >= 0) {
        build = rest.mid(plus + 1);
        if (!areIdentifiers(build)) return false;
        rest = rest.first(plus);
    }
    if (const qsizetype hyphen = rest.indexOf(QLatin1Char('-')); hyphen >= 0) {
        if (!areIdentifiers(rest.mid(hyphen + 1))) return false;
        rest = rest.first(hyphen);
    }
    // The core: three numbers without leading zeros.
    int numbers = 0;
    for (const QStringView number : rest.tokenize(QLatin1Char('.'))) {
        if (++numbers > 3 || number.isEmpty() || !std::all_of(number.begin(), number.end(), isAsciiDigit)) return false;
        if (number.size() > 1 && number.front() == QLatin1Char('0')) return false;
    }
    return numbers == 3;
}

std::optional<QString> currentVersion()
{
    const auto version = AppBundle::main().shortVersion();
    if (!version || !isValidVersion(*version)) return std::nullopt;
    return version;
}

std::optional<QString> machineID() { return hostMachineIdentity().platformIdentifier(); }

QString installID(const QString& machine)
{
    // Qt's own SHA-256, so that the daily report does not map the cryptography library.
    const QByteArray bytes = QByteArray(kInstallSalt) + machine.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString dayString(WallTime moment, const QString& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = calendar.isEmpty() ? icu::Locale::getDefault() : icu::Locale(calendar.toLatin1().constData());
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(icu::TimeZone::createDefault(), locale, status));
    int year = 0, month = 0, day = 0;
    if (U_SUCCESS(status) && cal) {
        const double millis = double(std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
        cal->setTime(millis, status);
        if (U_SUCCESS(status)) {
            UErrorCode s = U_ZERO_ERROR;
            year = cal->get(UCAL_YEAR, s);
            month = cal->get(UCAL_MONTH, s) + 1;
            day = cal->get(UCAL_DATE, s);
            if (U_FAILURE(s)) year = month = day = 0;
        }
    }
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

QByteArray encode(const Payload& payload)
{
    // Keys sorted, no white space.
    const nlohmann::json object{{"arch", payload.arch.toStdString()},
                                {"installId", payload.installId.toStdString()},
                                {"osVersion", payload.osVersion.toStdString()},
                                {"platform", payload.platform.toStdString()},
                                {"version", payload.version.toStdString()}};
    return QByteArray::fromStdString(object.dump());
}

std::optional<QUrl> endpoint(const std::optional<QUrl>& feedURL)
{
    if (!feedURL || !feedURL->isValid() || !UpdateFeed::isWebURL(*feedURL)) return std::nullopt;
    QUrl url = feedURL->adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(QStringLiteral("/api/v1/projects/tovrane/installs"));
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

namespace {
std::atomic<int> postsUnderWay{0};
}  // namespace

int postsInFlight() { return postsUnderWay.load(); }

void post(const QUrl& url, const QByteArray& body, Scheduler& scheduler, std::function<void()> done)
{
    HttpSession::Configuration configuration;
    configuration.requestTimeout = std::chrono::seconds(15);
    configuration.resourceTimeout = std::chrono::seconds(30);
    configuration.maxRedirects = 0;  // no redirect decision: every redirect is refused
    configuration.bodyLimit = 64 * 1024;
    configuration.scheduler = &scheduler;
    // Made in a transfer process, as the feed check is, when the program runs from its bundle.
    configuration.transferProcess = HttpSession::transferExecutable();
    auto session = std::make_shared<HttpSession>(configuration);
    HttpSession::Request request;
    request.url = url;
    request.method = "POST";
    request.body = body;
    request.headers = {{"Content-Type", "application/json"}, {"User-Agent", ("Tovrane/" + AppVersion::current()).toUtf8()}};
    auto holder = std::make_shared<std::shared_ptr<HttpSession>>(session);
    ++postsUnderWay;
    session->start(request, [holder, done](HttpSession::Result) {
        // The session is let go on the main thread, never on its own.
        MainQueue::async([holder, done] {
            holder->reset();
            --postsUnderWay;
            if (done) done();
        });
    });
}

}  // namespace InstallReport
