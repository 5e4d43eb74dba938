#include "Updates/ReleaseInfo.h"

#include "Base/Json.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"
#include "Shared/AppVersion.h"
#include "Updates/UpdateFeed.h"

#include <QRegularExpression>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// A decoding failure: the message the user sees.
struct FeedDecodeError {
    QString message;
};

// snake_case → camelCase as the feed's keys are matched: a key without inner underscores is kept
// as written; otherwise the first word is lower-cased and each later word capitalised, leading and
// trailing underscores kept.
QString camelCaseKey(const QString& key)
{
    qsizetype first = 0;
    while (first < key.size() && key[first] == u'_') ++first;
    if (first == key.size()) return key;
    qsizetype last = key.size() - 1;
    while (last > first && key[last] == u'_') --last;
    const QString middle = key.mid(first, last - first + 1);
    const QStringList words = middle.split(u'_', Qt::SkipEmptyParts);
    if (words.size() <= 1) return key;
    QString joined = Text::lowercased(words.first());
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString lower = Text::lowercased(words[i]);
        const QString head = Text::prefix(lower, 1);
        joined += Text::uppercased(head) + lower.mid(head.size());
    }
    return key.left(first) + joined + key.mid(last + 1);
}

// The members of a feed object by their converted names; a later spelling of the same name wins.
class FeedObject {
public:
    FeedObject(const Json& object, QString path) : m_path(std::move(path))
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString written = QString::fromStdString(it.key());
            m_members[camelCaseKey(written)] = {&it.value(), written};
        }
    }

    // The member, or nullptr when absent; `required` members must be present and not null.
    const Json* find(const QString& name, const QString& spelling, bool required) const
    {
        const auto it = m_members.find(name);
        const Json* value = it == m_members.end() ? nullptr : it->second.first;
        if (value && value->is_null() && !required) return nullptr;
        if (!value || value->is_null()) {
            if (required) throw FeedDecodeError{L("更新信息缺少“%@”。", where(spelling))};
            return nullptr;
        }
        return value;
    }

    QString where(const QString& spelling) const
    {
        const auto it = m_members.find(camelCaseKey(spelling));
        const QString key = it == m_members.end() ? spelling : it->second.second;
        return m_path.isEmpty() ? key : m_path + u'.' + key;
    }

    [[noreturn]] void wrongType(const QString& spelling) const
    {
        throw FeedDecodeError{L("更新信息里“%@”的类型不对。", where(spelling))};
    }

    std::optional<QString> string(const QString& spelling, bool required) const
    {
        const Json* value = find(camelCaseKey(spelling), spelling, required);
        if (!value) return std::nullopt;
        if (!value->is_string()) wrongType(spelling);
        return QString::fromStdString(value->get<std::string>());
    }

    std::optional<QUrl> url(const QString& spelling, bool required) const
    {
        const std::optional<QString> text = string(spelling, required);
        if (!text) return std::nullopt;
        const QUrl parsed(*text, QUrl::StrictMode);
        if (text->isEmpty() || !parsed.isValid()) throw FeedDecodeError{L("更新信息里“%@”不是有效的网址。", where(spelling))};
        return parsed;
    }

    std::int64_t integer(const QString& spelling) const
    {
        const Json* value = find(camelCaseKey(spelling), spelling, true);
        const JsonField::Read<std::int64_t> read = JsonField::asInteger(value);
        if (!read.ok()) wrongType(spelling);
        return *read.value;
    }

    std::optional<QStringList> stringList(const QString& spelling) const
    {
        const Json* value = find(camelCaseKey(spelling), spelling, false);
        if (!value) return std::nullopt;
        if (!value->is_array()) wrongType(spelling);
        QStringList list;
        for (const Json& element : *value) {
            if (!element.is_string()) wrongType(spelling);
            list.append(QString::fromStdString(element.get<std::string>()));
        }
        return list;
    }

    const Json& array(const QString& spelling) const
    {
        const Json* value = find(camelCaseKey(spelling), spelling, true);
        if (!value->is_array()) wrongType(spelling);
        return *value;
    }

private:
    QString m_path;
    std::map<QString, std::pair<const Json*, QString>> m_members;
};

struct FeedAsset {
    QString name;
    QUrl browserDownloadUrl;
    std::int64_t size = 0;
    std::optional<QString> digest;
    std::optional<QStringList> mirrors;
};

