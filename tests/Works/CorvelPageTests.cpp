#include "Platform/Permissions.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimWorkspace.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestPaths.h"
#include "Updates/UpdateFeed.h"
#include "Works/CorvelPage.h"
#include "Works/CorvelUserCounts.h"
#include "Works/Work.h"
#include "Works/WorkItem.h"
#include "Works/WorksCards.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QString kBundleID = QStringLiteral("com.tovrane.Tovrane");

QString resources() { return TestPaths::bundle() + QStringLiteral("/Contents/Resources"); }

Work work(const QString& id, Work::Kind kind, std::optional<QUrl> url = std::nullopt)
{
    return Work{id,       id.toLower(), id,      QStringLiteral("summary of ") + id, kind, QStringLiteral("keyboard"),
                Qt::blue, url,          QImage()};
}

QStringList names(const CorvelPage& page)
{
    QStringList out;
    for (auto* item : page.items()) out << item->work().name;
    return out;
}

}  // namespace

class CorvelPageTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    std::shared_ptr<CorvelUserCounts> counts = std::make_shared<CorvelUserCounts>(sim->clock(), [] { return false; });

    std::unique_ptr<CorvelPage> page(std::vector<Work> catalogue, CorvelPage::Identity identity = {kBundleID, std::nullopt})
    {
        auto p = std::make_unique<CorvelPage>(true, counts, std::move(catalogue), identity);
        p->resize(700, 560);
        return p;
    }
};

TEST_F(CorvelPageTest, CatalogueAndRowsAsTheRunningProgramSeesThem)
{
    const auto catalogue = Corvel::makeWorks(kBundleID, resources());
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue[1].id, kBundleID + QStringLiteral(".windows"));
    EXPECT_EQ(catalogue[0].projectSlug, QStringLiteral("tovrane"));
    EXPECT_EQ(catalogue[1].projectSlug, QStringLiteral("peldrix"));
    EXPECT_FALSE(catalogue[0].icon.isNull());
    EXPECT_EQ(catalogue[0].url->path(), QStringLiteral("/projects/tovrane"));
    EXPECT_EQ(catalogue[1].url->host(), UpdateFeed::updateHost());

    struct Case {
        const char* name;
        std::vector<Work> catalogue;
        CorvelPage::Identity identity;
        QStringList order;
        QStringList chips;
        bool comingSoon;
        int inUse;  // index of the row in use, -1 for none
    };
    const Case cases[] = {
        {"running as this program",
         catalogue,
         {kBundleID, std::nullopt},
         {"Tovrane", "Peldrix"},
         {"2 个作品", "2 个开源"},
         false,
         0},
        {"by bundle name",
         catalogue,
         {std::nullopt, QStringLiteral("Peldrix")},
         {"Tovrane", "Peldrix"},
         {"2 个作品", "2 个开源"},
         false,
         1},
        {"no identifier and no name", catalogue, {}, {"Tovrane", "Peldrix"}, {"2 个作品", "2 个开源"}, false, -1},
        {"only the current work", {catalogue[0]}, {kBundleID, std::nullopt}, {"Tovrane"}, {"1 个作品", "1 个开源"}, true, 0},
        {"paid listed first",
         {work("Paid", Work::Kind::paid), work("Open", Work::Kind::openSource)},
         {},
         {"Open", "Paid"},
         {"2 个作品", "1 个开源", "1 个付费"},
         false,
         -1},
        {"only paid",
         {work("A", Work::Kind::paid), work("B", Work::Kind::paid)},
         {},
         {"A", "B"},
         {"2 个作品", "2 个付费"},
         false,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = page(c.catalogue, c.identity);
        EXPECT_EQ(names(*p), c.order);
        EXPECT_EQ(p->chipTexts(), c.chips);
        EXPECT_EQ(p->comingSoon() != nullptr, c.comingSoon);
        for (int i = 0; i < int(p->items().size()); ++i)
            EXPECT_EQ(p->items()[i]->tagTexts().contains(QStringLiteral("正在使用")), i == c.inUse) << i;
    }
}

