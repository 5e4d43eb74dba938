#include "Clipboard/Controller/ClipboardController.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardStore/ClipboardWatcher.h"
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "ClipboardSync/SyncServiceTestSupport.h"
#include "Platform/PasteboardItem.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"
#include "Shared/Config/ConfigStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// One computer: its own pasteboard, configuration, history and a real sharing service under its
// clipboard controller.
struct RoadComputer {
    TempFolder folder;
    MemoryUserDefaults defaults;
    ConfigStore config{defaults};
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    LiveClipboardSyncService* sync = nullptr;
    ClipboardStore* history = nullptr;
    std::unique_ptr<ClipboardController> controller;

    RoadComputer(const QString& deviceID, const QString& name)
    {
        SyncIdentity identity;
        identity.deviceID = deviceID;
        identity.groupKey = QByteArray(32, 'r');
        auto identityStore = std::make_shared<SyncIdentityStore>(folder.file(QStringLiteral("Sync")));
        identityStore->save(identity);
        auto cache = std::make_shared<SyncCacheManager>(folder.file(QStringLiteral("SharedFiles")));
        auto service = std::make_unique<LiveClipboardSyncService>(LiveClipboardSyncService::Facilities::ofHost(), identityStore,
                                                                  cache, false, SyncPlatform::macos);
        sync = service.get();
        auto store = std::make_unique<ClipboardStore>(folder.file(QStringLiteral("Clipboard")));
        history = store.get();
        config.editConfig([&](AppConfig& c) {
            c.clipboard.sync.enabled = true;
            c.clipboard.sync.deviceName = name;
            c.clipboard.sync.listenPort = freeTCPPort();
        });
        controller = std::make_unique<ClipboardController>(config, std::move(store), pasteboard, std::move(service));
        controller->applyConfig();
    }
    ~RoadComputer() { controller.reset(); }

    void copy(const QString& text)
    {
        PasteboardItem item;
        item.setString(text);
        pasteboard->write({item});
        controller->watcher().check();
    }
    // The text of the most recent item.
    const ClipboardItem* newest() const
    {
        const auto& items = history->items();
        const auto found = std::max_element(items.begin(), items.end(),
                                            [](const ClipboardItem& x, const ClipboardItem& y) { return x.created < y.created; });
        return found == items.end() ? nullptr : &*found;
    }
    std::optional<QString> newestText() const { return newest() ? newest()->text : std::nullopt; }
    bool holds(const QString& text) const
    {
        const auto& items = history->items();
        return std::any_of(items.begin(), items.end(), [&](const ClipboardItem& item) { return item.text == text; });
    }
};

TEST(ClipboardSyncRoadTest, ACopiedTextTravelsThroughBothControllersAndIsNotSentBack)
{
    SimHost::Scope sim;
    const QString idA = QStringLiteral("aaaaaaaa-1111-4000-8000-00000000000a");
    const QString idB = QStringLiteral("bbbbbbbb-1111-4000-8000-00000000000b");
    RoadComputer a(idA, QStringLiteral("书房"));
    RoadComputer b(idB, QStringLiteral("客厅"));
    ASSERT_TRUE(spinUntil([&] { return a.sync->listenPort.value() != 0 && b.sync->listenPort.value() != 0; }));
    std::optional<LiveClipboardSyncService::DialResult> dialled;
    a.sync->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), b.sync->listenPort.value()}, HandshakeMode::sync, 8.0,
                                        [&](auto result) { dialled = std::move(result); });
    ASSERT_TRUE(spinUntil([&] { return dialled.has_value(); }));
    auto* success = std::get_if<SyncHandshake::Outgoing::Success>(&*dialled);
    ASSERT_TRUE(success);
    a.sync->attachSyncSession(success->ack.deviceId, success->ack.deviceName, success->ack.platform, QStringLiteral("127.0.0.1"),
                              b.sync->listenPort.value(), true, success->connection);
    ASSERT_TRUE(
        spinUntil([&] { return a.sync->connectedPeers.value().size() == 1 && b.sync->connectedPeers.value().size() == 1; }));

    const QString text = QStringLiteral("路上的一段字");
    a.copy(text);
    ASSERT_TRUE(spinUntil([&] { return b.newestText() == text; }));
    const ClipboardItem& received = *b.newest();
    EXPECT_EQ(received.sourceDeviceID, idA);
    EXPECT_EQ(received.sourceDeviceName, QStringLiteral("书房"));
    EXPECT_EQ(received.sourcePlatform, SyncPlatform::macos);
    EXPECT_EQ(b.pasteboard->string(), text);

    // The other computer's watcher sees the write; nothing goes back within the 5 s: what it
    // copies next is the first thing to come back.
    const std::int64_t changes = a.pasteboard->changeCount();
    b.controller->watcher().check();
    sim->clock().advance(4);
    b.controller->watcher().check();
    const QString next = QStringLiteral("客厅接着复制的字");
    b.copy(next);
    ASSERT_TRUE(spinUntil([&] { return a.newestText() == next; }));
    EXPECT_EQ(a.history->items().size(), 2u);
    EXPECT_EQ(a.pasteboard->changeCount(), changes + 1);

    // Told not to write what the first computer sends: stored only, the clock unchanged.
    b.config.editConfig([&](AppConfig& c) { c.clipboard.sync.deviceAutoWriteOverrides[idA] = false; });
    b.controller->applyConfig();
    const auto clock = b.sync->eventTracker().latestClock;
    sim->clock().advance(2);
    a.copy(QStringLiteral("只记录"));
    ASSERT_TRUE(spinUntil([&] { return b.newestText() == QStringLiteral("只记录"); }));
    EXPECT_EQ(b.pasteboard->string(), next);
    EXPECT_EQ(b.sync->eventTracker().latestClock, clock);
}

