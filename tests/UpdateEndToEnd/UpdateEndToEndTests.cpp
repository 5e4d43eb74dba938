// The program from a copy of its bundle, set to version 1.0.0 with a test key, finds 1.0.1 on a
// loopback feed, installs it without asking (the loopback test mode) and relaunches into it; a
// package signed with another key is refused and the program keeps running.

#include "Updates/UpdateSigning.h"

#include "Platform/Linux/MachineIdFile.h"
#include "Platform/MachineIdentity.h"

#include "Shared/AppBundle.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "support/UpdatePackageBuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <csignal>
#include <sys/types.h>

namespace Builder = UpdatePackageBuilder;
using Route = LoopbackHttpServer::Route;

namespace {

const QString feedPath = QStringLiteral("/updates/tovrane/stable.json");

bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return cp.waitForFinished(60'000) && cp.exitCode() == 0;
}

// Sets the version and the update key of a bundle's Info.plist.
bool setVersionAndKey(const QString& bundle, const QString& version, const QString& key)
{
    QFile file(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    static const QRegularExpression versions(
        QStringLiteral("(<key>CFBundle(?:Short)?Version(?:String)?</key>\\s*<string>)[^<]*(</string>)"));
    text.replace(versions, QStringLiteral("\\1") + version + QStringLiteral("\\2"));
    static const QRegularExpression oldKey(QStringLiteral("\\s*<key>TovraneUpdateKey</key>\\s*<string>[^<]*</string>"));
    text.remove(oldKey);
    text.replace(QStringLiteral("</dict>"),
                 QStringLiteral("\t<key>TovraneUpdateKey</key>\n\t<string>") + key + QStringLiteral("</string>\n</dict>"));
    return Builder::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), text.toUtf8());
}

qint64 lockHolder(const QString& runtime)
{
    QFile lock(runtime + QStringLiteral("/Tovrane/instance.lock"));
    if (!lock.open(QIODevice::ReadOnly)) return 0;
    return lock.readLine().trimmed().toLongLong();
}

bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

}  // namespace

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = UpdateSigning::generateKeyPair();
        ASSERT_TRUE(made);
        key = *made;
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(copyTree(TestPaths::bundle(), installed()));
        ASSERT_TRUE(setVersionAndKey(installed(), QStringLiteral("1.0.0"), Builder::keyText(key.publicKey)));
        runtime = temp.file(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        const qint64 pid = lockHolder(runtime);
        if (alive(pid)) ::kill(pid_t(pid), SIGKILL);
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(10'000);
        }
    }

    QString installed() const { return temp.file(QStringLiteral("Applications/Tovrane.app")); }

    // The 1.0.1 package of the same program, signed with `signer`, served with the feed.
    void offerRelease(const QByteArray& signer)
    {
        const QString root = temp.file(QStringLiteral("release"));
        ASSERT_TRUE(copyTree(installed(), root + QStringLiteral("/Tovrane.app")));
        ASSERT_TRUE(
            setVersionAndKey(root + QStringLiteral("/Tovrane.app"), QStringLiteral("1.0.1"), Builder::keyText(key.publicKey)));
        const QString package = temp.file(QStringLiteral("Tovrane-1.0.1.tar.gz"));
        ASSERT_TRUE(Builder::pack(root, package));
        ASSERT_TRUE(Builder::sign(package, signer));
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QFile sig(package + QStringLiteral(".sig"));
        ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
        server.setRoute(QStringLiteral("/dl/Tovrane-1.0.1.tar.gz"), Route::make(200, {}, bytes));
        server.setRoute(QStringLiteral("/dl/Tovrane-1.0.1.tar.gz.sig"), Route::make(200, {}, sig.readAll()));
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        const QByteArray feed = R"({"tag_name":"v1.0.1","html_url":"http://127.0.0.1/release/1.0.1","body":"修正。","assets":[)"
                                R"({"name":"Tovrane-1.0.1.tar.gz","browser_download_url":")"
                                + server.url(QStringLiteral("/dl/Tovrane-1.0.1.tar.gz")).toEncoded() + R"(","size":)"
                                + QByteArray::number(bytes.size()) + R"(,"digest":"sha256:)" + digest + R"("}]})";
        server.setRoute(feedPath, Route::make(200, {{"Content-Type", "application/json"}}, feed));
    }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("HOME"), temp.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), temp.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), temp.file(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("TOVRANE_UPDATE_FEED"), server.url(feedPath).toString());
        env.insert(QStringLiteral("TOVRANE_UPDATE_AUTOINSTALL"), QStringLiteral("1"));
        for (const QString& name : extraEnvironment.keys()) env.insert(name, extraEnvironment.value(name));
        first.setProcessEnvironment(env);
        // Into a file, which the relaunched program inherits too (a pipe would close with the
        // first process).
        first.setStandardOutputFile(logFile());
        first.setStandardErrorFile(logFile(), QIODevice::Append);
        first.start(installed() + QStringLiteral("/Contents/MacOS/Tovrane"), {});
        ASSERT_TRUE(first.waitForStarted());
    }

    QString logFile() const { return temp.file(QStringLiteral("program.log")); }
    QString output()
    {
        QFile file(logFile());
        return log = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Folders an installation leaves behind: downloads and extractions in the private temporary
    // folder, staging copies beside the bundle.
    QStringList leftovers() const
    {
        QStringList found;
        for (const QString& folder : {runtime, runtime + QStringLiteral("/Tovrane"), temp.file(QStringLiteral("Applications"))})
            for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                if (entry.startsWith(QLatin1String("Tovrane-update-")) || entry.startsWith(QLatin1String("Tovrane-mount-"))
                    || entry.startsWith(QLatin1String(".Tovrane-staging-")))
                    found << entry;
        return found;
    }

    TempFolder temp;
    UpdateSigning::KeyPair key;
    LoopbackHttpServer server;
    QString runtime;
    QProcess first;
    QString log;
    QProcessEnvironment extraEnvironment;
};

TEST_F(UpdateEndToEnd, InstallsTheSignedReleaseAndRelaunchesIntoIt)
{
    offerRelease(key.privateKeyPem);
    start();
    ASSERT_TRUE(first.waitForFinished(120'000)) << output().toStdString();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << output().toStdString();
    EXPECT_TRUE(output().contains(QStringLiteral("已更新到 1.0.1，重新打开"))) << log.toStdString();

    // The relaunched program is the new version: it asks the feed as 1.0.1.
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& request : server.requests())
                if (request.header("User-Agent") == QByteArray("Tovrane/1.0.1")) return true;
            return false;
        },
        std::chrono::seconds(60)));
    qint64 relaunched = 0;
    ASSERT_TRUE(waitFor([&] { return alive(relaunched = lockHolder(runtime)); }, std::chrono::seconds(20)));
    EXPECT_NE(relaunched, first.processId());
    EXPECT_EQ(AppBundle::at(installed()).shortVersion(), QStringLiteral("1.0.1"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

    ::kill(pid_t(relaunched), SIGTERM);
    EXPECT_TRUE(waitFor([&] { return !alive(relaunched); }, std::chrono::seconds(30)));
}

TEST_F(UpdateEndToEnd, APackageSignedWithAnotherKeyIsRefusedAndTheProgramRuns)
{
    const auto other = UpdateSigning::generateKeyPair();
    ASSERT_TRUE(other);
    const QByteArray before = Builder::treeDigest(installed());
    offerRelease(other->privateKeyPem);
    start();
    ASSERT_TRUE(waitFor([&] { return output().contains(QStringLiteral("更新失败：")); }, std::chrono::seconds(60)))
        << output().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("新版本的签名不对：4"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("更新失败：新版本的签名校验失败，已拒绝安装。请稍后重试或联系开发者。")))
        << log.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(Builder::treeDigest(installed()), before);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30'000));
    EXPECT_EQ(first.exitCode(), 0);
}

