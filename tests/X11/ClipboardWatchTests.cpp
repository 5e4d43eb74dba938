#include "ClipboardOwners.h"
#include "XServer.h"

#include "Platform/Linux/X11ClipboardReader.h"

#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace clipboard_watch_tests {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using x11tests::ClipboardOwners;

// Asks a window of another client for a main-thread round trip: the window manager's ping
// (_NET_WM_PING), which Qt answers from its main thread by sending the message back to the root.
class Pinger {
public:
    explicit Pinger(const QString& display)
    {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
    }
    ~Pinger() { xcb_disconnect(m_connection); }

    // The time `window` took to answer, or none when it did not within `limit`.
    std::optional<SteadyClock::duration> ping(xcb_window_t window, SteadyClock::duration limit)
    {
        const std::uint32_t serial = ++m_serial;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = serial;
        event.data.data32[2] = window;
        const auto sent = SteadyClock::now();
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
        while (SteadyClock::now() - sent < limit) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection)) {
                bool answered = false;
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                    answered = m->window == m_root && m->data.data32[0] == m_ping && m->data.data32[1] == serial;
                }
                std::free(e);
                if (answered) return SteadyClock::now() - sent;
            }
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0, m_ping = 0;
    std::uint32_t m_serial = 0;
};

// The program from its bundle on a server of the test's own, with trayer holding its status icon
// (a window of the program to ping), a private home, and its log collected.
class ProgramRun {
public:
    static std::optional<QString> whyNot()
    {
        for (const char* tool : {"xclip", "trayer"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
        return std::nullopt;
    }

    explicit ProgramRun(XServer& server) : m_server(server)
    {
        server.spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request")});
        m_data = m_temp.path() + QStringLiteral("/data");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), server.sessionBus());  // no StatusNotifier host: the XEmbed tray
        env.insert(QStringLiteral("DISPLAY"), server.display());
        env.insert(QStringLiteral("HOME"), m_temp.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_temp.path() + QStringLiteral("/config"));
        const QString runtime = m_temp.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.start(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane")),
            {});
    }
    ~ProgramRun()
    {
        if (m_app.state() == QProcess::NotRunning) return;
        ::kill(pid_t(m_app.processId()), SIGTERM);
        m_app.waitForFinished(10000);
    }

    bool started() { return m_app.waitForStarted(); }
    int pid() const { return int(m_app.processId()); }
    QString display() const { return m_server.display(); }
    XServer& server() { return m_server; }

    // What the program has logged so far, also what is still in the pipe.
    QString log()
    {
        while (m_app.waitForReadyRead(0)) { }
        m_log += QString::fromUtf8(m_app.readAll());
        return m_log;
    }

    // The texts of the history file, newest first as the file keeps them (empty while there is none).
    QStringList history() const { return historyField(QStringLiteral("text")); }
    // The same items' source applications (empty where none was recorded).
    QStringList historySources() const { return historyField(QStringLiteral("sourceApp")); }
    QStringList historyField(const QString& field) const
    {
        QDirIterator it(m_data, {QStringLiteral("history.json")}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext()) return {};
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        QStringList texts;
        for (const QJsonValue& item : doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("items")).toArray())
            texts.append(item.toObject().value(field).toString());
        return texts;
    }

    // The first window named `name` that answers a ping (the program's: its status icon once docked).
    std::optional<xcb_window_t> pingableWindow(Pinger& pinger, const QString& name = QStringLiteral("Tovrane"))
    {
        const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"%1\"").arg(QRegularExpression::escape(name)));
        for (const QString& text : m_server.run({QStringLiteral("xwininfo"), QStringLiteral("-root"), QStringLiteral("-tree")})
                                       .split(QLatin1Char('\n'))) {
            const auto m = line.match(text);
            if (!m.hasMatch()) continue;
            const auto window = xcb_window_t(m.captured(1).toUInt(nullptr, 16));
            if (pinger.ping(window, 500ms)) return window;
        }
        return std::nullopt;
    }

    // Whether the program has said that its clipboard watch has begun: a copy made before that
    // counts as seen, every one after it is recorded.
    bool watching(std::chrono::milliseconds limit = 60s)
    {
        return waitUntil([&] { return log().contains(QStringLiteral("剪贴板监视已开始")); }, limit);
    }

    // Copies `text` with xclip once the watch has begun, and waits until the history records it.
    std::unique_ptr<QProcess> copyOnceWatching(const QString& text)
    {
        if (!watching()) return nullptr;
        auto copier = ClipboardOwners::copy(display(), text.toUtf8());
        if (!waitUntil([&] { return history().contains(text); }, 30s)) return nullptr;
        return copier;
    }

    // The program's peak resident memory in kB.
    qint64 peakResidentKB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }

