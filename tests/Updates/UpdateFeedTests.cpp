#include "Updates/UpdateFeed.h"

#include "Platform/Permissions.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Updates/ReleaseInfo.h"
#include "Updates/Updater.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

std::optional<QUrl> optionalUrl(const char* text)
{
    if (!text) return std::nullopt;
    return QUrl(QString::fromUtf8(text));
}

}  // namespace

TEST(UpdateFeed, RequestAddresses)
{
    const OperatingSystemVersion sonoma{14, 5, 0};
    struct Row {
        const char* text;
        const char* url;  // nullptr: refused
    };
    const Row rows[] = {
        {"https://example.com/feed.json?arch=arm64", "https://example.com/feed.json?arch=arm64"},
        {"https://example.com/updates/tovrane/stable.json?arch=arm64&channel=beta",
         "https://example.com/updates/tovrane/stable.json?channel=beta&platform=macos&arch=x64&osVersion=14.5.0"},
        {"https://example.com/updates/x.json?platform=win&a=1&osVersion=9&arch=y&b=%20",
         "https://example.com/updates/x.json?a=1&b=%20&platform=macos&arch=x64&osVersion=14.5.0"},
        {"https://example.com/updates/x.json", "https://example.com/updates/x.json?platform=macos&arch=x64&osVersion=14.5.0"},
        {"http://127.0.0.1/feed.json", "http://127.0.0.1/feed.json"},
        {"http://localhost/feed.json", "http://localhost/feed.json"},
        {"http://localhost:8080/feed.json", "http://localhost:8080/feed.json"},
        {"http://[::1]:9000/feed.json", "http://[::1]:9000/feed.json"},
        {"http://example.com/feed.json", nullptr},
        {"http://127.0.0.2/feed.json", nullptr},
        {"http://localhost.example.com/feed.json", nullptr},
        {"https://user@example.com/feed.json", nullptr},
        {"https://user:secret@example.com/feed.json", nullptr},
        {"https://:secret@example.com/feed.json", nullptr},
        {"ftp://example.com/feed.json", nullptr},
        {"file:///etc/passwd", nullptr},
        {"/updates/tovrane/stable.json", nullptr},
        {"https://exa mple.com/x", nullptr},
        {"http://[::1/x", nullptr},
        {"", nullptr},
    };
    for (const Row& row : rows) {
        const auto url = UpdateFeed::url(QString::fromUtf8(row.text), sonoma);
        ASSERT_EQ(url.has_value(), row.url != nullptr) << row.text;
        if (url) {
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(row.url)) << row.text;
        }
    }

    EXPECT_EQ(UpdateFeed::systemVersionString({15, 0, 1}), QStringLiteral("15.0.1"));
    EXPECT_EQ(UpdateFeed::defaultURL().toString(), QStringLiteral("https://updates.tovrane.invalid/updates/tovrane/stable.json"));
    EXPECT_EQ(UpdateFeed::projectURL().toString(), QStringLiteral("https://updates.tovrane.invalid/projects/tovrane#downloads"));
    EXPECT_TRUE(UpdateFeed::isWebURL(UpdateFeed::defaultURL()));
}

TEST(UpdateFeed, RunningSystemVersionGoesIntoTheQuery)
{
    SimHost::Scope sim;
    sim->simPermissions().setOperatingSystemVersion({14, 2, 1});
    const auto url = UpdateFeed::url(QStringLiteral("https://h.example/updates/a.json"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->query(), QStringLiteral("platform=macos&arch=x64&osVersion=14.2.1"));
}

TEST(UpdateFeed, RedirectDecisions)
{
    struct Row {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Row rows[] = {
        {"https://a.example/f", "http://b.example/f", false},
        {"https://a.example/f", "http://127.0.0.1/f", false},
        {"https://a.example/f", "https://b.example/f", true},
        {"http://127.0.0.1/f", "https://b.example/f", true},
        {"http://localhost/f", "http://[::1]/f", true},
        {"https://a.example/f", "https://user@b.example/f", false},
        {"https://a.example/f", "https://:pw@b.example/f", false},
        {"https://a.example/f", nullptr, false},
        {nullptr, "https://b.example/f", true},
        {nullptr, "http://b.example/f", false},
        {"relative/path", "http://localhost/f", true},
        {"https://a.example/f", "file:///etc/passwd", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Updater::allowedRedirect(optionalUrl(row.from), optionalUrl(row.to)), row.allowed)
            << (row.from ? row.from : "-") << " → " << (row.to ? row.to : "-");
}

TEST(UpdateFeed, PackageCandidates)
{
    ReleaseInfo::Package package;
    package.url = QUrl(QStringLiteral("http://localhost:8080/Tovrane-2.0.tar.gz"));
    package.size = 10;
    package.mirrors = {QUrl(QStringLiteral("http://127.0.0.1/m1.tar.gz")), QUrl(QStringLiteral("https://m2.example/p.tar.gz")),
                       QUrl(QStringLiteral("https://user@m3.example/p.tar.gz")), QUrl(QStringLiteral("ftp://m4.example/p")),
                       QUrl(QStringLiteral("https://m2.example/p.tar.gz"))};
    EXPECT_EQ(package.candidates(), (QList<QUrl>{QUrl(QStringLiteral("https://m2.example/p.tar.gz")),
                                                 QUrl(QStringLiteral("http://localhost:8080/Tovrane-2.0.tar.gz"))}));

    // A mirror equal to the main address is tried once, in the mirror's place.
    package.url = QUrl(QStringLiteral("https://main.example/p.tar.gz"));
    package.mirrors = {QUrl(QStringLiteral("https://main.example/p.tar.gz")),
                       QUrl(QStringLiteral("https://m2.example/p.tar.gz"))};
    EXPECT_EQ(package.candidates(), (QList<QUrl>{QUrl(QStringLiteral("https://main.example/p.tar.gz")),
                                                 QUrl(QStringLiteral("https://m2.example/p.tar.gz"))}));

    package.url = QUrl(QStringLiteral("http://example.com/p.tar.gz"));
    package.mirrors = {};
    EXPECT_TRUE(package.candidates().isEmpty());
}
