// The program from its bundle, sharing with a second device (the sharing peer program) of the same
// group: the peer copies a folder and a file, the running program shows the incoming-files notice
// over an active xterm, and a click on "接收并复制" with xdotool pulls the files from the peer and
// puts them on the clipboard, the xterm still active. Sharing runs its real listener, sessions and
// discovery, so the program and the peer run together in a network namespace of their own where
// the machine allows one, else on the loopback interface.

#include "ProgramOnX11.h"
#include "XServerSuite.h"

#include "ClipboardSync/SyncIdentityStore.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include <csignal>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SharedFilesNoticeOnX11 {

const QString panelTitle = QStringLiteral("Tovrane Incoming Files");

// A TCP port nobody listens on now.
std::uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

unsigned long activeWindow(XServer& server)
{
    const QString said = server.run({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    return QRegularExpression(QStringLiteral("(0x[0-9a-f]+)")).match(said).captured(1).toULong(nullptr, 16);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program's configuration document, merged over its defaults: sharing on, every batch offered
// in the notice (no automatic download), the peer as a saved address.
bool writeProgramConfig(const TempFolder& home, std::uint16_t listenPort, const QString& peerAddress)
{
    const QJsonObject sync{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("deviceName"), QStringLiteral("X11 测试机")},
        {QStringLiteral("allowPairingRequests"), false},
        {QStringLiteral("autoDownloadFileLimitMB"), 0},
        {QStringLiteral("listenPort"), listenPort},
        {QStringLiteral("manualPeers"), QJsonArray{peerAddress}},
    };
    const QJsonObject config{
        {QStringLiteral("clipboard"), QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("sync"), sync}}}};
    const QByteArray document = QJsonDocument(config).toJson(QJsonDocument::Compact);
    return writeFile(
        home.path() + QStringLiteral("/config/Tovrane/com.tovrane.Tovrane.json"),
        QJsonDocument(QJsonObject{{QStringLiteral("config.v1"),
                                   QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(document.toBase64())}}}})
            .toJson());
}

// One device of the test's own sharing group (never a user's key) in `folder`.
void writeIdentity(const QString& folder, const QString& deviceID, const QByteArray& groupKey)
{
    SyncIdentity identity;
    identity.deviceID = deviceID;
    identity.groupKey = groupKey;
    SyncIdentityStore(folder).save(identity);
}

