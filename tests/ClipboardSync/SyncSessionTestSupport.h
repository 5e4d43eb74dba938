#pragma once

#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"
#include "ClipboardSync/SyncServiceTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <optional>
#include <variant>

inline const QString sessionIdLow = QStringLiteral("11111111-2222-4000-8000-000000000001");
inline const QString sessionIdHigh = QStringLiteral("99999999-2222-4000-8000-000000000009");
inline const QString sessionIdThird = QStringLiteral("55555555-2222-4000-8000-000000000005");

using Success = SyncHandshake::Outgoing::Success;

// Two devices of one group, both listening, sessions attached by the service itself.
class SessionTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    FakeScheduler& clock = sim->clock();
    SyncDevice low{sessionIdLow, groupKeyOf('k'), false};
    SyncDevice high{sessionIdHigh, groupKeyOf('k'), false};

    void SetUp() override
    {
        ASSERT_TRUE(low.startListening());
        ASSERT_TRUE(high.startListening());
    }

    // `from` dials `to` and attaches the session as a dialling caller does.
    void dialAndAttach(SyncDevice& from, SyncDevice& to)
    {
        std::optional<LiveClipboardSyncService::DialResult> result;
        const std::uint16_t port = to.service->listenPort.value();
        from.service->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), port}, HandshakeMode::sync, 8.0,
                                                  [&](auto r) { result = std::move(r); });
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
        auto* success = std::get_if<Success>(&*result);
        ASSERT_TRUE(success);
        from.service->attachSyncSession(success->ack.deviceId, success->ack.deviceName, success->ack.platform,
                                        QStringLiteral("127.0.0.1"), success->ack.listenPort.value_or(port), true,
                                        success->connection);
    }
    // An authenticated connection to `to` that the test holds itself, as a raw peer would.
    std::shared_ptr<SyncConnection> holdConnection(SyncDevice& from, SyncDevice& to)
    {
        std::optional<LiveClipboardSyncService::DialResult> result;
        from.service->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), to.service->listenPort.value()},
                                                  HandshakeMode::sync, 8.0, [&](auto r) { result = std::move(r); });
        if (!spinUntil([&] { return result.has_value(); })) return nullptr;
        auto* success = std::get_if<Success>(&*result);
        return success ? success->connection : nullptr;
    }
    static std::optional<SyncFrame> nextFrame(SyncConnection& connection)
    {
        // Shared with the completion, which may come after a failed wait.
        auto got = std::make_shared<Outcome<SyncExpected<QByteArray, SyncConnection::ConnectionError>>>();
        connection.receiveRawPacket(true, std::nullopt, [got](auto result) { got->set(std::move(result)); });
        spinUntil([&] { return got->arrived(); }, std::chrono::seconds(5));
        const auto packet = got->wait(std::chrono::milliseconds(1));
        if (!packet || !packet->ok()) return std::nullopt;
        return SyncFrame::decode(packet->value()).toOptional();
    }
    static QString typeOf(const SyncFrame& frame)
    {
        const auto* json = std::get_if<SyncFrame::json>(&frame.value);
        if (!json) return {};
        const auto envelope = SyncControlEnvelope::route(json->bytes);
        return envelope ? envelope.value().type : QString();
    }
    static void send(SyncConnection& connection, const auto& message)
    {
        connection.sendEncryptedJSON(message, [](std::optional<SyncConnection::SendError>) {});
    }
};