TEST_F(CorvelPageTest, RowsShowCountsLinksAndFallbacks)
{
    auto catalogue = Corvel::makeWorks(kBundleID, QString());  // no glyphs: the symbols
    catalogue.push_back(work("Plain", Work::Kind::openSource));
    counts->publish({{"tovrane", 0}});
    const auto p = page(catalogue);
    p->show();
    const auto items = p->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->tagTexts(), (QStringList{"开源", "正在使用", "0 位用户"}));
    EXPECT_EQ(items[1]->tagTexts(), (QStringList{"开源"}));
    EXPECT_FALSE(items[0]->tile()->showsImage());
    EXPECT_EQ(items[0]->tile()->symbol(), QStringLiteral("keyboard"));
    EXPECT_EQ(items[1]->tile()->symbol(), QStringLiteral("magnifyingglass"));
    // A linked name carries its address as tooltip; a plain one is a label without any.
    ASSERT_NE(items[0]->link(), nullptr);
    EXPECT_EQ(items[0]->link()->toolTip(), catalogue[0].url->toString());
    EXPECT_EQ(items[2]->link(), nullptr);
    EXPECT_NE(qobject_cast<QLabel*>(items[2]->title()), nullptr);
    EXPECT_TRUE(items[2]->title()->toolTip().isEmpty());

    // New counts redraw the rows.
    counts->publish({{"tovrane", 12}, {"peldrix", 3}});
    EXPECT_EQ(p->items()[1]->tagTexts(), (QStringList{"开源", "3 位用户"}));
    // A narrow column puts the count on a second line; a long summary stays on one.
    WorkTags* tags = p->items()[0]->tags();
    EXPECT_TRUE(tags->twoLines(60));
    EXPECT_FALSE(tags->twoLines(600));
    Work longSummary = work("Long", Work::Kind::openSource);
    longSummary.summary = QString(200, QChar(u'长'));
    WorkItem item(longSummary, false, 5, WarmPalette::day(), WorkLinkHover::shared());
    item.resize(220, 80);
    item.show();
    EXPECT_TRUE(item.summary()->text().endsWith(QChar(0x2026)));
    EXPECT_LE(item.summary()->sizeHint().height(), 2 * item.summary()->fontMetrics().height());
    p->hide();
}

TEST_F(CorvelPageTest, LinkHoverPushesOnceBeforeSystem15)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const auto hover = WorkLinkHover::shared();
    sim->simPermissions().setOperatingSystemVersion({14, 5, 0});
    hover->enter(QStringLiteral("a"));
    hover->enter(QStringLiteral("b"));  // the second link entered before the first was left
    hover->leave(QStringLiteral("a"));
    EXPECT_EQ(hover->id(), QStringLiteral("b"));
    EXPECT_TRUE(hover->cursorPushed());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    hover->leave(QStringLiteral("b"));
    EXPECT_FALSE(hover->id());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A page switched away while a link is hovered pops once.
    const auto p = page(Corvel::makeWorks(kBundleID, resources()));
    p->show();
    WorkLink* link = p->items()[0]->link();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->hovered());
    EXPECT_TRUE(hover->cursorPushed());
    p->hide();
    EXPECT_FALSE(hover->id());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // From 15 on the system shows the link pointer itself.
    sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
    hover->enter(QStringLiteral("a"));
    EXPECT_FALSE(hover->cursorPushed());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    hover->leave(QStringLiteral("a"));
}

