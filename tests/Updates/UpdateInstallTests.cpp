#include "Updates/UpdateSigning.h"
#include "Updates/Updater.h"

#include "Platform/Sim/SimHost.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "support/UpdatePackageBuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace Builder = UpdatePackageBuilder;

namespace {

UpdateError::Kind errorKind(const Updater::Outcome& outcome)
{
    const UpdateFailure* failure = outcome.failure();
    if (!failure || !failure->error()) return UpdateError::Kind::server;
    return failure->error()->kind();
}

std::string describe(const Updater::Outcome& outcome)
{
    return outcome.failure() ? outcome.failure()->localizedDescription().toStdString() : std::string("success");
}

// A script tool in `folder`.
QString script(const TempFolder& folder, const QString& name, const QByteArray& body)
{
    const QString path = folder.file(name);
    Builder::writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

TEST(UpdateSigning, SignaturesVerifyOnlyTheSignedBytesWithTheSigningKey)
{
    TempFolder temp;
    const auto key = UpdateSigning::generateKeyPair();
    const auto other = UpdateSigning::generateKeyPair();
    ASSERT_TRUE(key && other);
    const QString file = temp.file(QStringLiteral("package.tar.gz"));
    ASSERT_TRUE(Builder::writeFile(file, QByteArray(100000, 'p')));
    const auto signature = UpdateSigning::signFile(file, key->privateKeyPem);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), 64);
    EXPECT_EQ(UpdateSigning::verifyFile(file, *signature, key->publicKey), UpdateSigning::Status::accepted);
    EXPECT_EQ(UpdateSigning::verifyFile(file, *signature, other->publicKey), UpdateSigning::Status::badSignature);
    EXPECT_EQ(UpdateSigning::verifyFile(file, signature->left(63), key->publicKey), UpdateSigning::Status::noSignature);
    EXPECT_EQ(UpdateSigning::verifyFile(file, *signature, key->publicKey.left(31)), UpdateSigning::Status::noKey);
    EXPECT_EQ(UpdateSigning::verifyFile(temp.file(QStringLiteral("missing")), *signature, key->publicKey),
              UpdateSigning::Status::unreadable);
    ASSERT_TRUE(Builder::writeFile(file, QByteArray(99999, 'p') + 'q'));
    EXPECT_EQ(UpdateSigning::verifyFile(file, *signature, key->publicKey), UpdateSigning::Status::badSignature);
}

