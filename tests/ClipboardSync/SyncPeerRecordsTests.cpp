#include "Base/Json.h"
#include "ClipboardSync/Protocol/PeerHint.h"
#include "ClipboardSync/Protocol/SyncEndpoint.h"
#include "ClipboardSync/Protocol/SyncEventTracker.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <limits>
#include <optional>

namespace {

std::optional<SyncEndpoint> endpoint(const char* host, std::uint16_t port) { return SyncEndpoint{QString::fromUtf8(host), port}; }

}  // namespace

TEST(SyncEndpoint, ParsesWhatUsersTypeAndRefusesTheRest)
{
    const std::vector<std::pair<const char*, std::optional<SyncEndpoint>>> cases{
        {"192.168.1.5", endpoint("192.168.1.5", 37219)},
        {"192.168.1.5:8000", endpoint("192.168.1.5", 8000)},
        {" host:80 ", endpoint("host", 80)},
        {"\n\thost:80\r\n", endpoint("host", 80)},
        {"[fe80::1]:9000", endpoint("fe80::1", 9000)},
        {"[fe80::1]", endpoint("fe80::1", 37219)},
        {"fe80::1", endpoint("fe80::1", 37219)},
        {"a:b:c", endpoint("a:b:c", 37219)},
        {"host:+80", endpoint("host", 80)},
        {"host:65535", endpoint("host", 65535)},
        {"host:00080", endpoint("host", 80)},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {":80", std::nullopt},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:x1", std::nullopt},
        {"[fe80::1", std::nullopt},
        {"[]:80", std::nullopt},
        {"[::1]80", std::nullopt},
        {"[::1]:", std::nullopt},
        {"host:-0", std::nullopt},
        {"host:++80", std::nullopt},
        {"host:+", std::nullopt},
        {"host: 80", std::nullopt},
        {"host:99999999999999999999", std::nullopt},
        {"host:８０", std::nullopt},  // full-width digits
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SyncEndpoint::parse(QString::fromUtf8(text), 37219), expected) << text;

    EXPECT_EQ(SyncEndpoint({QStringLiteral("fe80::1"), 9000}).formatted(), "[fe80::1]:9000");
    EXPECT_EQ(SyncEndpoint({QStringLiteral("10.0.0.2"), 37219}).formatted(), "10.0.0.2:37219");
    for (const char* text : {"[fe80::1]:9000", "a:b:c", "host:+80", "10.0.0.2"}) {
        const auto parsed = SyncEndpoint::parse(QString::fromUtf8(text), 37219);
        EXPECT_EQ(SyncEndpoint::parse(parsed->formatted(), 1), parsed) << text;
    }
}