TEST(CorvelFeedback, AddressTable)
{
    SimHost::Scope sim;
    const OperatingSystemVersion system{14, 5, 0};
    const auto query = [](const QUrl& url) {
        QStringList items;
        for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) items << name + QLatin1Char('=') + value;
        return items;
    };
    // A loopback feed: its host and port.
    auto url = Corvel::feedbackURL(QUrl(QStringLiteral("http://127.0.0.1:8123/updates/tovrane/stable.json")),
                                   QStringLiteral("1.0.0"), system);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(url->port(), 8123);
    EXPECT_EQ(url->path(), QStringLiteral("/projects/tovrane/feedback"));
    EXPECT_EQ(query(*url), (QStringList{"version=1.0.0", "platform=macos", "arch=x64", "osVersion=14.5.0"}));
    // Its own query and fragment are replaced; without a version "platform" comes first.
    url = Corvel::feedbackURL(QUrl(QStringLiteral("https://feeds.example.org/x.json?channel=beta&platform=linux#top")),
                              std::nullopt, system);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), QStringLiteral("feeds.example.org"));
    EXPECT_EQ(query(*url), (QStringList{"platform=macos", "arch=x64", "osVersion=14.5.0"}));
    EXPECT_FALSE(url->hasFragment());
    // An address with a user name, or none that can be used: the update host.
    for (const QUrl& feed :
         {QUrl(QStringLiteral("https://me@feeds.example.org/x.json")), QUrl(QStringLiteral("ftp://127.0.0.1/x")),
          QUrl(QStringLiteral("http://feeds.example.org/x.json")), QUrl(QStringLiteral("::not a url::"))}) {
        url = Corvel::feedbackURL(feed, QStringLiteral("1.0.0"), system);
        ASSERT_TRUE(url) << feed.toString().toStdString();
        EXPECT_EQ(url->scheme(), QStringLiteral("https"));
        EXPECT_EQ(url->host(), UpdateFeed::updateHost());
        EXPECT_EQ(url->path(), QStringLiteral("/projects/tovrane/feedback"));
        EXPECT_TRUE(url->userName().isEmpty());
    }
}

TEST(CorvelFeedback, CardOpensThePageOnlyWhenThereIsOne)
{
    SimHost::Scope sim;
    {
        UpdateFeed::setDefaultOriginForTesting(QUrl(QStringLiteral("ftp://127.0.0.1")));
        FeedbackNote note(WarmPalette::day());
        note.resize(400, 160);
        note.show();
        EXPECT_FALSE(note.button()->live());
        EXPECT_TRUE(note.button()->testAttribute(Qt::WA_TransparentForMouseEvents));
        note.button()->click();
        EXPECT_TRUE(sim->simWorkspace().openedURLs().isEmpty());
        EXPECT_EQ(note.button()->toolTip(), QStringLiteral("在浏览器中打开反馈页"));
        UpdateFeed::setDefaultOriginForTesting(std::nullopt);
    }
    FeedbackNote note(WarmPalette::dusk());
    note.resize(400, 160);
    note.show();
    EXPECT_TRUE(note.button()->live());
    const QPoint centre = note.button()->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, note.button()->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(note.button(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, note.button()->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(note.button(), &release);
    ASSERT_EQ(sim->simWorkspace().openedURLs().size(), 1);
    EXPECT_EQ(sim->simWorkspace().openedURLs()[0].path(), QStringLiteral("/projects/tovrane/feedback"));
}

TEST(CorvelPageCounts, OneRefreshPerShowingOfTheWindow)
{
    SimHost::Scope sim;
    LoopbackHttpServer server;
    server.setRoute(QStringLiteral("/api/v1/projects"),
                    LoopbackHttpServer::Route::make(200, {}, R"({"projects": [{"slug": "tovrane", "stats": {"users": 7}}]})"));
    UpdateFeed::setDefaultOriginForTesting(server.url(QStringLiteral("/")));
    auto counts = std::make_shared<CorvelUserCounts>(sim->clock(), [] { return true; });
    const auto settle = [&] {
        for (int i = 0; i < 200 && counts->inFlight(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    {
        CorvelPage page(false, counts, Corvel::makeWorks(kBundleID, QString()), {kBundleID, std::nullopt});
        page.resize(700, 560);
        page.show();  // the window is hidden: nothing is asked
        settle();
        EXPECT_TRUE(server.requests().empty());
        page.setWindowVisible(true);
        ASSERT_TRUE(server.waitForRequests(1));
        settle();
        EXPECT_EQ(page.items()[0]->tagTexts().last(), QStringLiteral("7 位用户"));
        page.setWindowVisible(false);
        page.setWindowVisible(true);  // within 300 s of the success: no request
        settle();
        EXPECT_EQ(server.requests().size(), 1u);
        sim->clock().advance(300.0);
        page.setWindowVisible(false);
        page.setWindowVisible(true);
        ASSERT_TRUE(server.waitForRequests(2));
        settle();
        EXPECT_EQ(server.requests().size(), 2u);
    }
    UpdateFeed::setDefaultOriginForTesting(std::nullopt);
}
