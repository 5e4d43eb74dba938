#include "Base/AtomicFile.h"

#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int modeOf(const QString& path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

}  // namespace

TEST(AtomicFile, ReplacesContentAndSetsModes)
{
    TempFolder tmp;
    const QString folder = tmp.file(QStringLiteral("a/b"));
    ASSERT_TRUE(AtomicFile::ensureFolder(folder, AtomicFile::ownerOnlyFolder));
    EXPECT_EQ(modeOf(folder), 0700);
    const QString path = folder + QStringLiteral("/secret.json");
    ASSERT_TRUE(AtomicFile::write(path, "first", AtomicFile::ownerReadWrite));
    ASSERT_TRUE(AtomicFile::write(path, "second", AtomicFile::ownerReadWrite));
    EXPECT_EQ(readAll(path), QByteArray("second"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileWhole)
{
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("history.json"));
    ASSERT_TRUE(AtomicFile::write(path, "old content"));

    // Make the write itself fail: a file-size limit below the new content.
    struct rlimit saved { };
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = AtomicFile::write(path, QByteArray(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old content"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, AMissingFolderFailsWithoutCreatingAnything)
{
    TempFolder tmp;
    const auto result = AtomicFile::write(tmp.file(QStringLiteral("no/such/file")), "x");
    EXPECT_FALSE(result);
    EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("no"))));
}

TEST(AtomicFile, TemporariesAKilledWriterLeftAreRemovedOthersAreNot)
{
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("defaults.json"));
    const QStringList stale = {QStringLiteral(".defaults.json.Ab3xZ9"), QStringLiteral(".defaults.json.000000")};
    const QStringList others = {QStringLiteral(".defaults.json.toolong1"), QStringLiteral(".other.json.Ab3xZ9"),
                                QStringLiteral("defaults.json.Ab3xZ9"), QStringLiteral(".defaults.json.a-b_cd")};
    for (const QString& name : stale + others) {
        QFile f(tmp.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(AtomicFile::write(path, "x"));
    QStringList expected = others + QStringList{QStringLiteral("defaults.json")};
    expected.sort();
    QStringList left = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, expected);
}

TEST(AtomicFile, OnlyAFolderItCreatesGetsTheMode)
{
    TempFolder tmp;
    const QString existing = tmp.file(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(existing));
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0755), 0);
    ASSERT_TRUE(AtomicFile::ensureFolder(existing, AtomicFile::ownerOnlyFolder));
    EXPECT_EQ(modeOf(existing), 0755);
    const QString made = existing + QStringLiteral("/ours");
    ASSERT_TRUE(AtomicFile::ensureFolder(made, AtomicFile::ownerOnlyFolder));
    EXPECT_EQ(modeOf(made), 0700);
    EXPECT_EQ(modeOf(existing), 0755);
}
