#include "Base/Log.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

TEST(Log, RecordsReachTheSinkWithCategoryLevelAndSubsystem)
{
    LogCapture capture;
    Log::app().notice(QStringLiteral("内容索引：%1").arg(QStringLiteral("/Users/me/文档/a.txt")));
    Log::clipboard().error(QStringLiteral("配置保存失败：x"));
    Log::capture().fault(QStringLiteral("capture.ready displays=2"));
    Log::sync().notice(QStringLiteral("s"));
    Log::keyboard().notice(QStringLiteral("k"));
    Log::mouse().notice(QStringLiteral("m"));

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].category, QStringLiteral("app"));
    EXPECT_EQ(records[0].level, Log::Level::notice);
    // Paths and other string values stay in clear text.
    EXPECT_EQ(records[0].message, QStringLiteral("内容索引：/Users/me/文档/a.txt"));
    EXPECT_EQ(records[1].category, QStringLiteral("clipboard"));
    EXPECT_EQ(records[1].level, Log::Level::error);
    EXPECT_EQ(records[2].category, QStringLiteral("capture"));
    EXPECT_EQ(records[2].level, Log::Level::fault);
    EXPECT_EQ(records[3].category, QStringLiteral("sync"));
    EXPECT_EQ(records[4].category, QStringLiteral("keyboard"));
    EXPECT_EQ(records[5].category, QStringLiteral("mouse"));
    for (const auto& r : records) EXPECT_EQ(r.subsystem, QString::fromLatin1(Log::subsystem));
}

TEST(Log, FirstUseFromTwoThreadsCreatesOneLogger)
{
    const Log::Logger* seen[2] = {};
    std::thread a([&] { seen[0] = &Log::capture(); });
    std::thread b([&] { seen[1] = &Log::capture(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

TEST(Log, RecordsAlsoReachTheJournalSocketWithMultiLineMessagesIntact)
{
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("journal.sock"));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    Log::setJournalSocket(path);
    Log::sync().error(QStringLiteral("同步失败：\n第二行"));
    Log::setJournalSocket(QString());

    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    ::close(fd);
    ASSERT_GT(n, 0);
    const QByteArray datagram(buffer, qsizetype(n));
    const QByteArray message = QStringLiteral("同步失败：\n第二行").toUtf8();
    QByteArray lengthPrefixed = "MESSAGE\n";
    for (int i = 0; i < 8; ++i) lengthPrefixed += char((quint64(message.size()) >> (8 * i)) & 0xff);
    lengthPrefixed += message + '\n';
    EXPECT_TRUE(datagram.startsWith(lengthPrefixed));
    EXPECT_TRUE(datagram.contains("\nPRIORITY=3\n"));
    EXPECT_TRUE(datagram.contains("\nTOVRANE_CATEGORY=sync\n"));
    EXPECT_TRUE(datagram.contains(QByteArray("\nTOVRANE_SUBSYSTEM=") + Log::subsystem + '\n'));
}
