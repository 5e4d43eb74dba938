#include "Works/Work.h"

#include "Platform/Permissions.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"
#include "Updates/UpdateFeed.h"
#include "Updates/Updater.h"
#include "Shared/DesktopWords.h"
#include "Shared/SvgDrawing.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>

namespace {

QImage workGlyph(const QString& resourcesPath, const QString& name)
{
    const QString path = resourcesPath + QStringLiteral("/images/") + name + QStringLiteral(".svg");
    if (resourcesPath.isEmpty() || !QFile::exists(path)) return {};
    const std::unique_ptr<SvgDrawing> drawing = SvgDrawing::open(path);
    if (!drawing) return {};
    // Drawn at 4× the 32-point tile, so that it stays sharp on any screen.
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing->render(painter);
    return image;
}

QUrl onProjectHost(const QString& path)
{
    QUrl url = UpdateFeed::projectURL().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(path);
    return url;
}

std::optional<QUrl> recomposedFeedback(const QUrl& from, const QUrlQuery& query)
{
    if (!from.isValid() || !UpdateFeed::isWebURL(from)) return std::nullopt;
    QUrl url = from;
    url.setPath(QStringLiteral("/projects/tovrane/feedback"));
    url.setQuery(query);
    url.setFragment(QString());
    url = url.adjusted(QUrl::RemoveFragment);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<QString> shortVersion()
{
    static const QRegularExpression semver(QStringLiteral(
        R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$)"));
    const auto version = AppBundle::main().infoString(QStringLiteral("CFBundleShortVersionString"));
    if (!version || version->size() > 80 || !semver.match(*version).hasMatch()) return std::nullopt;
    return version;
}

}  // namespace

namespace Corvel {

const QString& authorMotto()
{
    static const QString motto = L("为人民服务");
    return motto;
}

std::optional<QUrl> authorURL() { return std::nullopt; }

std::vector<Work> makeWorks(const QString& bundleIdentifier, const QString& resourcesPath)
{
    const QColor blue = Theme::tint(Theme::Tint::blue, Theme::ColorScheme::light);
    return {
        Work{bundleIdentifier, QStringLiteral("tovrane"), QStringLiteral("Tovrane"), DesktopWords::tagline(),
             Work::Kind::openSource, QStringLiteral("keyboard"), blue, onProjectHost(QStringLiteral("/projects/tovrane")),
             workGlyph(resourcesPath, QStringLiteral("AppGlyph"))},
        Work{bundleIdentifier + QStringLiteral(".windows"), QStringLiteral("peldrix"), QStringLiteral("Peldrix"),
             L("Windows 上双击 Ctrl 搜文件"), Work::Kind::openSource, QStringLiteral("magnifyingglass"), blue,
             onProjectHost(QStringLiteral("/projects/peldrix")), workGlyph(resourcesPath, QStringLiteral("PeldrixGlyph"))},
    };
}

const std::vector<Work>& works()
{
    static const std::vector<Work> catalogue = [] {
        const AppBundle& bundle = AppBundle::main();
        return makeWorks(bundle.identifier().value_or(QString()), bundle.resourcesPath());
    }();
    return catalogue;
}

std::optional<QUrl> feedbackURL(const std::optional<QUrl>& feedURL, const std::optional<QString>& version,
                                const OperatingSystemVersion& system)
{
    QUrlQuery query;
    if (version) query.addQueryItem(QStringLiteral("version"), *version);
    query.addQueryItem(QStringLiteral("platform"), UpdateFeed::platformValue);
    query.addQueryItem(QStringLiteral("arch"), UpdateFeed::archValue);
    query.addQueryItem(QStringLiteral("osVersion"), UpdateFeed::systemVersionString(system));
    if (feedURL)
        if (auto url = recomposedFeedback(*feedURL, query)) return url;
    return recomposedFeedback(UpdateFeed::projectURL(), query);
}

std::optional<QUrl> feedbackURL()
{
    return feedbackURL(Updater::shared()->feedURL(), shortVersion(), SystemPermissions::current().operatingSystemVersion());
}

}  // namespace Corvel