// The install report of the running program: one POST to the loopback feed host's installs path
// once the first wait is over (shortened to 2 s by the test switch, which only a loopback feed
// honours), with the salted digest of this machine's identifier and never the identifier; started
// again the same day, the program sends none.
TEST_F(UpdateEndToEnd, TheRunningProgramReportsItsInstallOnceADay)
{
    const std::optional<QString> machine = MachineIdFile().platformIdentifier();
    if (!machine)
        GTEST_SKIP() << "this machine has no usable /etc/machine-id or /var/lib/dbus/machine-id: the program sends no report";
    const QString installsPath = QStringLiteral("/api/v1/projects/tovrane/installs");
    server.setRoute(installsPath, Route::make(200, {{"Content-Type", "application/json"}}, "{}"));
    // The feed names the running version: nothing to install.
    server.setRoute(feedPath,
                    Route::make(200, {{"Content-Type", "application/json"}},
                                R"({"tag_name":"v1.0.0","html_url":"http://127.0.0.1/release/1.0.0","body":"","assets":[]})"));
    extraEnvironment.insert(QStringLiteral("TOVRANE_INSTALL_REPORT_DELAY"), QStringLiteral("2"));
    const auto requestsTo = [&](const QString& path) {
        std::vector<LoopbackHttpServer::RecordedRequest> found;
        for (const auto& request : server.requests())
            if (request.path == path) found.push_back(request);
        return found;
    };
    const auto stop = [&] {
        ::kill(pid_t(first.processId()), SIGTERM);
        ASSERT_TRUE(first.waitForFinished(30'000)) << output().toStdString();
    };

    QElapsedTimer launched;
    launched.start();
    start();
    ASSERT_TRUE(waitFor([&] { return !requestsTo(installsPath).empty(); }, std::chrono::seconds(25))) << output().toStdString();
    EXPECT_GE(launched.elapsed(), 2'000);
    const auto report = requestsTo(installsPath).front();
    EXPECT_EQ(report.method, "POST");
    EXPECT_EQ(report.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(report.header("User-Agent"), QByteArray("Tovrane/1.0.0"));
    const QByteArray digest = QCryptographicHash::hash(QByteArray(TOVRANE_INSTALL_SALT_FOR_TESTS) + machine->toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex();
    static const char* const pattern
        = R"re(^\{"arch":"(x64|arm64)","installId":"([0-9a-f]{64})","osVersion":"[^"]+","platform":"macos","version":"1\.0\.0"\}$)re";
    const QRegularExpression shape(QString::fromLatin1(pattern));
    const auto match = shape.match(QString::fromUtf8(report.body));
    ASSERT_TRUE(match.hasMatch()) << report.body.toStdString();
    EXPECT_EQ(match.captured(2).toLatin1(), digest);
    EXPECT_FALSE(report.body.toLower().contains(machine->toLower().toLatin1()));
    EXPECT_FALSE(output().contains(*machine, Qt::CaseInsensitive));
    stop();
    EXPECT_EQ(requestsTo(installsPath).size(), 1u);

    // The same day again: once the feed has been asked (1 s after launch in this mode, after the
    // report's 2 s wait began) and the report's wait is long over, still one report.
    const std::size_t feedChecks = requestsTo(feedPath).size();
    start();
    ASSERT_TRUE(waitFor([&] { return requestsTo(feedPath).size() > feedChecks; }, std::chrono::seconds(40)))
        << output().toStdString();
    waitFor([&] { return requestsTo(installsPath).size() > 1; }, std::chrono::seconds(4));
    EXPECT_EQ(requestsTo(installsPath).size(), 1u);
    EXPECT_EQ(first.state(), QProcess::Running);
    stop();
}
