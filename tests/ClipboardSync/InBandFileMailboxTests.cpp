#include "ClipboardSync/InBandFileMailbox.h"
#include "ClipboardSync/TransferError.h"
#include "Shared/Localization.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

namespace {

using Item = InBandFileMailbox::Item;
using namespace std::chrono_literals;

SyncFrame chunk(const QUuid& transfer, std::uint64_t offset)
{
    return SyncFrame{SyncFrame::fileChunk{transfer, 0, offset, QByteArray(4, 'x')}};
}

std::optional<std::uint64_t> offsetOf(const std::optional<Item>& item)
{
    if (!item) return std::nullopt;
    const auto* frame = std::get_if<SyncFrame>(&*item);
    if (!frame) return std::nullopt;
    return std::get<SyncFrame::fileChunk>(frame->value).offset;
}

std::optional<TransferError> errorOf(const std::optional<Item>& item)
{
    if (!item) return std::nullopt;
    if (const auto* error = std::get_if<TransferError>(&*item)) return *error;
    return std::nullopt;
}

bool isEnd(const std::optional<Item>& item) { return item && std::holds_alternative<InBandFileMailbox::End>(*item); }

TEST(InBandFileMailboxTest, FramesComeInOrderAndOnlyToTheirTransfer)
{
    InBandFileMailbox mailbox;
    const QUuid transfer = QUuid::createUuid();
    auto stream = mailbox.registerTransfer(transfer);
    // Delivered before the first read, and for nobody.
    EXPECT_TRUE(mailbox.deliver(chunk(transfer, 0), transfer));
    EXPECT_TRUE(mailbox.deliver(chunk(QUuid::createUuid(), 99), QUuid::createUuid()));
    EXPECT_EQ(offsetOf(stream->next(1s)), 0u);
    for (std::uint64_t i = 1; i <= 10; ++i) mailbox.deliver(chunk(transfer, i), transfer);
    for (std::uint64_t i = 1; i <= 10; ++i) EXPECT_EQ(offsetOf(stream->tryNext()), i);
    EXPECT_FALSE(stream->tryNext().has_value());
}

TEST(InBandFileMailboxTest, ReplacingUnregisteringAndFailingEndTheStreams)
{
    InBandFileMailbox mailbox;
    const QUuid transfer = QUuid::createUuid();
    auto first = mailbox.registerTransfer(transfer);
    auto second = mailbox.registerTransfer(transfer);
    EXPECT_EQ(errorOf(first->tryNext()), TransferError::makeCancelled());
    mailbox.deliver(chunk(transfer, 7), transfer);
    EXPECT_EQ(offsetOf(second->tryNext()), 7u);

    // A read waiting on another thread sees the end once the transfer is unregistered.
    std::optional<Item> seen;
    std::thread reader([&] { seen = second->next(30s); });
    mailbox.unregisterTransfer(transfer);
    reader.join();
    EXPECT_TRUE(isEnd(seen));
    mailbox.deliver(chunk(transfer, 8), transfer);
    EXPECT_TRUE(isEnd(second->tryNext()));

    auto a = mailbox.registerTransfer(QUuid::createUuid());
    auto b = mailbox.registerTransfer(QUuid::createUuid());
    std::optional<Item> waited;
    std::thread waiting([&] { waited = a->next(30s); });
    mailbox.failAll(TransferError::makePeerOffline());
    waiting.join();
    EXPECT_EQ(errorOf(waited), TransferError::makePeerOffline());
    EXPECT_EQ(errorOf(b->tryNext()), TransferError::makePeerOffline());
    // Still usable afterwards.
    auto c = mailbox.registerTransfer(transfer);
    mailbox.deliver(chunk(transfer, 1), transfer);
    EXPECT_EQ(offsetOf(c->tryNext()), 1u);
}

TEST(InBandFileMailboxTest, AFullStreamHoldsItsProducerUntilAFrameIsTaken)
{
    InBandFileMailbox mailbox;
    const QUuid transfer = QUuid::createUuid();
    auto stream = mailbox.registerTransfer(transfer);
    int resumed = 0;
    for (std::uint64_t i = 0; i + 1 < InBandFileMailbox::streamCapacity; ++i)
        ASSERT_TRUE(mailbox.deliver(chunk(transfer, i), transfer, [&] { ++resumed; }));
    EXPECT_FALSE(mailbox.deliver(chunk(transfer, 63), transfer, [&] { ++resumed; }));
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(offsetOf(stream->tryNext()), 0u);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(offsetOf(stream->tryNext()), 1u);
    EXPECT_EQ(resumed, 1);

    // Ending a full stream lets its producer go on too.
    EXPECT_TRUE(mailbox.deliver(chunk(transfer, 64), transfer, [&] { ++resumed; }));
    EXPECT_FALSE(mailbox.deliver(chunk(transfer, 65), transfer, [&] { ++resumed; }));
    EXPECT_EQ(stream->bufferedForTesting(), 64u);
    mailbox.failAll(TransferError::makePeerOffline());
    EXPECT_EQ(resumed, 2);
}

TEST(TransferErrorTest, DescriptionsAndEquality)
{
    Localization::settle({Localization::developmentLocalization}, QString());  // texts as written, with no host
    const struct {
        TransferError error;
        const char* description;
    } cases[] = {
        {TransferError::makeRemoteError(QStringLiteral("not_found")), "文件已过期或已被移除"},
        {TransferError::makeRemoteError(QStringLiteral("invalid_offset")), "文件大小已发生变化"},
        {TransferError::makeRemoteError(QString()), "对方暂时无法提供该文件"},
        {TransferError::makeRemoteError(QStringLiteral("磁盘读取失败")), "磁盘读取失败"},
        {TransferError::makeIOFailed(QStringLiteral("no space")), "no space"},
        {TransferError::makeSyncDisabled(), "跨设备剪贴板共享未开启"},
        {TransferError::makePeerOffline(), "来源设备已离线，暂时无法接收文件"},
        {TransferError::makeCancelled(), "已取消接收文件"},
        {TransferError::makeInvalidPath(), "文件路径不安全，已拒绝接收"},
        {TransferError::makeIntegrityMismatch(), "文件校验失败，请重试"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.errorDescription(), QString::fromUtf8(c.description));
    EXPECT_EQ(TransferError::makePeerOffline(), TransferError::makePeerOffline());
    EXPECT_NE(TransferError::makeRemoteError(QStringLiteral("a")), TransferError::makeRemoteError(QStringLiteral("b")));
    EXPECT_EQ(TransferError::makeRemoteError(QStringLiteral("a")), TransferError::makeRemoteError(QStringLiteral("a")));
    EXPECT_NE(TransferError::makeIOFailed(QStringLiteral("a")), TransferError::makeRemoteError(QStringLiteral("a")));
}

}  // namespace
