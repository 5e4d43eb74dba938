#include "Platform/Sim/SimHost.h"
#include "support/LoopbackHttpServer.h"
#include "Updates/UpdateFeed.h"
#include "Works/CorvelUserCounts.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Counts = CorvelUserCounts::Counts;

// While it lives, the built-in update host is the loopback test server.
class DefaultHostOverride {
public:
    explicit DefaultHostOverride(const QUrl& origin) { UpdateFeed::setDefaultOriginForTesting(origin); }
    ~DefaultHostOverride() { UpdateFeed::setDefaultOriginForTesting(std::nullopt); }
};

bool spin(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

LoopbackHttpServer::Route json(int status, const QByteArray& body)
{
    return LoopbackHttpServer::Route::make(status, {{"Content-Type", "application/json"}}, body);
}

}  // namespace

TEST(CorvelUserCounts, DecodeKeepsCountsOfZeroOrMore)
{
    struct Case {
        const char* body;
        std::optional<Counts> counts;
    };
    const Case cases[] = {
        {R"({"projects": []})", Counts{}},
        {R"({"projects": [{"slug": "tovrane", "stats": {"users": 12}, "name": "ignored"}], "more": 1})", Counts{{"tovrane", 12}}},
        {R"({"projects": [{"slug": "a", "stats": {"users": 0}}, {"slug": "b", "stats": {"users": -1}},
                          {"slug": "c"}, {"slug": "d", "stats": null}, {"slug": "e", "stats": {"users": null}},
                          {"slug": "f", "stats": {}}]})",
         Counts{{"a", 0}}},
        {R"({"projects": [{"slug": "a", "stats": {"users": 1}}, {"slug": "a", "stats": {"users": 9000000000}}]})",
         Counts{{"a", 9000000000}}},
        {R"({"projects": [{"slug": "a", "stats": {"users": 3}}, {"slug": "a"}]})", Counts{{"a", 3}}},
        {"not json", std::nullopt},
        {R"({"items": []})", std::nullopt},
        {R"({"projects": {}})", std::nullopt},
        {R"({"projects": [{"stats": {"users": 1}}]})", std::nullopt},
        {R"({"projects": [{"slug": 7}]})", std::nullopt},
        {R"({"projects": [{"slug": "a", "stats": {"users": "12"}}]})", std::nullopt},
        {R"({"projects": [{"slug": "a", "stats": {"users": 1.5}}]})", std::nullopt},
        {R"({"projects": [{"slug": "a", "stats": [1]}]})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CorvelUserCounts::decode(QByteArray(c.body)), c.counts) << c.body;
}

namespace {

class UserCountsServer : public ::testing::Test {
protected:
    SimHost::Scope sim;
    LoopbackHttpServer server;
    DefaultHostOverride override{server.url(QStringLiteral("/"))};
    bool supported = true;
    CorvelUserCounts counts{sim->clock(), [this] { return supported; }};

    void serve(int status, const QByteArray& body) { server.setRoute(QStringLiteral("/api/v1/projects"), json(status, body)); }
    // One refresh to its end; whether a request was started.
    bool refresh()
    {
        const auto call = counts.refreshIfNeeded();
        if (!call) return false;
        EXPECT_TRUE(spin([&] { return !counts.inFlight(); }));
        return true;
    }
};

TEST_F(UserCountsServer, SuccessReplacesTheCountsAndWaitsFiveMinutes)
{
    ASSERT_TRUE(server.isListening());
    serve(200, R"({"projects": [{"slug": "tovrane", "stats": {"users": 12}}, {"slug": "peldrix", "stats": {"users": 3}}]})");
    int told = 0;
    const auto subscription = counts.addObserver([&] { ++told; });
    ASSERT_TRUE(refresh());
    EXPECT_EQ(counts.values(), (Counts{{"tovrane", 12}, {"peldrix", 3}}));
    EXPECT_EQ(told, 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, "/api/v1/projects");
    EXPECT_FALSE(server.requests()[0].header("Cookie"));

    EXPECT_FALSE(refresh());
    sim->clock().advance(299.0);
    EXPECT_FALSE(refresh());
    // An empty list is a success too: the counts go, and the next one waits again.
    serve(200, R"({"projects": []})");
    sim->clock().advance(1.0);
    EXPECT_TRUE(refresh());
    EXPECT_TRUE(counts.values().empty());
    EXPECT_FALSE(refresh());
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UserCountsServer, FailuresChangeNothingAndRetryAtOnce)
{
    serve(200, R"({"projects": [{"slug": "tovrane", "stats": {"users": 5}}]})");
    ASSERT_TRUE(refresh());
    const Counts before = counts.values();
    sim->clock().advance(301.0);
    struct Case {
        int status;
        QByteArray body;
    };
    const Case failures[] = {{204, ""},
                             {500, R"({"projects": []})"},
                             {200, "<html>no</html>"},
                             {200, "{\"projects\": [], \"pad\": \"" + QByteArray(CorvelUserCounts::bodyLimit, 'x') + "\"}"}};
    std::size_t requests = 1;
    for (const auto& f : failures) {
        serve(f.status, f.body);
        EXPECT_TRUE(refresh()) << f.status;
        EXPECT_EQ(server.requests().size(), ++requests);
        EXPECT_EQ(counts.values(), before) << f.status;
    }
}

TEST_F(UserCountsServer, OneRequestAtATimeAndCancelledResultsAreDropped)
{
    server.setRoute(QStringLiteral("/api/v1/projects"),
                    LoopbackHttpServer::Route::make(200, {}, R"({"projects": []})", LoopbackHttpServer::Route::Delivery::silent));
    const auto call = counts.refreshIfNeeded();
    ASSERT_TRUE(call);
    EXPECT_FALSE(counts.refreshIfNeeded());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(counts.refreshIfNeeded());
    EXPECT_EQ(server.requests().size(), 1u);
    call->cancel();
    ASSERT_TRUE(spin([&] { return !counts.inFlight(); }));
    EXPECT_FALSE(counts.lastFetched());

    // A result that arrives after its caller was cancelled is dropped.
    serve(200, R"({"projects": [{"slug": "tovrane", "stats": {"users": 5}}]})");
    const auto late = counts.refreshIfNeeded();
    ASSERT_TRUE(late);
    late->cancel();
    ASSERT_TRUE(spin([&] { return !counts.inFlight(); }));
    EXPECT_TRUE(counts.values().empty());
    // The next call fetches at once; a caller that lets its handle go still gets the counts.
    EXPECT_TRUE(counts.refreshIfNeeded() != nullptr);
    ASSERT_TRUE(spin([&] { return !counts.inFlight(); }));
    EXPECT_EQ(counts.values(), (Counts{{"tovrane", 5}}));
}

TEST_F(UserCountsServer, NothingIsSentWhereUpdatesAreNotSupported)
{
    serve(200, R"({"projects": []})");
    supported = false;
    EXPECT_FALSE(counts.refreshIfNeeded());
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
