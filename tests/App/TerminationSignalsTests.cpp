#include "App/TerminationSignals.h"

#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

// Runs the loop until `signals` reports one (or a guard of five seconds ends it); the number.
int runUntilReceived(TerminationSignals& signals)
{
    int received = 0;
    QObject::connect(&signals, &TerminationSignals::received, [&](int n) {
        received = n;
        QCoreApplication::exit(0);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    return received;
}

}  // namespace

TEST(TerminationSignals, EachTerminationSignalArrivesAsAQtSignalOnTheLoop)
{
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        TerminationSignals signals;
        ::raise(number);  // the byte is already waiting when the loop starts
        EXPECT_EQ(runUntilReceived(signals), number);
    }
}

TEST(TerminationSignals, ASignalDuringStartUpWaitsForTheLoop)
{
    TerminationSignals::installHandlers();  // first thing in main()
    ::raise(SIGHUP);  // before anything of Qt is there to hear it
    TerminationSignals signals;
    EXPECT_EQ(runUntilReceived(signals), SIGHUP);
}

// The program itself: each termination signal ends it in order, with status 0, also one that
// arrives while it is still starting.
TEST(TerminationSignals, TheProgramEndsInOrderOnEachTerminationSignal)
{
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    for (int number : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        TempFolder home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));  // the clipboard history
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());  // the instance lock, private (0700)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000));
        // Signal as soon as the handlers are in place (the kernel lists the signals caught),
        // which is before the program has finished starting.
        const QString status = QStringLiteral("/proc/%1/status").arg(process.processId());
        const unsigned long long bit = 1ULL << (number - 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool caught = false;
        while (!caught && std::chrono::steady_clock::now() < deadline) {
            QFile file(status);
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray& line : file.readAll().split('\n'))
                    if (line.startsWith("SigCgt:")) caught = line.mid(7).trimmed().toULongLong(nullptr, 16) & bit;
            if (!caught) QThread::yieldCurrentThread();
        }
        ASSERT_TRUE(caught);
        ::kill(pid_t(process.processId()), number);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
}
