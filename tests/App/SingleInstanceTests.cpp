#include "App/SingleInstance.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>

class SingleInstanceTest : public ::testing::Test {
protected:
    TempFolder runtime;
    LogCapture log;

    // Runs `work` on another thread while the main loop serves the running instance.
    template <typename F>
    void whileServing(F work)
    {
        std::atomic<bool> done{false};
        std::thread client([&] {
            work();
            done = true;
        });
        QElapsedTimer guard;
        guard.start();
        while (!done && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        client.join();
        // Let the server finish what the client's last bytes started.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Sends raw bytes to the running instance; whether it acknowledged.
    bool sendRaw(const QString& socketPath, const QByteArray& bytes)
    {
        bool acknowledged = false;
        whileServing([&] {
            QLocalSocket socket;
            socket.connectToServer(socketPath);
            if (!socket.waitForConnected(2000)) return;
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            if (socket.waitForReadyRead(1000)) acknowledged = socket.readAll() == "1";
        });
        return acknowledged;
    }
};

TEST_F(SingleInstanceTest, ASecondLaunchForwardsItsArgumentsAndTheFirstReopens)
{
    SingleInstance first(runtime.path());
    ASSERT_EQ(first.acquire({QStringLiteral("Tovrane")}), SingleInstance::Outcome::primary);
    QStringList reopened;
    int reopenCount = 0;
    first.onReopen = [&](const QStringList& arguments) {
        reopened = arguments;
        ++reopenCount;
    };
    const QStringList arguments{QStringLiteral("Tovrane"), QStringLiteral("--show-settings"), QStringLiteral("中文 $(x)")};
    SingleInstance::Outcome second{};
    whileServing([&] { second = SingleInstance(runtime.path()).acquire(arguments); });
    EXPECT_EQ(second, SingleInstance::Outcome::forwarded);
    EXPECT_EQ(reopenCount, 1);
    EXPECT_EQ(reopened, arguments);
    // The folder is private.
    EXPECT_EQ(QFile::permissions(first.folder()) & 0x0077, 0);
}

TEST_F(SingleInstanceTest, TheSocketGoesWithTheInstanceAndTheNextLaunchIsTheInstance)
{
    QString socket;
    {
        SingleInstance first(runtime.path());
        ASSERT_EQ(first.acquire({}), SingleInstance::Outcome::primary);
        socket = first.socketPath();
        EXPECT_TRUE(QFileInfo(socket).exists());
        // A launch that hangs up halfway through its message leaves the instance serving.
        whileServing([&] {
            QLocalSocket peer;
            peer.connectToServer(socket);
            if (peer.waitForConnected(2000)) peer.write(QByteArray("\0\0", 2));
            peer.waitForBytesWritten(2000);
        });
        EXPECT_TRUE(sendRaw(socket, SingleInstance::encode({QStringLiteral("x")})));
    }
    EXPECT_FALSE(QFileInfo::exists(socket));
    SingleInstance next(runtime.path());
    EXPECT_EQ(next.acquire({}, 300), SingleInstance::Outcome::primary) << next.error().toStdString();
}

TEST_F(SingleInstanceTest, MalformedOrOversizedMessagesAreDroppedWithALogLine)
{
    SingleInstance first(runtime.path());
    ASSERT_EQ(first.acquire({}), SingleInstance::Outcome::primary);
    int reopenCount = 0;
    first.onReopen = [&](const QStringList&) { ++reopenCount; };

    auto framed = [](const QByteArray& body) {
        QByteArray head(4, '\0');
        qToBigEndian<quint32>(quint32(body.size()), head.data());
        return head + body;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        const char* line;
    } cases[] = {
        {"not JSON", framed("rm -rf /"), "启动消息格式不对"},
        {"an object", framed(R"({"a":1})"), "启动消息格式不对"},
        {"a number in the list", framed(R"(["a",1])"), "启动消息格式不对"},
        {"too long", framed(QByteArray(SingleInstance::maxMessage + 1, 'x')), "启动消息过长"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = log.count(QString::fromUtf8(c.line));
        EXPECT_FALSE(sendRaw(first.socketPath(), c.bytes));
        EXPECT_EQ(log.count(QString::fromUtf8(c.line)), before + 1);
    }
    EXPECT_EQ(reopenCount, 0);
    // A well-formed message still gets through afterwards.
    EXPECT_TRUE(sendRaw(first.socketPath(), SingleInstance::encode({QStringLiteral("x")})));
    EXPECT_EQ(reopenCount, 1);
}

TEST_F(SingleInstanceTest, ALockLeftByAProcessThatIsGoneIsTakenOver)
{
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    ASSERT_TRUE(QDir().mkpath(runtime.file(QStringLiteral("Tovrane"))));
    QFile::setPermissions(runtime.file(QStringLiteral("Tovrane")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile lock(runtime.file(QStringLiteral("Tovrane/instance.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(pid) + "\nTovrane\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // A socket file left behind too.
    QFile(runtime.file(QStringLiteral("Tovrane/instance.sock"))).open(QIODevice::WriteOnly);

    SingleInstance instance(runtime.path());
    EXPECT_EQ(instance.acquire({}), SingleInstance::Outcome::primary) << instance.error().toStdString();
}

TEST_F(SingleInstanceTest, AnInstanceThatDoesNotAnswerEndsTheSecondLaunchWithAnError)
{
    ASSERT_TRUE(QDir().mkpath(runtime.file(QStringLiteral("Tovrane"))));
    QFile::setPermissions(runtime.file(QStringLiteral("Tovrane")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QLockFile held(runtime.file(QStringLiteral("Tovrane/instance.lock")));
    ASSERT_TRUE(held.tryLock(0));  // held, but nobody listens

    QElapsedTimer timer;
    timer.start();
    SingleInstance second(runtime.path());
    EXPECT_EQ(second.acquire({}, 300), SingleInstance::Outcome::noAnswer);
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(second.error().isEmpty());
}

// Whatever stands in the lock's place that is no lock is moved aside with one line, and this
// launch becomes the instance: nothing waits on a FIFO, nothing claims that a program runs.
TEST_F(SingleInstanceTest, WhatIsNoLockIsMovedAsideAndStartGoesOn)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const std::vector<Case> cases{
        {"fifo", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"random bytes",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("\x9c\xff\x01junk\x00\x7f", 10));
         }},
        {"empty", [](const QString& path) { ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)); }},
        {"too large",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("1\nTovrane\nhost\n" + QByteArray(8192, 'x'));
         }},
        {"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
        {"link", [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const QString own = folder.file(QStringLiteral("Tovrane"));
        ASSERT_TRUE(QDir().mkpath(own));
        QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        row.make(own + QStringLiteral("/instance.lock"));
        LogCapture lines;

        SingleInstance instance(folder.path());
        EXPECT_EQ(instance.acquire({}, 300), SingleInstance::Outcome::primary) << instance.error().toStdString();
        EXPECT_EQ(lines.count(QStringLiteral("已移到")), 1);
        EXPECT_EQ(lines.count(QStringLiteral("已在运行")), 0);
        const QStringList aside = QDir(own).entryList({QStringLiteral("instance.lock.*.moved-aside")},
                                                      QDir::AllEntries | QDir::System | QDir::Hidden);
        EXPECT_EQ(aside.size(), 1);
    }
}

// A lock held by a live instance, and a well-formed one of a process that is gone, are left to
// the lock itself.
TEST_F(SingleInstanceTest, RealLocksAreNeverMovedAside)
{
    ASSERT_TRUE(QDir().mkpath(runtime.file(QStringLiteral("Tovrane"))));
    const QString path = runtime.file(QStringLiteral("Tovrane/instance.lock"));
    QLockFile held(path);
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_EQ(SingleInstance::moveAsideUnlessALock(path), std::nullopt);
    held.unlock();
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999999\nTovrane\nhost\n");
    stale.close();
    EXPECT_EQ(SingleInstance::moveAsideUnlessALock(path), std::nullopt);
    EXPECT_TRUE(QFile::exists(path));
}

// A well-formed lock that names a process that runs (here: this one) but that no instance holds:
// the process number now belongs to another program. It is moved aside; nothing claims that an
// instance runs.
TEST_F(SingleInstanceTest, ALockOfALiveProcessThatHoldsNothingIsMovedAside)
{
    ASSERT_TRUE(QDir().mkpath(runtime.file(QStringLiteral("Tovrane"))));
    QFile::setPermissions(runtime.file(QStringLiteral("Tovrane")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile lock(runtime.file(QStringLiteral("Tovrane/instance.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\n"
               + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n"
               + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    SingleInstance instance(runtime.path());
    EXPECT_EQ(instance.acquire({}, 300), SingleInstance::Outcome::primary) << instance.error().toStdString();
    EXPECT_EQ(log.count(QStringLiteral("没有运行中的实例持有它")), 1);
    EXPECT_EQ(log.count(QStringLiteral("已在运行")), 0);
}