class SharedFilesNoticeOnX11Test : public XServerSuite {
protected:
    void SetUp() override
    {
        XServerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* tool : {"xterm", "xdotool", "xclip", "xprop", "xwininfo", "import"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }
    void TearDown() override
    {
        end();
        if (s_server) s_server->endClients();
    }

    // Starts the peer (reading commands from this test) and, held until letProgramStart(), the
    // program from its bundle beside it, in one network namespace when there is one.
    void start(const QString& wrapperOrEmpty)
    {
        const QString program = TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane");
        const QString peer = TestPaths::required("TOVRANE_TEST_SYNC_PEER");
        ASSERT_EQ(::mkfifo(startGate().toLocal8Bit().constData(), 0600), 0);
        // The program in the background with its log in a file, once a line comes through the
        // gate; the peer in front, so that its output is this process's and the namespace ends
        // with it.
        const QStringList script = {
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("(read go <\"$4\" && exec \"$1\" </dev/null >\"$2\" 2>&1) & echo $! >\"$3\"; exec \"$0\""),
            peer,
            program,
            logFile(),
            pidFile(),
            startGate()};
        processes.setProcessEnvironment(x11tests::programEnvironment(*s_server, home));
        processes.setProcessChannelMode(QProcess::SeparateChannels);
        processes.setStandardErrorFile(logFile() + QStringLiteral(".peer"));
        inNamespace = !wrapperOrEmpty.isEmpty();
        if (inNamespace)
            processes.start(wrapperOrEmpty, script);
        else
            processes.start(script.first(), script.mid(1));
        ASSERT_TRUE(processes.waitForStarted(20'000));
    }

    // Lets the program held by start() go on.
    void letProgramStart()
    {
        int gate = -1;
        // The shell has the gate open for reading by then: no writer can open it before.
        ASSERT_TRUE(waitUntil([&] {
            return (gate = ::open(startGate().toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0;
        })) << "the program's shell did not start";
        EXPECT_EQ(::write(gate, "go\n", 3), 3);
        ::close(gate);
    }

    void send(const QString& line)
    {
        processes.write((line + QLatin1Char('\n')).toUtf8());
        processes.waitForBytesWritten(10'000);
    }

    // The peer's output lines of one kind so far.
    std::vector<QJsonObject> events(const QString& kind)
    {
        peerOutput += processes.readAllStandardOutput();
        std::vector<QJsonObject> found;
        for (const QByteArray& line : peerOutput.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value(QStringLiteral("event")).toString() == kind) found.push_back(object);
        }
        return found;
    }
    int connectedPeers()
    {
        const auto lists = events(QStringLiteral("connectedPeers"));
        return lists.empty() ? 0 : int(lists.back().value(QStringLiteral("peers")).toArray().size());
    }

    void end()
    {
        if (processes.state() == QProcess::NotRunning) return;
        // Outside a namespace the program outlives the peer: end it first.
        if (!inNamespace)
            if (const qint64 pid = QString::fromLatin1(readFile(pidFile())).trimmed().toLongLong(); pid > 0) {
                ::kill(pid_t(pid), SIGTERM);
                // The peer does not reap it: ended is gone or a zombie.
                waitUntil(
                    [&] {
                        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
                        return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
                    },
                    std::chrono::seconds(20));
            }
        send(QStringLiteral("quit"));
        if (!processes.waitForFinished(20'000)) {
            processes.kill();
            processes.waitForFinished(5'000);
        }
    }

    QString logFile() const { return home.file(QStringLiteral("program.log")); }
    QString pidFile() const { return home.file(QStringLiteral("program.pid")); }
    QString startGate() const { return home.file(QStringLiteral("program.start")); }
    std::string logs() const
    {
        return ("The program's log:\n" + readFile(logFile()) + "\nThe peer's output:\n" + peerOutput + "\n"
                + readFile(logFile() + QStringLiteral(".peer")))
            .toStdString();
    }

    TempFolder home;
    QProcess processes;
    QByteArray peerOutput;
    bool inNamespace = false;
};

TEST_F(SharedFilesNoticeOnX11Test, FilesCopiedOnThePeerAreOfferedAndTheCopyButtonPutsThemOnTheClipboard)
{
    // An active xterm that the notice must leave active.
    s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("terminal"), QStringLiteral("-geometry"),
                     QStringLiteral("80x24+40+200")});
    std::optional<x11tests::XWindow> terminal;
    ASSERT_TRUE(
        waitUntil([&] { return (terminal = x11tests::findWindowNamed(*s_server, QStringLiteral("terminal"))).has_value(); },
                  std::chrono::seconds(20)));
    s_server->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal->id});
    const unsigned long terminalID = terminal->id.toULong(nullptr, 16);
    ASSERT_TRUE(waitUntil([&] { return activeWindow(*s_server) == terminalID; }));

    // Both devices of one group, the program knowing the peer's address.
    QByteArray groupKey(32, '\0');
    QRandomGenerator::securelySeeded().fillRange(reinterpret_cast<quint32*>(groupKey.data()), 8);
    writeIdentity(home.file(QStringLiteral("data/Tovrane/Sync")), QStringLiteral("x11-program-device"), groupKey);
    writeIdentity(home.file(QStringLiteral("peer/Sync")), QStringLiteral("x11-peer-device"), groupKey);
    const std::optional<QString> wrapper = x11tests::namespaceWrapper();
    const std::uint16_t peerPort = wrapper ? 37301 : freePort();
    const std::uint16_t programPort = wrapper ? 37219 : freePort();
    ASSERT_TRUE(writeProgramConfig(home, programPort, QStringLiteral("127.0.0.1:%1").arg(peerPort)));

    // What the peer copies: a folder of two files and a file.
    const QString shared = home.file(QStringLiteral("shared"));
    const QByteArray report = QByteArray("%PDF-1.4 报告 ") + QByteArray(6000, 'r');
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/报告.pdf"), report));
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/设计稿/封面.txt"), "封面"));
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/设计稿/目录.txt"), QByteArray(3000, 'm')));

    start(wrapper.value_or(QString()));
    send(QStringLiteral("cache ") + home.file(QStringLiteral("peer/SharedFiles")));
    send(QStringLiteral("identity ") + home.file(QStringLiteral("peer/Sync")));
    send(QStringLiteral("config ")
         + QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("enabled"), true},
                                                       {QStringLiteral("deviceName"), QStringLiteral("工作室的电脑")},
                                                       {QStringLiteral("listenPort"), peerPort}})
                                 .toJson(QJsonDocument::Compact)));

    // The program starts once the peer listens, and dials the saved address.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QJsonObject& e : events(QStringLiteral("listenPort")))
                if (e.value(QStringLiteral("port")).toInt() == peerPort) return true;
            return false;
        },
        std::chrono::seconds(20)))
        << "the peer did not listen\n"
        << logs();
    letProgramStart();
    ASSERT_TRUE(waitUntil([&] { return connectedPeers() >= 1; }, std::chrono::seconds(30))) << logs();

    const QString copyFiles = QStringLiteral("copy-files ") + shared + QStringLiteral("/设计稿 ") + shared
                              + QStringLiteral("/报告.pdf");
    send(copyFiles);

    // The notice: in the work area's top-right corner, the xterm still active.
    const QRect expected(1280 - 356, x11tests::workAreaTop(*s_server) + 16, 340, 96);
    std::optional<x11tests::XWindow> panel;
    QRect frame;
    const auto noticeShown = [&](std::chrono::seconds limit) {
        return waitUntil(
            [&] {
                panel = x11tests::findWindowNamed(*s_server, panelTitle);
                return panel && (frame = x11tests::placed(*s_server, panel->id)) == expected;
            },
            limit);
    };
    const bool shown = noticeShown(std::chrono::seconds(30));
    ASSERT_TRUE(shown) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << "\n" << logs();
    EXPECT_EQ(activeWindow(*s_server), terminalID);
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/sharing");
    QDir().mkpath(folder);
    s_server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
                   folder + QStringLiteral("/x11-peer-notice-offer.png")});

    // "接收并复制": the middle of the first button of the card's bottom row, which spans x 12 … 90
    // and y 56 … 81 of the card.
    const QPoint copy = frame.topLeft() + QPoint(50, 68);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(copy.x()), QString::number(copy.y()), QStringLiteral("click"),
                       QStringLiteral("1")});

    // The pulled copies on the clipboard: the folder with its two files and the file, its bytes
    // those of the peer's.
    QList<QUrl> urls;
    const bool pasted = waitUntil(
        [&] {
            urls.clear();
            const QString listed = s_server->run({QStringLiteral("xclip"), QStringLiteral("-o"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                  QStringLiteral("text/uri-list")});
            for (const QString& line : listed.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
                if (!line.startsWith(QLatin1Char('#'))) urls.append(QUrl(line.trimmed()));
            return urls.size() == 2;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(pasted) << logs();
    QStringList names;
    for (const QUrl& url : urls) names << QFileInfo(url.toLocalFile()).fileName();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("报告.pdf"), QStringLiteral("设计稿")}));
    for (const QUrl& url : urls) {
        const QString local = url.toLocalFile();
        EXPECT_FALSE(local.startsWith(shared)) << local.toStdString();
        if (local.endsWith(QStringLiteral("报告.pdf")))
            EXPECT_EQ(readFile(local), report);
        else
            EXPECT_EQ(QDir(local).entryList(QDir::Files, QDir::Name),
                      (QStringList{QStringLiteral("封面.txt"), QStringLiteral("目录.txt")}));
    }
    EXPECT_EQ(activeWindow(*s_server), terminalID);
    s_server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
                   folder + QStringLiteral("/x11-peer-notice-done.png")});
}

}  // namespace SharedFilesNoticeOnX11
