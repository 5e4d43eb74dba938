#include "support/TestPaths.h"

#include <QApplication>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// GoogleTest prints the seed of a shuffled run when it starts; when such a run fails, this says how
// to run the same cases in the same order again. (At the end of an iteration GoogleTest still holds
// its seed; it moves on to the next one only after the listeners have been told.)
class ShuffledReplayNote : public ::testing::EmptyTestEventListener {
public:
    explicit ShuffledReplayNote(std::string program) : m_program(std::move(program)) { }

    void OnTestIterationEnd(const ::testing::UnitTest& unitTest, int) override
    {
        if (!GTEST_FLAG_GET(shuffle) || unitTest.Passed()) return;
        std::string command = "GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=" + std::to_string(unitTest.random_seed());
        for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"}) {
            if (const char* value = std::getenv(name)) command += std::string(" ") + name + "=" + value;
        }
        command += " " + m_program;
        if (const std::string filter = GTEST_FLAG_GET(filter); filter != "*") command += " '--gtest_filter=" + filter + "'";
        std::printf("Shuffled with seed %d; to run these cases in this order again:\n  %s\n", unitTest.random_seed(),
                    command.c_str());
        std::fflush(stdout);
    }

private:
    std::string m_program;
};

}  // namespace

// Every test executable runs with a Qt application on the offscreen platform, so widgets, the
// clipboard and the event loop work without a display. CTest runs the cases shuffled (see
// tests/CMakeLists.txt): a test installs what it needs, the simulated host included, and leaves
// nothing behind for the next.
int main(int argc, char** argv)
{
    // The .env file is read before the QApplication is made: it may name the platform's screen.
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    TestPaths::loadEnvironmentFile(
        QString::fromStdString((error ? std::filesystem::path(argv[0]) : executable).string() + ".env"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TestPaths::useOwnDesktop();
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new ShuffledReplayNote(QCoreApplication::applicationFilePath().toStdString()));
    return RUN_ALL_TESTS();
}
