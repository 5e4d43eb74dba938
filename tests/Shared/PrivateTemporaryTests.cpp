#include "Shared/PrivateTemporary.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// The system's temporary folder pointed at a test folder, without a runtime folder: what is found
// at "tovrane-<uid>" there decides.
class PrivateTemporaryTest : public ::testing::Test {
protected:
    PrivateTemporaryTest()
        : m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_tmp(qgetenv("TMPDIR")),
          own(QDir(temp.path()).filePath(QStringLiteral("tovrane-%1").arg(::geteuid())))
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    ~PrivateTemporaryTest() override
    {
        restore("XDG_RUNTIME_DIR", m_runtime);
        restore("TMPDIR", m_tmp);
    }
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    TempFolder temp;
    const QByteArray m_runtime;
    const QByteArray m_tmp;
    // Where the folder is made.
    const QString own;
};

TEST_F(PrivateTemporaryTest, OnlyAPrivateFolderOfTheUsersIsTakenAndARefusalIsLogged)
{
    // Made with mode 0700 when nothing is there.
    LogCapture log;
    EXPECT_EQ(PrivateTemporary::folder(), own);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(log.records().empty());

    // Open to others: refused and left as it is.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    EXPECT_FALSE(PrivateTemporary::folder());
    EXPECT_EQ(log.count(QStringLiteral("is refused")), 1);

    // A link planted at the name, even to a private folder: refused, its target untouched.
    ASSERT_TRUE(QDir(own).removeRecursively());
    const QString target = temp.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(target, own));
    EXPECT_FALSE(PrivateTemporary::folder());
    EXPECT_EQ(log.count(QStringLiteral("is refused")), 2);
    EXPECT_TRUE(QDir(target).isEmpty());
}
