#include "Base/LazyLibrary.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

TEST(LazyLibrary, AvailableLoadsALibraryOrGivesTheReasonEveryTimeAndLogsItOnce)
{
    LogCapture log;
    QString error = QStringLiteral("untouched");
    EXPECT_TRUE(LazyLibrary::available("libm.so.6", &error));
    EXPECT_EQ(error, QStringLiteral("untouched"));

    for (int ask = 0; ask < 2; ++ask) {
        SCOPED_TRACE(ask);
        error.clear();
        EXPECT_FALSE(LazyLibrary::available("libtovrane_no_such_library.so.9", &error));
        EXPECT_TRUE(error.contains(QLatin1String("libtovrane_no_such_library.so.9"))) << error.toStdString();
    }
    EXPECT_FALSE(LazyLibrary::available("libtovrane_no_such_library.so.9"));
    EXPECT_EQ(log.count(QStringLiteral("libtovrane_no_such_library.so.9")), 1);
    EXPECT_EQ(log.count(QStringLiteral("libm.so.6")), 0);
}
