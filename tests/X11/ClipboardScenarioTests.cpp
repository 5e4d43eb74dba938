#include "XServer.h"

#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <sys/stat.h>

namespace clipboard_scenario {

// The history file somewhere under `root` (the store's folder depends on the application's name).
QString findHistory(const QString& root)
{
    QDirIterator it(root, {QStringLiteral("history.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QJsonArray itemsIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("items")).toArray();
}

int permissions(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

}  // namespace clipboard_scenario

using namespace clipboard_scenario;

// The program from its bundle on a real X server records what another program copies, and writes
// its history into a private folder; SIGTERM ends it in order.
TEST(X11ClipboardScenario, ACopyInAnotherProgramIsRecordedInTheHistory)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) GTEST_SKIP() << "xclip is not installed";

    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    TempFolder temp;
    const QString data = temp.path() + QStringLiteral("/data");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), server->display());
    env.insert(QStringLiteral("HOME"), temp.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.path() + QStringLiteral("/config"));
    const QString runtime = temp.path() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    // Every wait below ends at what it waits for; this bound only stops a program that hangs.
    const auto hangGuard = std::chrono::seconds(120);
    // The program logs its permission summary at the end of its launch.
    QString log;
    const bool launched = waitUntil(
        [&] {
            log += QString::fromUtf8(app.readAllStandardError());
            return log.contains(QStringLiteral("权限状态：")) || app.state() == QProcess::NotRunning;
        },
        hangGuard);
    ASSERT_TRUE(launched && app.state() == QProcess::Running) << log.toStdString();
    const QString text = QStringLiteral("剪贴板 test");
    // The program's watcher has taken the clipboard's state at launch before it tells the
    // permissions' state: a copy made now is a change it records.
    QProcess copier;  // stays in the foreground, serving the selection until it is ended
    QString history;
    copier.setProcessEnvironment(env);
    copier.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(copier.waitForStarted());
    copier.write(text.toUtf8());
    copier.closeWriteChannel();
    const bool recorded = waitUntil(
        [&] {
            history = findHistory(data);
            return !history.isEmpty() && itemsIn(history).size() == 1;
        },
        hangGuard);
    copier.kill();
    copier.waitForFinished();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(int(std::chrono::milliseconds(hangGuard).count())));
    log += QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << log.toStdString();
    ASSERT_TRUE(recorded) << "the copy was not recorded in the history";

    const QJsonObject item = itemsIn(history).at(0).toObject();
    EXPECT_EQ(item.value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
    EXPECT_EQ(item.value(QStringLiteral("text")).toString(), text);
    const QByteArray expected = QCryptographicHash::hash(QByteArrayLiteral("text") + text.toUtf8(), QCryptographicHash::Sha256)
                                    .toHex();
    EXPECT_EQ(item.value(QStringLiteral("fingerprint")).toString(), QString::fromLatin1(expected));

    const QString folder = QFileInfo(history).absolutePath();
    EXPECT_EQ(permissions(folder), 0700) << folder.toStdString();
    // "blobs" is made with the first payload file; a text copy has none.
}