struct FeedRelease {
    QString tagName;
    QUrl htmlUrl;
    std::optional<QString> body;
    std::vector<FeedAsset> assets;
};

FeedRelease decodeRelease(const Json& document)
{
    if (!document.is_object()) throw FeedDecodeError{L("更新信息不是一个 JSON 对象。")};
    const FeedObject release(document, QString());
    FeedRelease decoded;
    decoded.tagName = *release.string(QStringLiteral("tag_name"), true);
    decoded.htmlUrl = *release.url(QStringLiteral("html_url"), true);
    decoded.body = release.string(QStringLiteral("body"), false);
    const Json& assets = release.array(QStringLiteral("assets"));
    for (size_t i = 0; i < assets.size(); ++i) {
        const QString path = release.where(QStringLiteral("assets")) + QStringLiteral("[%1]").arg(i);
        if (!assets[i].is_object()) throw FeedDecodeError{L("更新信息里“%@”的类型不对。", path)};
        const FeedObject asset(assets[i], path);
        FeedAsset a;
        a.name = *asset.string(QStringLiteral("name"), true);
        a.browserDownloadUrl = *asset.url(QStringLiteral("browser_download_url"), true);
        a.size = asset.integer(QStringLiteral("size"));
        a.digest = asset.string(QStringLiteral("digest"), false);
        a.mirrors = asset.stringList(QStringLiteral("mirrors"));
        decoded.assets.push_back(std::move(a));
    }
    return decoded;
}

const FeedAsset* chooseAsset(const std::vector<FeedAsset>& assets)
{
    const QString& suffix = ReleaseInfo::packageSuffix;
    for (const FeedAsset& asset : assets)
        if (asset.name.startsWith(ReleaseInfo::packagePrefix) && asset.name.endsWith(suffix)) return &asset;
    for (const FeedAsset& asset : assets)
        if (asset.name.endsWith(suffix)) return &asset;
    return nullptr;
}

bool isDigestText(const QString& digest)
{
    static const QRegularExpression pattern(QStringLiteral("^sha256:[a-fA-F0-9]{64}$"));
    return pattern.match(digest).hasMatch();
}

}  // namespace

QList<QUrl> ReleaseInfo::Package::candidates() const
{
    QList<QUrl> list;
    const auto add = [&list](const QUrl& address) {
        if (!list.contains(address)) list.append(address);
    };
    for (const QUrl& mirror : mirrors)
        if (mirror.scheme() == QLatin1String("https") && UpdateFeed::isWebURL(mirror)) add(mirror);
    if (UpdateFeed::isWebURL(url)) add(url);
    return list;
}

UpdateResult<ReleaseInfo> ReleaseInfo::parse(const QByteArray& body, bool requiresDigest)
{
    const std::optional<Json> document = JsonIO::parse(body);
    if (!document) return UpdateFailure::system(L("更新信息不是有效的 JSON。"));

    FeedRelease release;
    try {
        release = decodeRelease(*document);
    } catch (const FeedDecodeError& error) {
        return UpdateFailure::system(error.message);
    }

    if (!UpdateFeed::isWebURL(release.htmlUrl)) return UpdateError::invalidResponse();
    const FeedAsset* asset = chooseAsset(release.assets);
    if (asset) {
        if (!UpdateFeed::isWebURL(asset->browserDownloadUrl) || asset->size < 1) return UpdateError::invalidResponse();
        if (requiresDigest && !(asset->digest && isDigestText(*asset->digest))) return UpdateError::invalidResponse();
    }

    ReleaseInfo info;
    info.version = AppVersion::normalized(release.tagName);
    info.pageURL = release.htmlUrl;
    info.notes = release.body.value_or(QString());
    if (asset) {
        Package package;
        package.url = asset->browserDownloadUrl;
        package.size = asset->size;
        if (asset->digest && asset->digest->startsWith(QLatin1String("sha256:"))) package.sha256 = asset->digest->mid(7);
        for (const QString& mirror : asset->mirrors.value_or(QStringList())) {
            const QUrl parsed(mirror, QUrl::StrictMode);
            if (!mirror.isEmpty() && parsed.isValid()) package.mirrors.append(parsed);
        }
        info.package = std::move(package);
    }
    return info;
}
