#include "Updates/ReleaseInfo.h"

#include "Platform/Sim/SimHost.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const std::string hex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// An asset object with the given name and extra members.
std::string asset(const std::string& name, const std::string& extra = {})
{
    return R"({"name":")" + name + R"(","browser_download_url":"https://dl.example/)" + name + R"(","size":100)"
           + (extra.empty() ? "" : "," + extra) + "}";
}

std::string feed(const std::string& assets, const std::string& extra = R"("body":"notes")")
{
    return R"({"tag_name":"v1.4.0","html_url":"https://rel.example/1.4.0",)" + (extra.empty() ? "" : extra + ",")
           + R"("assets":[)" + assets + "]}";
}

std::string digest(const std::string& hex = hex64) { return R"("digest":"sha256:)" + hex + R"(")"; }

enum class Outcome { release, invalid, decodeError };

}  // namespace

TEST(ReleaseInfo, FeedDocuments)
{
    SimHost::Scope sim;
    struct Row {
        const char* what;
        std::string body;
        bool requiresDigest;
        Outcome outcome;
        const char* packageName = nullptr;  // chosen package's file name, nullptr for none
    };
    const Row rows[] = {
        {"Tovrane- prefix preferred", feed(asset("notes.tar.gz", digest()) + "," + asset("Tovrane-1.4.0.tar.gz", digest())), true,
         Outcome::release, "Tovrane-1.4.0.tar.gz"},
        {"prefix is case-sensitive", feed(asset("tovrane-1.4.0.tar.gz", digest()) + "," + asset("other.tar.gz", digest())), true,
         Outcome::release, "tovrane-1.4.0.tar.gz"},
        {"only a zip: no package", feed(asset("Tovrane-1.4.0.zip")), true, Outcome::release, nullptr},
        {"suffix is case-sensitive", feed(asset("Tovrane-1.4.0.TAR.GZ")), true, Outcome::release, nullptr},
        {"no assets", feed(""), true, Outcome::release, nullptr},
        {"size 0", feed(R"({"name":"Tovrane-1.tar.gz","browser_download_url":"https://dl.example/a","size":0,)" + digest() + "}"),
         true, Outcome::invalid},
        {"63 hex digits", feed(asset("Tovrane-1.tar.gz", digest(hex64.substr(1)))), true, Outcome::invalid},
        {"65 hex digits", feed(asset("Tovrane-1.tar.gz", digest(hex64 + "a"))), true, Outcome::invalid},
        {"capital prefix", feed(asset("Tovrane-1.tar.gz", R"("digest":"SHA256:)" + hex64 + R"(")")), true, Outcome::invalid},
        {"no digest required", feed(asset("Tovrane-1.tar.gz")), true, Outcome::invalid},
        {"no digest not required", feed(asset("Tovrane-1.tar.gz")), false, Outcome::release, "Tovrane-1.tar.gz"},
        {"unchosen asset without digest", feed(asset("Tovrane-1.tar.gz", digest()) + "," + asset("x.zip")), true,
         Outcome::release, "Tovrane-1.tar.gz"},
        {"http download elsewhere",
         feed(R"({"name":"Tovrane-1.tar.gz","browser_download_url":"http://dl.example/a","size":5,)" + digest() + "}"), true,
         Outcome::invalid},
        {"http download on loopback",
         feed(R"({"name":"Tovrane-1.tar.gz","browser_download_url":"http://127.0.0.1:8/a","size":5,)" + digest() + "}"), true,
         Outcome::release, "a"},
        {"http page", R"({"tag_name":"1","html_url":"http://rel.example/","assets":[]})", true, Outcome::invalid},
        {"unchosen asset without size",
         feed(asset("Tovrane-1.tar.gz", digest()) + R"(,{"name":"x.zip","browser_download_url":"https://a.example/x"})"), true,
         Outcome::decodeError},
        {"size as text", feed(R"({"name":"x.zip","browser_download_url":"https://a.example/x","size":"5"})"), true,
         Outcome::decodeError},
        {"size fractional", feed(R"({"name":"x.zip","browser_download_url":"https://a.example/x","size":5.5})"), true,
         Outcome::decodeError},
        {"mirror not a text", feed(asset("x.zip", R"("mirrors":[1])")), true, Outcome::decodeError},
        {"missing tag", R"({"html_url":"https://rel.example/","assets":[]})", true, Outcome::decodeError},
        {"null tag", R"({"tag_name":null,"html_url":"https://rel.example/","assets":[]})", true, Outcome::decodeError},
        {"missing assets", R"({"tag_name":"1","html_url":"https://rel.example/"})", true, Outcome::decodeError},
        {"asset not an object", feed("3"), true, Outcome::decodeError},
        {"page not a URL", R"({"tag_name":"1","html_url":"","assets":[]})", true, Outcome::decodeError},
        {"body not a text", feed("", R"("body":5)"), true, Outcome::decodeError},
        {"null body", feed("", R"("body":null)"), true, Outcome::release},
        {"malformed", R"({"tag_name":"1",)", true, Outcome::decodeError},
        {"not an object", R"([1,2])", true, Outcome::decodeError},
        {"empty", "", true, Outcome::decodeError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto result = ReleaseInfo::parse(QByteArray::fromStdString(row.body), row.requiresDigest);
        switch (row.outcome) {
        case Outcome::release:
            ASSERT_TRUE(result.ok()) << result.failure()->localizedDescription().toStdString();
            ASSERT_EQ(result.value()->package.has_value(), row.packageName != nullptr);
            if (row.packageName) {
                EXPECT_EQ(result.value()->package->url.fileName(), QString::fromUtf8(row.packageName));
            }
            break;
        case Outcome::invalid:
            ASSERT_FALSE(result.ok());
            ASSERT_NE(result.failure()->error(), nullptr) << result.failure()->localizedDescription().toStdString();
            EXPECT_EQ(*result.failure()->error(), UpdateError::invalidResponse());
            break;
        case Outcome::decodeError:
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.failure()->error(), nullptr);
            EXPECT_FALSE(result.failure()->localizedDescription().isEmpty());
            break;
        }
    }
}

TEST(ReleaseInfo, ReleaseBuiltFromTheFeed)
{
    SimHost::Scope sim;
    const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789ABCDEF";
    const std::string body = R"({"tag_name":" v2.0 ","html_url":"https://rel.example/2.0","unknown":{"x":[1]},"assets":[
        {"name":"Tovrane-2.0.tar.gz","browser_download_url":"https://dl.example/Tovrane-2.0.tar.gz","size":4096,
         "digest":"sha256:)" + upper
                             + R"(","mirrors":["https://m1.example/a.tar.gz","http://[broken","","http://127.0.0.1/b"]}]})";
    const auto result = ReleaseInfo::parse(QByteArray::fromStdString(body), true);
    ASSERT_TRUE(result.ok()) << result.failure()->localizedDescription().toStdString();
    ReleaseInfo expected;
    expected.version = QStringLiteral("2.0");
    expected.pageURL = QUrl(QStringLiteral("https://rel.example/2.0"));
    expected.notes = QString();
    expected.package = ReleaseInfo::Package{
        QUrl(QStringLiteral("https://dl.example/Tovrane-2.0.tar.gz")),
        4096,
        QString::fromStdString(upper),
        {QUrl(QStringLiteral("https://m1.example/a.tar.gz")), QUrl(QStringLiteral("http://127.0.0.1/b"))}};
    EXPECT_EQ(*result.value(), expected);

    // Without the prefix the digest is kept as none (a feed that does not require digests).
    const std::string noPrefix = feed(asset("Tovrane-1.tar.gz", R"("digest":")" + hex64 + R"(")"));
    const auto loose = ReleaseInfo::parse(QByteArray::fromStdString(noPrefix), false);
    ASSERT_TRUE(loose.ok());
    EXPECT_EQ(loose.value()->package->sha256, std::nullopt);
    EXPECT_EQ(loose.value()->notes, QStringLiteral("notes"));
}

TEST(ReleaseInfo, KeySpellings)
{
    SimHost::Scope sim;
    // Camel case is matched as written; of two spellings of one key the later in the document wins.
    struct Row {
        const char* body;
        const char* version;
    };
    const Row rows[] = {
        {R"({"tagName":"1.1","htmlUrl":"https://r.example/","assets":[]})", "1.1"},
        {R"({"tag_name":"1.1","tagName":"1.2","html_url":"https://r.example/","assets":[]})", "1.2"},
        {R"({"tagName":"1.2","tag_name":"1.1","html_url":"https://r.example/","assets":[]})", "1.1"},
        {R"({"Tag_Name":"1.3","html_url":"https://r.example/","assets":[]})", "1.3"},
    };
    for (const Row& row : rows) {
        const auto result = ReleaseInfo::parse(QByteArray(row.body), true);
        ASSERT_TRUE(result.ok()) << row.body << ": " << result.failure()->localizedDescription().toStdString();
        EXPECT_EQ(result.value()->version, QString::fromUtf8(row.version)) << row.body;
    }
    // A key that is neither spelling does not match.
    const auto wrong = ReleaseInfo::parse(QByteArray(R"({"tagname":"1","html_url":"https://r.example/","assets":[]})"), true);
    ASSERT_FALSE(wrong.ok());
    EXPECT_TRUE(wrong.failure()->localizedDescription().contains(QStringLiteral("tag_name")));

    const auto asset = ReleaseInfo::parse(
        QByteArray(
            R"({"tag_name":"1","html_url":"https://r.example/","assets":[{"name":"a.tar.gz","browserDownloadUrl":"https://d.example/a.tar.gz","size":3}]})"),
        false);
    ASSERT_TRUE(asset.ok());
    EXPECT_EQ(asset.value()->package->size, 3);
}