TEST(ClipboardSyncRoadTest, FilesCopiedOnOneComputerArePastedOnTheOtherAfterAPullAndNotSentBack)
{
    SimHost::Scope sim;
    RoadComputer a(QStringLiteral("aaaaaaaa-1111-4000-8000-00000000000a"), QStringLiteral("书房"));
    RoadComputer b(QStringLiteral("bbbbbbbb-1111-4000-8000-00000000000b"), QStringLiteral("客厅"));
    ASSERT_TRUE(spinUntil([&] { return a.sync->listenPort.value() != 0 && b.sync->listenPort.value() != 0; }));
    std::optional<LiveClipboardSyncService::DialResult> dialled;
    a.sync->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), b.sync->listenPort.value()}, HandshakeMode::sync, 8.0,
                                        [&](auto result) { dialled = std::move(result); });
    ASSERT_TRUE(spinUntil([&] { return dialled.has_value(); }));
    auto* success = std::get_if<SyncHandshake::Outgoing::Success>(&*dialled);
    ASSERT_TRUE(success);
    a.sync->attachSyncSession(success->ack.deviceId, success->ack.deviceName, success->ack.platform, QStringLiteral("127.0.0.1"),
                              b.sync->listenPort.value(), true, success->connection);
    ASSERT_TRUE(
        spinUntil([&] { return a.sync->connectedPeers.value().size() == 1 && b.sync->connectedPeers.value().size() == 1; }));

    TempFolder source;
    const QByteArray bytes(300'000, 'f');
    QFile file(source.file(QStringLiteral("报告.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    PasteboardItem copied;
    copied.setString(QUrl::fromLocalFile(file.fileName()).toString(QUrl::FullyEncoded), PasteboardType::fileURL);
    a.pasteboard->write({copied});
    a.controller->watcher().check();
    ASSERT_TRUE(spinUntil([&] { return b.newest() && b.newest()->isPendingRemoteFiles(); }));
    const ClipboardItem pending = *b.newest();

    bool progressShown = false;
    auto watch = b.sync->activeTransfers.subscribe(
        [&](const auto& transfers) { progressShown = progressShown || transfers.count(pending.remoteFiles->transferID) == 1; });
    b.controller->paste(pending, {});
    ASSERT_TRUE(spinUntil([&] { return !b.pasteboard->fileURLs().empty(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(progressShown);
    const std::vector<QUrl> pasted = b.pasteboard->fileURLs();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(QFileInfo(pasted[0].toLocalFile()).fileName(), QStringLiteral("报告.bin"));
    QFile copy(pasted[0].toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);

    // The other computer's watcher sees the files written; nothing goes back: what it copies next
    // is the first thing to come back.
    b.controller->watcher().check();
    const QString next = QStringLiteral("客厅接着复制的字");
    b.copy(next);
    ASSERT_TRUE(spinUntil([&] { return a.holds(next); }));
    EXPECT_EQ(a.history->items().size(), 2u);
}

}  // namespace
