#include "FileSearch/Places/SavedFileSearches.h"

#include "Base/Json.h"
#include "FileSearch/Places/PlacesStore.h"
#include "Shared/Text.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The standard text of a UUID, in either case.
bool isUUIDText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

}  // namespace

SavedFileSearches::SavedFileSearches(UserDefaults* defaults) : m_defaults(defaults)
{
    const auto document = PlacesStore::load(m_defaults, key, PlacesStore::Shape::array);
    if (!document) return;
    int skipped = 0;
    for (const Json& element : *document) {
        const auto id = JsonField::string(element, "id");
        const auto name = JsonField::string(element, "name");
        const auto folder = JsonField::string(element, "folder");
        const auto options = JsonField::object(element, "options");
        const auto decoded = options.ok() ? FileSearchOptions::fromJson(*options.value) : std::nullopt;
        const bool folderFits = folder.ok() || folder.status == JsonField::Status::missing
                                || folder.status == JsonField::Status::null;
        if (!id.ok() || !isUUIDText(*id.value) || !name.ok() || !decoded || !folderFits) {
            ++skipped;
            continue;
        }
        m_items.push_back({QUuid::fromString(*id.value), *name.value, folder.value, *decoded});
    }
    PlacesStore::reportSkipped(key, skipped);
}

QString SavedFileSearches::idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

bool SavedFileSearches::add(const QString& name, const std::optional<QString>& folder, const FileSearchOptions& options)
{
    const QString trimmed = Text::trimmingWhitespaceAndNewlines(name);
    if (trimmed.isEmpty()) return false;
    const bool taken = std::any_of(m_items.begin(), m_items.end(), [&](const SavedFileSearch& item) {
        return Text::localizedCaseInsensitiveCompare(item.name, trimmed) == 0;
    });
    if (taken) return false;
    m_items.push_back({QUuid::createUuid(), trimmed, folder, options});
    save();
    return true;
}

void SavedFileSearches::remove(const QUuid& id)
{
    std::erase_if(m_items, [&](const SavedFileSearch& item) { return item.id == id; });
    save();
}

void SavedFileSearches::save() const
{
    Json document = Json::array();
    for (const SavedFileSearch& item : m_items) {
        Json element = {{"id", idText(item.id)}, {"name", item.name}};
        if (item.folder) element["folder"] = *item.folder;
        element["options"] = item.options.toJson();
        document.push_back(std::move(element));
    }
    PlacesStore::save(m_defaults, key, document);
}