TEST(SyncProtocol, ParseUUIDIsTolerantOnlyOfCaseBlanksAndBraces)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    for (const char* text : {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                             "  0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\n", "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}",
                             " {0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D} "})
        EXPECT_EQ(SyncProtocol::parseUUID(QString::fromUtf8(text)), id) << text;
    for (const char* text : {"0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d", "{}", "", "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
                             "{{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}}", "(0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d)",
                             "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g", "{ 0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"})
        EXPECT_EQ(SyncProtocol::parseUUID(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(SyncProtocol::uuidText(id), "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
}

TEST(PeerHint, ReadsPlatformsLenientlyAndHashesEveryField)
{
    const std::vector<std::pair<Json, SyncPlatform>> platforms{
        {"macos", SyncPlatform::macos},     {"MacOS", SyncPlatform::macos}, {"windows", SyncPlatform::windows},
        {"Windows", SyncPlatform::windows}, {"other", SyncPlatform::other}, {"linux", SyncPlatform::other},
        {"", SyncPlatform::other},          {3, SyncPlatform::other},       {true, SyncPlatform::other},
        {nullptr, SyncPlatform::other},
    };
    Json hint{{"deviceId", "d"}, {"deviceName", "n"}, {"platform", "macos"}, {"host", "h"}, {"port", 1}};
    for (const auto& [value, expected] : platforms) {
        hint["platform"] = value;
        const auto decoded = PeerHint::fromJson(hint);
        ASSERT_TRUE(decoded.ok()) << value.dump();
        EXPECT_EQ(decoded->platform, expected) << value.dump();
    }
    hint.erase("platform");
    EXPECT_EQ(PeerHint::fromJson(hint).error().kind, SyncJsonError::missingKey);
    EXPECT_EQ(SyncPlatform::fromRawValue(QStringLiteral("Windows")), std::nullopt);

    const PeerHint a{QStringLiteral("d"), QStringLiteral("n"), SyncPlatform::macos, QStringLiteral("h"), 1};
    QSet<PeerHint> set{a};
    for (PeerHint b : {a, a, a, a, a}) set.insert(b);
    PeerHint other = a;
    other.port = 2;
    set.insert(other);
    other = a;
    other.platform = SyncPlatform::windows;
    set.insert(other);
    EXPECT_EQ(set.size(), 3);
}

TEST(SyncProtocol, ManifestFingerprintHashesPathKindSizeAndTime)
{
    const SharedFileEntry file{0, QStringLiteral("a.txt"), false, 3, 5};
    const SharedFileEntry folder{1, QStringLiteral("docs"), true, 0, 0};
    EXPECT_EQ(SyncProtocol::manifestFingerprint({}), "3096b4db3e397e9d96614d4a9eddb6f73ba471e6eadb377c94899080f4aa61cb");
    EXPECT_EQ(SyncProtocol::manifestFingerprint({file}), "31f734ce45590de4e634b459fd559cbd6ca788c79578dc0aa2b6fb419c40b047");
    EXPECT_EQ(SyncProtocol::manifestFingerprint({file, folder}),
              "f617cab120fe28406f96199f5aaddadfe9b967a92cf5b51cdbe602d6a3524725");
    EXPECT_NE(SyncProtocol::manifestFingerprint({folder, file}), SyncProtocol::manifestFingerprint({file, folder}));
    SharedFileEntry renumbered = file;
    renumbered.index = 99;
    EXPECT_EQ(SyncProtocol::manifestFingerprint({renumbered}), SyncProtocol::manifestFingerprint({file}));
    SharedFileEntry negative = file;
    negative.modifiedMs = -5;
    EXPECT_NE(SyncProtocol::manifestFingerprint({negative}), SyncProtocol::manifestFingerprint({file}));
}

TEST(SyncEventTracker, AcceptsEachEventOnceAndKeeps512)
{
    SyncEventTracker tracker;
    EXPECT_FALSE(tracker.acceptEventID(QString()));
    EXPECT_TRUE(tracker.acceptEventID(QStringLiteral("e0")));
    EXPECT_FALSE(tracker.acceptEventID(QStringLiteral("e0")));
    for (int i = 1; i < 513; ++i) EXPECT_TRUE(tracker.acceptEventID(QStringLiteral("e%1").arg(i)));
    EXPECT_EQ(tracker.seenOrder.size(), 512u);
    EXPECT_EQ(tracker.seenSet.size(), 512);
    EXPECT_FALSE(tracker.acceptEventID(QStringLiteral("e1")));  // still remembered
    EXPECT_TRUE(tracker.acceptEventID(QStringLiteral("e0")));  // forgotten, new again
    EXPECT_FALSE(tracker.acceptEventID(QStringLiteral("e512")));
    EXPECT_EQ(tracker.seenOrder.front(), "e2");
}

TEST(SyncEventTracker, AnEchoIsConsumedOnceWithinFiveSeconds)
{
    using namespace std::chrono_literals;
    const WallTime t0(std::chrono::seconds(1'800'000'000));
    SyncEventTracker tracker;
    tracker.suppress(QStringLiteral("f"), t0);
    EXPECT_FALSE(tracker.consumeLocalEchoIfMatches(QStringLiteral("g"), t0));
    EXPECT_TRUE(tracker.consumeLocalEchoIfMatches(QStringLiteral("f"), t0 + 5s));
    EXPECT_FALSE(tracker.consumeLocalEchoIfMatches(QStringLiteral("f"), t0 + 5s));

    tracker.suppress(QStringLiteral("f"), t0);
    tracker.suppress(QStringLiteral("old"), t0 - 10s);
    EXPECT_FALSE(tracker.consumeLocalEchoIfMatches(QStringLiteral("f"), t0 + 5s + 1ms));
    EXPECT_TRUE(tracker.suppressedFingerprints.empty());  // both pruned
}

TEST(SyncEventTracker, TheClockOrdersEventsByTimeThenDevice)
{
    SyncEventTracker tracker;
    EXPECT_FALSE(tracker.isOlder(0, QStringLiteral("a"), 0));  // no clock: everything is newer
    tracker.adopt(1000, QStringLiteral("b"), 1000);
    struct Received {
        std::int64_t t;
        const char* device;
        bool older;
    };
    for (const Received& r : {Received{1000, "a", true}, Received{1000, "c", false}, Received{1000, "b", false},
                              Received{999, "z", true}, Received{1001, "a", false}})
        EXPECT_EQ(tracker.isOlder(r.t, QString::fromUtf8(r.device), 1000), r.older) << r.t << r.device;

    struct Stamp {
        std::int64_t now;
        std::int64_t expected;
    };
    for (const Stamp& s : {Stamp{900, 1001}, Stamp{1000, 1000}, Stamp{1200, 1200}}) {
        SyncEventTracker t;
        t.adopt(1000, QStringLiteral("b"), 1000);
        EXPECT_EQ(t.stampLocalEvent(s.now, QStringLiteral("me")), s.expected) << s.now;
        EXPECT_EQ(t.latestClock, (SyncEventTracker::Clock{s.expected, QStringLiteral("me")}));
    }
}

TEST(SyncEventTracker, OnePeerCannotOverflowOrFreezeTheClock)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t day = SyncEventTracker::maxAheadMs;
    const std::int64_t now = 1'800'000'000'000;

    SyncEventTracker tracker;
    ASSERT_FALSE(tracker.isOlder(max, QStringLiteral("evil"), now));
    tracker.adopt(max, QStringLiteral("evil"), now);
    EXPECT_EQ(tracker.latestClock->timestampMs, now + day);
    EXPECT_EQ(tracker.stampLocalEvent(now, QStringLiteral("me")), now + day + 1);

    // Ordinary skew stays as it was: a stamp a day ahead still counts as itself.
    SyncEventTracker skewed;
    skewed.adopt(now + day, QStringLiteral("b"), now);
    EXPECT_EQ(skewed.latestClock->timestampMs, now + day);

    // The stamp holds the other devices back for a day at most, not for the life of the process.
    EXPECT_TRUE(tracker.isOlder(now, QStringLiteral("honest"), now));
    const std::int64_t later = now + day + 2;
    EXPECT_FALSE(tracker.isOlder(later, QStringLiteral("honest"), later));

    // Stamping saturates where the clock cannot go further.
    SyncEventTracker saturated;
    saturated.latestClock = SyncEventTracker::Clock{max, QStringLiteral("x")};
    EXPECT_EQ(saturated.stampLocalEvent(0, QStringLiteral("me")), max);
    EXPECT_EQ(saturated.stampLocalEvent(max, QStringLiteral("me")), max);
    SyncEventTracker nearEnd;
    nearEnd.adopt(max, QStringLiteral("evil"), max - 1);
    EXPECT_EQ(nearEnd.latestClock->timestampMs, max);
}
