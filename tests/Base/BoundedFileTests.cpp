// The reader of files in folders that others can write into: what stands in place of a file is
// refused at once, links are not followed, and the size is checked before anything is read.

#include "Base/BoundedFile.h"

#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

void writeBoundedFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

TEST(BoundedFile, ReadsARegularFileUpToTheLimit)
{
    TempFolder tmp;
    writeBoundedFile(tmp.file(QStringLiteral("a.json")), "12345");
    const BoundedFile::Contents read = BoundedFile::read(tmp.file(QStringLiteral("a.json")), 5);
    ASSERT_TRUE(read.data);
    EXPECT_EQ(*read.data, "12345");
    EXPECT_EQ(read.refusal, BoundedFile::Refusal::none);

    writeBoundedFile(tmp.file(QStringLiteral("empty")), {});
    EXPECT_EQ(BoundedFile::read(tmp.file(QStringLiteral("empty")), 5).data, QByteArray());

    // A relative name is read from the working folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    EXPECT_EQ(BoundedFile::read(QStringLiteral("a.json"), 5).data, QByteArray("12345"));
    QDir::setCurrent(before);
}

TEST(BoundedFile, WhatStandsInPlaceOfAFileIsRefusedAtOnce)
{
    TempFolder tmp;
    const QString fifo = tmp.file(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = tmp.file(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString socketPath = tmp.file(QStringLiteral("socket"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    ASSERT_LT(std::size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    writeBoundedFile(tmp.file(QStringLiteral("target")), "secret");
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("target")), tmp.file(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(folder, tmp.file(QStringLiteral("linkedFolder"))));
    writeBoundedFile(folder + QStringLiteral("/inside"), "secret");
    writeBoundedFile(tmp.file(QStringLiteral("large")), QByteArray(101, 'x'));
    writeBoundedFile(tmp.file(QStringLiteral("plain")), "x");

    using R = BoundedFile::Refusal;
    const struct {
        const char* name;
        R refusal;
    } cases[] = {
        {"fifo", R::notRegular},
        {"socket", R::notRegular},
        {"folder", R::notRegular},
        {"link", R::symbolicLink},
        {"linkedFolder/inside", R::symbolicLink},
        {"large", R::tooLarge},
        {"nothing", R::missing},
        {"gone/nothing", R::missing},
        {"plain/inside", R::missing},  // a file where the folder should be
    };
    for (const auto& c : cases) {
        const QString path = tmp.file(QString::fromLatin1(c.name));
        const BoundedFile::Contents read = BoundedFile::read(path, 100);
        EXPECT_FALSE(read.data) << c.name;
        EXPECT_EQ(read.refusal, c.refusal) << c.name;
        EXPECT_EQ(read.missing(), c.refusal == R::missing) << c.name;
        EXPECT_TRUE(read.description.contains(path)) << c.name;
        EXPECT_FALSE(BoundedFile::open(path, 100)) << c.name;
    }
    ::close(sock);

    // The desktop's shared files may be links: followed when asked, and the rest holds.
    using L = BoundedFile::Links;
    EXPECT_EQ(BoundedFile::read(tmp.file(QStringLiteral("link")), 100, L::followed).data, QByteArray("secret"));
    EXPECT_EQ(BoundedFile::read(tmp.file(QStringLiteral("linkedFolder/inside")), 100, L::followed).data, QByteArray("secret"));
    ASSERT_TRUE(QFile::link(fifo, tmp.file(QStringLiteral("linkToFifo"))));
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("large")), tmp.file(QStringLiteral("linkToLarge"))));
    EXPECT_EQ(BoundedFile::read(tmp.file(QStringLiteral("linkToFifo")), 100, L::followed).refusal, R::notRegular);
    EXPECT_EQ(BoundedFile::read(tmp.file(QStringLiteral("fifo")), 100, L::followed).refusal, R::notRegular);
    EXPECT_EQ(BoundedFile::read(tmp.file(QStringLiteral("linkToLarge")), 100, L::followed).refusal, R::tooLarge);
    EXPECT_EQ(BoundedFile::read(tmp.file(QStringLiteral("plain/inside")), 100, L::followed).refusal, R::missing);

    // /dev/zero would never end and /dev/tty would take the terminal: both are refused unread.
    EXPECT_EQ(BoundedFile::read(QStringLiteral("/dev/zero"), 100).refusal, R::notRegular);
    if (::access("/dev/tty", F_OK) == 0) {
        EXPECT_FALSE(BoundedFile::read(QStringLiteral("/dev/tty"), 100).data);
    }
}

TEST(BoundedFile, OpenGivesTheSizeItChecked)
{
    TempFolder tmp;
    writeBoundedFile(tmp.file(QStringLiteral("a")), QByteArray(42, 'a'));
    const BoundedFile::Opened opened = BoundedFile::open(tmp.file(QStringLiteral("a")), 42);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.size, 42);
    char byte = 0;
    EXPECT_EQ(::read(opened.fd, &byte, 1), 1);
    EXPECT_EQ(byte, 'a');
    ::close(opened.fd);
    EXPECT_EQ(BoundedFile::open(tmp.file(QStringLiteral("a")), 41).refusal, BoundedFile::Refusal::tooLarge);
}