// The release tool signs with the openssl command; what it makes, the program accepts.
TEST(UpdateSigning, TheReleaseScriptsKeyAndSignatureAreAccepted)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl is not installed";
    TempFolder temp;
    const QString tool = TestPaths::sourceTree() + QStringLiteral("/scripts/sign-update");
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.start(tool, arguments);
        const bool ok = process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit
                        && process.exitCode() == 0;
        if (!ok) ADD_FAILURE() << process.readAllStandardError().toStdString();
        return ok;
    };
    // Paths with spaces are passed whole.
    const QString work = temp.file(QStringLiteral("release work"));
    QDir().mkpath(work);
    ASSERT_TRUE(
        run({QStringLiteral("keygen"), work + QStringLiteral("/private key.pem"), work + QStringLiteral("/public key.b64")}));
    QFile publicFile(work + QStringLiteral("/public key.b64"));
    ASSERT_TRUE(publicFile.open(QIODevice::ReadOnly));
    const QString publicKey = QString::fromLatin1(publicFile.readAll().trimmed());
    EXPECT_EQ(QByteArray::fromBase64(publicKey.toLatin1()).size(), 32);

    ASSERT_TRUE(Builder::makeBundle(work + QStringLiteral("/Tovrane.app"), QStringLiteral("2.0.0")));
    const QString package = work + QStringLiteral("/Tovrane-2.0.0.tar.gz");
    ASSERT_TRUE(run({QStringLiteral("package"), work + QStringLiteral("/Tovrane.app"), package}));
    ASSERT_TRUE(run({QStringLiteral("sign"), package, work + QStringLiteral("/private key.pem")}));

    const QString running = temp.file(QStringLiteral("Running.app"));
    ASSERT_TRUE(Builder::makeBundle(running, QStringLiteral("1.0.0"), publicKey));
    LogCapture log;
    EXPECT_FALSE(Updater::checkSignature(package, AppBundle::at(running)).failure());
    // The package holds the bundle at its top level.
    QProcess list;
    list.start(QStringLiteral("tar"), {QStringLiteral("--list"), QStringLiteral("--gzip"), QStringLiteral("--file"), package});
    ASSERT_TRUE(list.waitForFinished(60'000));
    EXPECT_TRUE(QString::fromUtf8(list.readAll()).contains(QStringLiteral("Tovrane.app/Contents/Info.plist")));
}

TEST(UpdaterRun, ExitStatusOutputLimitTimeOutsAndStragglers)
{
    SimHost::Scope sim;
    TempFolder temp;
    LogCapture log;

    EXPECT_FALSE(Updater::run(script(temp, QStringLiteral("ok"), "echo fine\nexit 0\n"), {}, 10).failure());

    // Megabytes of output complete; the log line keeps the first 64 KiB of them.
    const QString chatty = script(temp, QStringLiteral("chatty"), "head -c 5000000 /dev/zero | tr '\\0' 'x'\nexit 3\n");
    auto outcome = Updater::run(chatty, {}, 30);
    EXPECT_EQ(errorKind(outcome), UpdateError::Kind::tool);
    ASSERT_TRUE(outcome.failure()->error());
    EXPECT_EQ(outcome.failure()->error()->text(), QStringLiteral("chatty"));
    bool found = false;
    for (const auto& record : log.records()) {
        if (!record.message.startsWith(QStringLiteral("chatty 失败："))) continue;
        found = true;
        EXPECT_EQ(record.message.size() - QStringLiteral("chatty 失败：").size(), 65536);
    }
    EXPECT_TRUE(found);

    // A tool that ignores SIGTERM is killed 2 s after its time-out.
    const QString stubborn = script(temp, QStringLiteral("stubborn"), "trap '' TERM\nwhile :; do sleep 0.1; done\n");
    const auto start = std::chrono::steady_clock::now();
    outcome = Updater::run(stubborn, {}, 1);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(errorKind(outcome), UpdateError::Kind::tool);
    EXPECT_GE(took, 2.9);
    EXPECT_LT(took, 6.0);
    EXPECT_EQ(log.count(QStringLiteral("stubborn 超时（1s）")), 1);

    // A background child holding the pipe does not hold the caller, and is gone afterwards.
    const QString pidFile = temp.file(QStringLiteral("child.pid"));
    const QString leaves = script(temp, QStringLiteral("leaves"),
                                  "sleep 60 &\necho $! > '" + QFile::encodeName(pidFile) + "'\nexit 0\n");
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(Updater::run(leaves, {}, 10).failure());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 3.0);
    QFile pids(pidFile);
    ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(pids.readAll().trimmed().toInt());
    ASSERT_GT(child, 0);
    for (int i = 0; i < 200 && processAlive(child); ++i) ::usleep(10'000);
    EXPECT_FALSE(processAlive(child));

    // A tool that cannot start is passed on as the system's failure.
    outcome = Updater::run(temp.file(QStringLiteral("missing")), {}, 5);
    ASSERT_TRUE(outcome.failure());
    EXPECT_FALSE(outcome.failure()->error());
}

class UpdateInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = UpdateSigning::generateKeyPair();
        ASSERT_TRUE(made);
        key = *made;
        QDir().mkpath(applications());
        QDir().mkpath(temporary());
        ASSERT_TRUE(Builder::makeBundle(installed(), QStringLiteral("1.0.0"), Builder::keyText(key.publicKey)));
        before = Builder::treeDigest(installed());
    }
    void TearDown() override { Updater::setFileSystemCalls({}); }

    QString applications() const { return temp.file(QStringLiteral("Applications")); }
    QString installed() const { return applications() + QStringLiteral("/Tovrane.app"); }
    QString temporary() const { return temp.file(QStringLiteral("private")); }
    AppBundle running() const { return AppBundle::at(installed()); }

    // A package holding what `fill` puts into its root, signed with `signer` (the test key when none).
    QString package(const std::function<bool(const QString& root)>& fill, const QString& name = QStringLiteral("pkg"))
    {
        const QString root = temp.file(name + QStringLiteral("-root"));
        QDir().mkpath(root);
        if (!fill(root)) ADD_FAILURE() << "could not fill the package";
        const QString file = temp.file(name + QStringLiteral(".tar.gz"));
        if (!Builder::pack(root, file)) ADD_FAILURE() << "could not pack";
        if (!Builder::sign(file, key.privateKeyPem)) ADD_FAILURE() << "could not sign";
        return file;
    }
    QString release(const QString& version, const QString& appName = QStringLiteral("Tovrane.app"),
                    const QString& name = QStringLiteral("pkg"))
    {
        return package([&](const QString& root) { return Builder::makeBundle(root + u'/' + appName, version); }, name);
    }

    Updater::Outcome install(const QString& file, std::optional<QString> expected = QStringLiteral("2.0.1"))
    {
        return Updater::installPackage(file, installed(), expected, running(), temporary());
    }

    // Nothing but the installed bundle in Applications, and nothing in the private folder.
    void expectNoLeftovers()
    {
        EXPECT_EQ(QDir(applications()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Tovrane.app")});
        EXPECT_EQ(QDir(temporary()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    }

    SimHost::Scope sim;
    TempFolder temp;
    UpdateSigning::KeyPair key;
    QByteArray before;
};

TEST_F(UpdateInstallTest, ASignedNewerReleaseReplacesTheBundleUnderItsOwnName)
{
    // The package's application has another name; "v2.0.1" expected matches 2.0.1.
    const QString file = release(QStringLiteral("2.0.1"), QStringLiteral("Tovrane Beta.app"));
    LogCapture log;
    const auto outcome = install(file, QStringLiteral("v2.0.1"));
    ASSERT_FALSE(outcome.failure()) << describe(outcome);
    EXPECT_EQ(AppBundle::at(installed()).shortVersion(), QStringLiteral("2.0.1"));
    EXPECT_EQ(QFile::symLinkTarget(installed() + QStringLiteral("/Contents/Resources/current.txt")),
              installed() + QStringLiteral("/Contents/Resources/notes.txt"));
    EXPECT_TRUE(QFileInfo(installed() + QStringLiteral("/Contents/MacOS/Tovrane")).isExecutable());
    expectNoLeftovers();
}

TEST_F(UpdateInstallTest, TwoApplicationsInstallTheFirstInNameOrder)
{
    const QString file = package([](const QString& root) {
        return Builder::makeBundle(root + QStringLiteral("/B.app"), QStringLiteral("3.0.0"))
               && Builder::makeBundle(root + QStringLiteral("/A.app"), QStringLiteral("2.0.1"));
    });
    const auto outcome = install(file, std::nullopt);
    ASSERT_FALSE(outcome.failure()) << describe(outcome);
    EXPECT_EQ(AppBundle::at(installed()).shortVersion(), QStringLiteral("2.0.1"));
    expectNoLeftovers();
}

TEST_F(UpdateInstallTest, SpoiledPackagesLeaveTheInstalledBundleAsItWas)
{
    const auto other = UpdateSigning::generateKeyPair();
    ASSERT_TRUE(other);
    struct Row {
        const char* what;
        std::function<QString()> make;
        UpdateError::Kind error;
        bool refusedBeforeExtraction;
    };
    int n = 0;
    const auto name = [&n] { return QStringLiteral("pkg%1").arg(++n); };
    const Row rows[] = {
        {"a byte changed after signing",
         [&] {
             const QString file = release(QStringLiteral("2.0.1"), QStringLiteral("Tovrane.app"), name());
             QFile f(file);
             f.open(QIODevice::ReadWrite);
             f.seek(f.size() / 2);
             char c = 0;
             f.getChar(&c);
             f.seek(f.size() / 2);
             f.putChar(char(c ^ 0x01));
             return file;
         },
         UpdateError::Kind::signature, true},
        {"a file added after signing",
         [&] {
             const QString id = name();
             const QString file = release(QStringLiteral("2.0.1"), QStringLiteral("Tovrane.app"), id);
             Builder::writeFile(temp.file(id + QStringLiteral("-root/Tovrane.app/Contents/Resources/extra")), "extra");
             Builder::pack(temp.file(id + QStringLiteral("-root")), file);
             return file;
         },
         UpdateError::Kind::signature, true},
        {"another key",
         [&] {
             const QString file = release(QStringLiteral("2.0.1"), QStringLiteral("Tovrane.app"), name());
             Builder::sign(file, other->privateKeyPem);
             return file;
         },
         UpdateError::Kind::signature, true},
        {"no signature",
         [&] {
             const QString file = release(QStringLiteral("2.0.1"), QStringLiteral("Tovrane.app"), name());
             QFile::remove(file + QStringLiteral(".sig"));
             return file;
         },
         UpdateError::Kind::signature, true},
        {"a 63-byte signature",
         [&] {
             const QString file = release(QStringLiteral("2.0.1"), QStringLiteral("Tovrane.app"), name());
             QFile sig(file + QStringLiteral(".sig"));
             sig.open(QIODevice::ReadWrite);
             sig.resize(63);
             return file;
         },
         UpdateError::Kind::signature, true},
        {"a link to /etc",
         [&] {
             return package(
                 [](const QString& root) {
                     return Builder::makeBundle(root + QStringLiteral("/Tovrane.app"), QStringLiteral("2.0.1"))
                            && ::symlink(
                                   "/etc",
                                   QFile::encodeName(root + QStringLiteral("/Tovrane.app/Contents/Resources/etc")).constData())
                                   == 0;
                 },
                 name());
         },
         UpdateError::Kind::outwardLink, false},
        {"a link leading out by ..",
         [&] {
             return package(
                 [](const QString& root) {
                     return Builder::makeBundle(root + QStringLiteral("/Tovrane.app"), QStringLiteral("2.0.1"))
                            && ::symlink(
                                   "../../../x",
                                   QFile::encodeName(root + QStringLiteral("/Tovrane.app/Contents/Resources/up")).constData())
                                   == 0;
                 },
                 name());
         },
         UpdateError::Kind::outwardLink, false},
        {"a pipe",
         [&] {
             return package(
                 [](const QString& root) {
                     const QString app = root + QStringLiteral("/Tovrane.app");
                     return Builder::makeBundle(app, QStringLiteral("2.0.1"))
                            && ::mkfifo(QFile::encodeName(app + QStringLiteral("/Contents/Resources/pipe")).constData(), 0600)
                                   == 0;
                 },
                 name());
         },
         UpdateError::Kind::specialFile, false},
        {"no application",
         [&] {
             return package([](const QString& root) { return Builder::writeFile(root + QStringLiteral("/README"), "none"); },
                            name());
         },
         UpdateError::Kind::noApp, false},
        {"the same version", [&] { return release(QStringLiteral("1.0.0"), QStringLiteral("Tovrane.app"), name()); },
         UpdateError::Kind::wrongApp, false},
        {"not the expected version", [&] { return release(QStringLiteral("2.0.2"), QStringLiteral("Tovrane.app"), name()); },
         UpdateError::Kind::wrongApp, false},
        {"another identifier",
         [&] {
             return package(
                 [](const QString& root) {
                     return Builder::makeBundle(root + QStringLiteral("/Tovrane.app"), QStringLiteral("2.0.1"), std::nullopt,
                                                QStringLiteral("org.other.App"));
                 },
                 name());
         },
         UpdateError::Kind::wrongApp, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString file = row.make();
        LogCapture log;
        const auto outcome = install(file);
        ASSERT_TRUE(outcome.failure());
        EXPECT_EQ(errorKind(outcome), row.error) << describe(outcome);
        EXPECT_EQ(Builder::treeDigest(installed()), before);
        expectNoLeftovers();
        if (row.error == UpdateError::Kind::signature) {
            EXPECT_EQ(log.count(QStringLiteral("新版本的签名不对：")), 1);
        } else {
            EXPECT_EQ(log.count(QStringLiteral("新版本的签名不对：")), 0);
        }
        // What the user is told names what is wrong with the package.
        if (std::string_view(row.what).starts_with("a link")) {
            EXPECT_TRUE(outcome.failure()->localizedDescription().startsWith(QStringLiteral("安装包里有指向包外的链接")));
        }
        if (row.refusedBeforeExtraction) {
            // Refused before any mount folder is made: with a private folder where none can be
            // made, the failure is still the signature's.
            const auto early = Updater::installPackage(file, installed(), QStringLiteral("2.0.1"), running(),
                                                       file + QStringLiteral("/no-folder"));
            EXPECT_EQ(errorKind(early), UpdateError::Kind::signature) << describe(early);
        }
    }
}

TEST_F(UpdateInstallTest, ABuildWithoutAKeyInstallsNothing)
{
    const QString plain = temp.file(QStringLiteral("Plain/Tovrane.app"));
    ASSERT_TRUE(Builder::makeBundle(plain, QStringLiteral("1.0.0")));
    const QString file = release(QStringLiteral("2.0.1"));
    LogCapture log;
    const auto outcome = Updater::installPackage(file, installed(), QStringLiteral("2.0.1"), AppBundle::at(plain), temporary());
    EXPECT_EQ(errorKind(outcome), UpdateError::Kind::signature);
    EXPECT_EQ(log.count(QStringLiteral("新版本的签名不对：1")), 1);
    EXPECT_EQ(Builder::treeDigest(installed()), before);
}

TEST_F(UpdateInstallTest, AFolderThatCannotBeWrittenFailsBeforeAnythingIsExtracted)
{
    const QString file = release(QStringLiteral("2.0.1"));
    // Made unwritable in a way that holds for root too: an immutable folder.
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), applications()});
    const bool immutable = chattr.waitForFinished(10'000) && chattr.exitStatus() == QProcess::NormalExit
                           && chattr.exitCode() == 0;
    if (!immutable) {
        if (::geteuid() == 0) GTEST_SKIP() << "neither chattr +i nor a non-root user can make the folder unwritable here";
        ::chmod(QFile::encodeName(applications()).constData(), 0555);
    }
    const auto outcome = install(file);
    if (immutable) {
        QProcess undo;
        undo.start(QStringLiteral("chattr"), {QStringLiteral("-i"), applications()});
        undo.waitForFinished(10'000);
    } else {
        ::chmod(QFile::encodeName(applications()).constData(), 0755);
    }
    ASSERT_TRUE(outcome.failure());
    ASSERT_EQ(errorKind(outcome), UpdateError::Kind::notWritable);
    EXPECT_EQ(outcome.failure()->error()->text(), applications());
    EXPECT_EQ(Builder::treeDigest(installed()), before);
    expectNoLeftovers();
}

TEST_F(UpdateInstallTest, WithoutAnExchangeTwoRenamesAndTheOldBundleComesBackWhenTheSecondFails)
{
    const QString file = release(QStringLiteral("2.0.1"));
    int renames = 0;
    Updater::setFileSystemCalls({[](const QString&, const QString&) {
                                     errno = EINVAL;
                                     return -1;
                                 },
                                 [&renames](const QString& from, const QString& to) {
                                     // The second rename (staged → installed) fails.
                                     if (++renames == 2) {
                                         errno = EIO;
                                         return -1;
                                     }
                                     return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
                                 }});
    auto outcome = install(file);
    ASSERT_TRUE(outcome.failure());
    EXPECT_FALSE(outcome.failure()->error());
    EXPECT_EQ(renames, 3);
    EXPECT_EQ(Builder::treeDigest(installed()), before);
    expectNoLeftovers();

    // The same fall-back with both renames working installs the release.
    Updater::setFileSystemCalls({[](const QString&, const QString&) {
                                     errno = ENOSYS;
                                     return -1;
                                 },
                                 {}});
    outcome = install(release(QStringLiteral("2.0.1"), QStringLiteral("Tovrane.app"), QStringLiteral("again")));
    ASSERT_FALSE(outcome.failure()) << describe(outcome);
    EXPECT_EQ(AppBundle::at(installed()).shortVersion(), QStringLiteral("2.0.1"));
    expectNoLeftovers();
}

// Extraction never keeps a set-ID bit (tar runs without keeping the archive's permissions), and the
// staged-tree check refuses one wherever it comes from.
TEST_F(UpdateInstallTest, NoSetIdBitIsEverInstalled)
{
    const QString file = package([](const QString& root) {
        const QString app = root + QStringLiteral("/Tovrane.app");
        return Builder::makeBundle(app, QStringLiteral("2.0.1"))
               && ::chmod(QFile::encodeName(app + QStringLiteral("/Contents/MacOS/Tovrane")).constData(), 04755) == 0;
    });
    const auto outcome = install(file);
    ASSERT_FALSE(outcome.failure()) << describe(outcome);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(installed() + QStringLiteral("/Contents/MacOS/Tovrane")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID), 0u);
    expectNoLeftovers();

    const QString tree = temp.file(QStringLiteral("Staged.app"));
    ASSERT_TRUE(Builder::makeBundle(tree, QStringLiteral("2.0.1")));
    EXPECT_FALSE(Updater::checkStagedTree(tree).failure());
    const QString tool = tree + QStringLiteral("/Contents/MacOS/Tovrane");
    for (const mode_t bit : {mode_t(S_ISUID), mode_t(S_ISGID)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0755 | bit), 0);
        LogCapture log;
        EXPECT_EQ(errorKind(Updater::checkStagedTree(tree)), UpdateError::Kind::setIdBit);
        EXPECT_EQ(log.count(QStringLiteral("新版本的安装包被拒绝：7")), 1);
    }
}

// The version read back after the exchange is not the expected one and the exchange back fails: the
// old bundle, now in the staging folder, is the only copy of the program and is not deleted.
TEST_F(UpdateInstallTest, AnOldBundleThatCannotBeSwappedBackIsKept)
{
    const QString file = release(QStringLiteral("2.0.1"));
    int exchanges = 0;
    Updater::setFileSystemCalls({[&](const QString& a, const QString& b) {
                                     if (++exchanges == 2) {
                                         errno = EIO;
                                         return -1;
                                     }
                                     const int done = ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                                                                  QFile::encodeName(b).constData(), RENAME_EXCHANGE);
                                     // Something else changes the new bundle before it is read back.
                                     Builder::writeFile(
                                         b + QStringLiteral("/Contents/Info.plist"),
                                         Builder::infoPlist(Builder::identifier, QStringLiteral("9.9.9"), std::nullopt));
                                     return done;
                                 },
                                 {}});
    LogCapture log;
    const auto outcome = install(file);
    EXPECT_EQ(errorKind(outcome), UpdateError::Kind::wrongApp);
    EXPECT_EQ(log.count(QStringLiteral("无法放回原来的 Tovrane")), 1);
    QStringList staging = QDir(applications()).entryList({QStringLiteral(".Tovrane-staging-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(staging.size(), 1);
    const QString kept = applications() + u'/' + staging.first() + QStringLiteral("/Tovrane.app");
    EXPECT_EQ(AppBundle::at(kept).shortVersion(), QStringLiteral("1.0.0"));
    EXPECT_EQ(Builder::treeDigest(kept), before);
}
