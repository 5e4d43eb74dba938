#include "FileSearch/Panel/SystemFeature.h"

#include "FileSearch/Panel/SystemFeatureQuery.h"
#include "Platform/Workspace.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

QUrl SystemFeature::Destination::url() const
{
    switch (m_case) {
    case Case::pane: return QUrl(QStringLiteral("x-apple.systempreferences:") + m_text);
    case Case::utility:
        return QUrl::fromLocalFile(QStringLiteral("/System/Applications/Utilities/") + m_text + QStringLiteral(".app"));
    case Case::settingsApp: return QUrl::fromLocalFile(QStringLiteral("/System/Applications/System Settings.app"));
    }
    return {};
}

std::size_t std::hash<SystemFeature::Destination>::operator()(const SystemFeature::Destination& destination) const noexcept
{
    return qHash(destination);
}

std::size_t qHash(const SystemFeature::Destination& destination, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, int(destination.value()));
    return qHashMulti(seed, destination.text());
}

QStringList SystemFeature::words(const QString& text)
{
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        QString folded = SystemFeatureQuery::fold(piece);
        if (!folded.isEmpty()) out << std::move(folded);
    }
    return out;
}

SystemFeature::SystemFeature(const QString& title, Destination destination, const QString& symbol, const QString& keywords,
                             const QString& subjects, const QString& needs)
{
    PinyinIndex pinyin(title);
    // The title's syllables, one per character with a reading, in title order.
    const QStringList syllables = pinyin.syllables();
    QString initials, full;
    for (const QString& syllable : syllables) {
        if (syllable.isEmpty()) continue;
        initials += syllable.at(0);
        full += syllable;
    }
    QStringList aliases = words(keywords);
    aliases << initials << full;
    d = std::make_shared<const Data>(Data{title, std::move(destination), symbol, SystemFeatureQuery::fold(title),
                                          std::move(aliases), words(subjects), words(needs), std::move(pinyin)});
}

QString SystemFeature::shownTitle() const
{
    if (d->destination == Destination::utility(QStringLiteral("Activity Monitor")))
        if (const auto name = DesktopWords::systemMonitor()) return *name;
    return L(d->title);
}

QString SystemFeature::category() const
{
    if (d->destination.value() == Destination::Case::utility) return L("系统工具");
    // Where the desktop names no settings program of its own, a page opens in a standalone tool.
    if (d->destination.value() == Destination::Case::pane
        && !Workspace::current().hasSystemPlace(Destination::settingsApp().url()))
        return L("设置工具");
    return L("系统设置");
}

bool SystemFeature::operator==(const SystemFeature& other) const
{
    if (d == other.d) return true;
    return d->title == other.d->title && d->destination == other.d->destination && d->symbol == other.d->symbol
           && d->foldedTitle == other.d->foldedTitle && d->aliases == other.d->aliases && d->subjects == other.d->subjects
           && d->needs == other.d->needs && d->pinyin == other.d->pinyin;
}

std::vector<SystemFeature> SystemFeature::search(const QString& text, bool browse) { return search(text, browse, catalog()); }

std::vector<SystemFeature> SystemFeature::search(const QString& text, bool browse, const std::vector<SystemFeature>& all)
{
    if (Text::trimmingWhitespaceAndNewlines(text).isEmpty()) return browse ? all : std::vector<SystemFeature>{};
    const std::optional<SystemFeatureQuery> query = SystemFeatureQuery::make(text);
    if (!query) return {};

    std::vector<std::pair<int, size_t>> scored;  // score, catalogue position
    for (size_t i = 0; i < all.size(); ++i) {
        const SystemFeature& f = all[i];
        const int score = query->score(f.foldedTitle(), f.aliases(), f.subjects(), f.needs(), f.pinyin(), browse);
        if (score > 0) scored.emplace_back(score, i);
    }
    // Highest first; equal scores keep catalogue order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (!browse && scored.size() > 3) scored.resize(3);

    std::vector<SystemFeature> out;
    out.reserve(scored.size());
    for (const auto& [score, index] : scored) out.push_back(all[index]);
    return out;
}
