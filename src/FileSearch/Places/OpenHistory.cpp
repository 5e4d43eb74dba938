#include "FileSearch/Places/OpenHistory.h"

#include "Base/Json.h"
#include "FileSearch/Places/PlacesStore.h"
#include "Platform/UserDefaults.h"
#include "Shared/Text.h"

#include <algorithm>
#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceEpoch = 978307200;
// About three million years either side: well inside what a date in milliseconds can hold.
constexpr double maxStoredSeconds = 1e14;

}  // namespace

OpenHistory::OpenHistory(UserDefaults* defaults) : m_defaults(defaults) { load(); }

double OpenHistory::referenceSeconds(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0 - referenceEpoch; }

QDateTime OpenHistory::fromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + referenceEpoch) * 1000.0)), Qt::UTC);
}

void OpenHistory::load()
{
    if (const auto document = PlacesStore::load(m_defaults, key, PlacesStore::Shape::object)) {
        int skipped = 0;
        for (const auto& [path, value] : document->items()) {
            const auto count = JsonField::integer(value, "count");
            const auto last = JsonField::number(value, "last");
            // A date beyond what a calendar time can hold is as unreadable as a missing one.
            if (!count.ok() || !last.ok() || std::abs(*last.value) > maxStoredSeconds) {
                ++skipped;
                continue;
            }
            const QString spelling = QString::fromStdString(path);
            m_entries[Text::nfc(spelling)] = {spelling, {*count.value, fromReferenceSeconds(*last.value)}};
        }
        PlacesStore::reportSkipped(key, skipped);
    }
    if (!m_defaults) return;
    const std::optional<Json> folders = m_defaults->object(dialogFoldersKey);
    if (!folders) return;
    if (!folders->is_array()) {
        PlacesStore::reportSkipped(dialogFoldersKey, 1);
        return;
    }
    int skipped = 0;
    for (const Json& folder : *folders) {
        if (folder.is_string())
            m_recentDialogFolders.append(folder.get<QString>());
        else
            ++skipped;
    }
    PlacesStore::reportSkipped(dialogFoldersKey, skipped);
}

void OpenHistory::record(const QString& path, const QDateTime& at)
{
    auto [it, added] = m_entries.try_emplace(Text::nfc(path), Stored{path, {0, at}});
    it->second.entry.count += 1;
    it->second.entry.last = at;
    if (m_entries.size() > std::size_t(maxEntries)) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a.second.entry.last < b.second.entry.last;
        });
        m_entries.erase(oldest);
    }
    save();
}

void OpenHistory::recordDialogFolder(const QString& folder)
{
    m_recentDialogFolders.removeIf([&](const QString& known) { return Text::equal(known, folder); });
    m_recentDialogFolders.prepend(folder);
    while (m_recentDialogFolders.size() > maxDialogFolders) m_recentDialogFolders.removeLast();
    if (m_defaults) m_defaults->setStringList(dialogFoldersKey, m_recentDialogFolders);
}

QHash<QString, double> OpenHistory::boosts(const QDateTime& now) const
{
    QHash<QString, double> result;
    const double nowSeconds = referenceSeconds(now);
    for (const auto& [folded, stored] : m_entries) {
        double boost = double(std::min(stored.entry.count, countedOpens)) * boostPerOpen;
        // An entry dated in the future counts as recent too.
        if (nowSeconds - referenceSeconds(stored.entry.last) < recencySeconds) boost += recencyBonus;
        result.insert(stored.path, boost);
    }
    return result;
}

void OpenHistory::clear()
{
    m_entries.clear();
    m_recentDialogFolders.clear();
    if (!m_defaults) return;
    m_defaults->remove(key);
    m_defaults->remove(dialogFoldersKey);
}

void OpenHistory::save()
{
    Json document = Json::object();
    for (const auto& [folded, stored] : m_entries)
        document[stored.path.toStdString()] = {{"count", stored.entry.count}, {"last", referenceSeconds(stored.entry.last)}};
    PlacesStore::save(m_defaults, key, document);
}

std::map<QString, OpenHistory::Entry> OpenHistory::entries() const
{
    std::map<QString, Entry> result;
    for (const auto& [folded, stored] : m_entries) result.emplace(stored.path, stored.entry);
    return result;
}