private:
    XServer& m_server;
    TempFolder m_temp;
    QString m_data;
    QProcess m_app;
    QString m_log;
};

// The longest round trips of the program's window and of an idle Qt client's beside it (a ping left
// unanswered counts as one second). The client shows what the machine itself costs at the time.
struct Pings {
    SteadyClock::duration program{};
    SteadyClock::duration idleClient{};
    // Whether the program's main thread was never held up by the clipboard: a main thread that
    // waits for a silent owner waits out a read's time-out (or Qt's own, longer one), and one that
    // takes in 50 MB takes longer still, while on a machine whose every core is busy any process may
    // be left unscheduled for a few hundred milliseconds. So the program answered within half a
    // read's time-out of the idle client's longest wait.
    bool prompt() const { return program < idleClient + X11ClipboardReader::defaultTimeout / 2; }
};

// Pings both windows every 20 ms until `done` (checked between pings, with Qt's events processed)
// or `duration` has passed.
Pings longestPingUntil(Pinger& pinger, std::pair<xcb_window_t, xcb_window_t> windows, SteadyClock::duration duration,
                       const std::function<bool()>& done = {})
{
    Pings longest;
    const auto end = SteadyClock::now() + duration;
    while (SteadyClock::now() < end) {
        longest.program = std::max(longest.program, pinger.ping(windows.first, 1s).value_or(1s));
        longest.idleClient = std::max(longest.idleClient, pinger.ping(windows.second, 1s).value_or(1s));
        if (done && done()) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(20ms);
    }
    return longest;
}

long long milliseconds(SteadyClock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

}  // namespace clipboard_watch_tests

using namespace clipboard_watch_tests;

