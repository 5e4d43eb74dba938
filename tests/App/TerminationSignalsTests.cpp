#include "App/TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

TEST(TerminationSignals, SigtermArrivesAsAQtSignalOnTheLoop)
{
    TerminationSignals signals;
    int received = 0;
    QObject::connect(&signals, &TerminationSignals::received, [&](int n) {
        received = n;
        QCoreApplication::exit(0);
    });
    ::raise(SIGTERM);
    // The signal byte is already waiting; a guard ends the loop should it never arrive.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(received, SIGTERM);
}
