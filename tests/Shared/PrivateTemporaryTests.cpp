#include "Shared/PrivateTemporary.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    struct stat info { };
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

TEST_F(PrivateTemporaryTest, AMadeFolderIsNeverReusedAndIsRemovedOnlyWhileItIsStillTheOneMade)
{
    const auto made = PrivateTemporary::makeFolder(QStringLiteral("Tovrane自测-1"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(PrivateTemporary::isPrivateFolder(made->path));
    EXPECT_EQ(QFileInfo(made->path).dir().path(), own);
    // The same name again is an error, not the same folder.
    EXPECT_FALSE(PrivateTemporary::makeFolder(QStringLiteral("Tovrane自测-1")));
    EXPECT_FALSE(PrivateTemporary::makeFolder(QStringLiteral("../escape")));

    // Replaced by another folder of the same name (the first one moved aside, so that the new one
    // cannot have its inode): left alone.
    const QString aside = made->path + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().rename(made->path, aside));
    ASSERT_TRUE(QDir().mkdir(made->path));
    QFile::setPermissions(made->path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(PrivateTemporary::removeFolder(*made));
    EXPECT_TRUE(QFileInfo::exists(made->path));
    QDir(aside).removeRecursively();

    // Replaced by a link: not followed.
    ASSERT_TRUE(QDir(made->path).removeRecursively());
    TempFolder elsewhere;
    QFile keep(elsewhere.file(QStringLiteral("keep.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ASSERT_TRUE(QFile::link(elsewhere.path(), made->path));
    EXPECT_FALSE(PrivateTemporary::removeFolder(*made));
    EXPECT_TRUE(QFile::exists(elsewhere.file(QStringLiteral("keep.txt"))));
    QFile::remove(made->path);

    // The one made, with what is in it: gone.
    const auto second = PrivateTemporary::makeFolder(QStringLiteral("Tovrane自测-2"));
    ASSERT_TRUE(second);
    QFile inside(QDir(second->path).filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    EXPECT_TRUE(PrivateTemporary::removeFolder(*second));
    EXPECT_FALSE(QFileInfo::exists(second->path));
}

TEST_F(PrivateTemporaryTest, AFreeFolderTakesTheNextNameWhereAnotherEntryIsAndLeavesThatAlone)
{
    const auto first = PrivateTemporary::makeFreeFolder(QStringLiteral("Tovrane自测-设置-7"));
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(first->path).fileName(), QStringLiteral("Tovrane自测-设置-7"));
    // A file of the next name is passed over as well, and neither is touched.
    QFile file(QDir(own).filePath(QStringLiteral("Tovrane自测-设置-7-2")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto third = PrivateTemporary::makeFreeFolder(QStringLiteral("Tovrane自测-设置-7"));
    ASSERT_TRUE(third);
    EXPECT_EQ(QFileInfo(third->path).fileName(), QStringLiteral("Tovrane自测-设置-7-3"));
    EXPECT_TRUE(PrivateTemporary::isPrivateFolder(third->path));
    EXPECT_TRUE(QFileInfo(file.fileName()).isFile());
    EXPECT_TRUE(QFileInfo(first->path).isDir());
    EXPECT_FALSE(PrivateTemporary::makeFreeFolder(QStringLiteral("../escape")));
}
