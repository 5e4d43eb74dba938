#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct OperatingSystemVersion;

// One of the maker's works, as the works page lists it.
struct Work {
    enum class Kind { openSource, paid };

    QString id;  // compared with the running bundle's identifier
    QString projectSlug;  // key of its user count
    QString name;  // localised
    QString summary;  // localised, one line
    Kind kind = Kind::openSource;
    QString symbol;  // drawn when there is no icon
    QColor tint;
    std::optional<QUrl> url;  // its project page
    QImage icon;  // null when the bundle has none
};

// The programme of works (title() and tint() are in Shared/Corvel.h).
namespace Corvel {

// "为人民服务" through L(), once.
const QString& authorMotto();
// No author page is set.
std::optional<QUrl> authorURL();
// The catalogue, built once.
const std::vector<Work>& works();
// The catalogue for a bundle identifier and glyph folder (works() uses the running bundle's).
std::vector<Work> makeWorks(const QString& bundleIdentifier, const QString& resourcesPath);

// The feedback page with its query items, recomputed on each use: on the feed's host when the
// feed address is usable, else on the update host; none when neither is.
std::optional<QUrl> feedbackURL();
std::optional<QUrl> feedbackURL(const std::optional<QUrl>& feedURL, const std::optional<QString>& version,
                                const OperatingSystemVersion& system);

}  // namespace Corvel