// Another program that owns the clipboard and never answers, then a 50 MB copy: the program goes
// on answering at once throughout, skips the first with one log line, refuses the second by its
// announced size without taking it in, and records the next ordinary copy.
TEST(X11ClipboardWatch, ASilentOwnerAndA50MBCopyNeverHoldUpTheMainThread)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    if (const auto missing = ProgramRun::whyNot()) GTEST_SKIP() << missing->toStdString();
    ProgramRun run(*server);
    ASSERT_TRUE(run.started());
    Pinger pinger(server->display());
    std::optional<xcb_window_t> program, idle;
    ASSERT_TRUE(waitUntil([&] { return bool(program = run.pingableWindow(pinger)); }, 30s)) << "no icon in the tray";
    TempFolder scratch;
    server->spawn({QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_qt_client"),
                   scratch.file(QStringLiteral("typed"))},
                  {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    ASSERT_TRUE(waitUntil([&] { return bool(idle = run.pingableWindow(pinger, QStringLiteral("Tovrane test field"))); }, 30s));
    const std::pair windows{*program, *idle};
    const auto first = run.copyOnceWatching(QStringLiteral("first"));
    ASSERT_TRUE(first) << run.log().toStdString();
    const qint64 peakBefore = run.peakResidentKB();

    // Pinged until the program has given up on the silent owner.
    server->spawn({ClipboardOwners::silentOwner()});
    const auto silent = longestPingUntil(pinger, windows, 30s,
                                         [&] { return run.log().contains(QStringLiteral("跳过这次复制")); });
    ASSERT_TRUE(run.log().contains(QStringLiteral("跳过这次复制")))
        << "the silent owner was not skipped: " << run.log().toStdString();

    TempFolder temp;
    const QString large = temp.file(QStringLiteral("large.txt"));
    ASSERT_TRUE(ClipboardOwners::writeText(large, 50'000'000));
    const auto copier = ClipboardOwners::copyFile(server->display(), large);
    const auto refused = longestPingUntil(pinger, windows, 3s);

    const auto after = ClipboardOwners::copy(server->display(), "after");
    const auto next = longestPingUntil(pinger, windows, 15s, [&] { return run.history().contains(QStringLiteral("after")); });

    for (const auto& [phase, pings] :
         {std::pair{"while a silent owner held the clipboard", silent}, std::pair{"while a 50 MB copy was offered", refused},
          std::pair{"while the next copy was read", next}})
        EXPECT_TRUE(pings.prompt()) << phase << ": " << milliseconds(pings.program) << " ms, an idle client "
                                    << milliseconds(pings.idleClient) << " ms";
    EXPECT_EQ(run.history().join(QLatin1Char('|')).toStdString(), "after|first");
    EXPECT_LT(run.peakResidentKB() - peakBefore, 25'000) << "the refused text was taken in";
    EXPECT_EQ(run.log().count(QStringLiteral("跳过这次复制")), 1) << run.log().toStdString();
}

// The clipboard's text as xclip reads it from its owner.
static QString watchedClipboardText(const QString& display)
{
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    reader.setProcessEnvironment(env);
    reader.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!reader.waitForFinished(5000)) {
        reader.kill();
        reader.waitForFinished();
        return {};
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// Twenty copies 100 ms apart are each recorded, in the order they were made.
TEST(X11ClipboardWatch, CopiesInQuickSuccessionAreAllRecordedInOrder)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    if (const auto missing = ProgramRun::whyNot()) GTEST_SKIP() << missing->toStdString();
    ProgramRun run(*server);
    ASSERT_TRUE(run.started());
    const auto first = run.copyOnceWatching(QStringLiteral("first"));
    ASSERT_TRUE(first) << run.log().toStdString();

    QStringList expected{QStringLiteral("first")};  // newest first
    std::vector<std::unique_ptr<QProcess>> copiers;
    for (int i = 1; i <= 20; ++i) {
        const QString text = QStringLiteral("copy %1 复制").arg(i);
        expected.prepend(text);
        copiers.push_back(ClipboardOwners::copy(server->display(), text.toUtf8()));
        // On a loaded machine xclip can take longer than the gap to start: the next copy waits
        // until this one owns the clipboard, so no two copies replace each other unseen.
        waitUntil([&] { return watchedClipboardText(server->display()) == text; }, 10s);
        const auto next = SteadyClock::now() + 100ms;
        while (SteadyClock::now() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(waitUntil([&] { return run.history().size() >= expected.size(); }, 15s));
    EXPECT_EQ(run.history().join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
}

// Two copies back to back, the second made the moment the first had been read and long before the
// program's main thread could turn to the first: both are recorded, in the order they were made,
// each credited to the application whose window owned the clipboard when it was made.
TEST(X11ClipboardWatch, ACopyReplacedTheMomentItWasReadIsStillRecorded)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    if (const auto missing = ProgramRun::whyNot()) GTEST_SKIP() << missing->toStdString();
    ProgramRun run(*server);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.watching()) << run.log().toStdString();
    server->spawn(ClipboardOwners::relayOwner(QStringLiteral("被替换的复制"), QStringLiteral("the copy that replaced it")));
    // Copies are recorded in the order they were made: the first is there by the time the second is.
    EXPECT_TRUE(waitUntil([&] { return run.history().contains(QStringLiteral("the copy that replaced it")); }, 30s));
    EXPECT_EQ(run.history().join(QLatin1Char('|')).toStdString(), "the copy that replaced it|被替换的复制")
        << run.log().toStdString();
    EXPECT_EQ(run.historySources().join(QLatin1Char('|')).toStdString(), "RelaySecond|RelayFirst");
}
