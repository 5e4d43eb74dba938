#include "Base/WriteAll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

void ignoreSignal(int) { }

}  // namespace

// A small pipe drained by another thread that interrupts the writer with a signal before every
// read: the writer's calls end early or with EINTR, and every byte must still arrive once, in order.
TEST(WriteAll, DeliversEveryByteThroughInterruptedShortWrites)
{
    struct sigaction action {
    }, previous{};
    action.sa_handler = ignoreSignal;  // no SA_RESTART: a blocked write returns early
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
    QByteArray data(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = char((i * 131 + i / 4099) & 0xff);

    const pthread_t writer = ::pthread_self();
    std::atomic<bool> writing{true};
    QByteArray received;
    std::thread reader([&] {
        char chunk[1500];
        for (;;) {
            if (writing.load()) ::pthread_kill(writer, SIGUSR1);
            const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            received.append(chunk, qsizetype(got));
        }
    });
    const bool written = Descriptor::writeAll(pipeEnds[1], data);
    writing = false;
    ::close(pipeEnds[1]);
    reader.join();
    ::close(pipeEnds[0]);
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(written);
    EXPECT_TRUE(received == data) << "received " << received.size() << " of " << data.size() << " bytes";
}

TEST(WriteAll, ReportsTheFailingCallsError)
{
    struct Case {
        const char* path;
        int flags;
        int error;
    };
    for (const Case& c : {Case{"/dev/full", O_WRONLY, ENOSPC}, Case{"/dev/null", O_RDONLY, EBADF}}) {
        const int fd = ::open(c.path, c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.path;
        errno = 0;
        EXPECT_FALSE(Descriptor::writeAll(fd, QByteArray("some bytes"))) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
        ::close(fd);
    }
}
