// The program itself, started from its bundle with every folder it uses made temporary.
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

class ProgramRun {
public:
    ProgramRun(const TempFolder& home, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("TMPDIR"), home.file(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QDir().mkpath(home.file(QStringLiteral("tmp")));
        process.setProcessEnvironment(env);
        process.start(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"), arguments);
        timer.start();
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits until standard error holds `text`; whether it did within `ms`.
    bool waitForError(const QString& text, int ms = 10000)
    {
        QElapsedTimer wait;
        wait.start();
        while (!error.contains(text) && wait.elapsed() < ms) {
            process.waitForReadyRead(100);
            error += QString::fromUtf8(process.readAllStandardError());
            if (process.state() == QProcess::NotRunning) {
                error += QString::fromUtf8(process.readAllStandardError());
                break;
            }
        }
        return error.contains(text);
    }
    bool finish(int ms = 10000)
    {
        const bool done = process.waitForFinished(ms);
        error += QString::fromUtf8(process.readAllStandardError());
        output += QString::fromUtf8(process.readAllStandardOutput());
        return done;
    }

    QProcess process;
    QElapsedTimer timer;
    QString error;
    QString output;
};

// The program logs its permission summary at the end of its launch.
const QString launched = QStringLiteral("权限状态：");

} // namespace

TEST(Program, StartsKeepsRunningAndEndsWithStatusZeroOnSigterm)
{
    TempFolder home;
    ProgramRun run(home, {});
    ASSERT_TRUE(run.waitForError(launched)) << run.error.toStdString();
    EXPECT_EQ(run.process.state(), QProcess::Running);
    ::kill(pid_t(run.process.processId()), SIGTERM);
    ASSERT_TRUE(run.finish(5000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.error.toStdString();
}

TEST(Program, ASecondLaunchHandsOverAndEndsAtOnce)
{
    TempFolder home;
    ProgramRun first(home, {});
    ASSERT_TRUE(first.waitForError(launched)) << first.error.toStdString();
    ProgramRun second(home, {QStringLiteral("--show-settings")});
    ASSERT_TRUE(second.finish(5000));
    EXPECT_EQ(second.process.exitCode(), 0) << second.error.toStdString();
    EXPECT_FALSE(second.error.contains(launched));  // it never launched
    EXPECT_TRUE(first.waitForError(QStringLiteral("再次启动"))) << first.error.toStdString();
    ::kill(pid_t(first.process.processId()), SIGTERM);
    ASSERT_TRUE(first.finish(5000));
    EXPECT_EQ(first.process.exitCode(), 0);
}

TEST(Program, TheExtractionWorkerSaysItIsNotBuiltAndTouchesNothing)
{
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--extract-worker")});
    ASSERT_TRUE(run.finish(5000));
    EXPECT_EQ(run.process.exitCode(), 1);
    EXPECT_TRUE(run.error.contains(QStringLiteral("text extraction is not part of this build"))) << run.error.toStdString();
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Tovrane"))));  // no instance lock
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("data"))));     // no data folder
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("config"))));
}

TEST(Program, TheSelfTestReportsItsFailureAndEndsWithStatusOneAfterItsDelay)
{
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--self-test")});
    ASSERT_TRUE(run.finish(15000));
    EXPECT_EQ(run.process.exitCode(), 1);
    EXPECT_GE(run.timer.elapsed(), 1400);
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("❌ "))) << run.output.toStdString();
    // Its throw-away history went with it; the real one was never made.
    // (The private runtime folder is the temporary folder the program uses.)
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("Tovrane自测剪贴板-*")}).isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("data/Tovrane/Clipboard/history.json"))));
}
