#include "support/TestPaths.h"

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Every test executable runs with a Qt application on the offscreen platform, so widgets, the
// clipboard and the event loop work without a display.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    TestPaths::loadEnvironmentFile(QCoreApplication::applicationFilePath() + QStringLiteral(".env"));
    return RUN_ALL_TESTS();
}
