#include "FileSearch/Places/PinnedSearchFolders.h"

#include "Base/Json.h"
#include "FileSearch/Places/PlacesStore.h"
#include "Shared/Text.h"

#include <algorithm>

PinnedSearchFolders::PinnedSearchFolders(UserDefaults* store) : defaults(store)
{
    const auto document = PlacesStore::load(defaults, key, PlacesStore::Shape::array);
    if (!document) return;
    int skipped = 0;
    for (const Json& element : *document) {
        const auto path = JsonField::string(element, "path");
        const auto name = JsonField::string(element, "name");
        if (!path.ok() || !name.ok()) {
            ++skipped;
            continue;
        }
        folders.push_back({*path.value, *name.value});
    }
    PlacesStore::reportSkipped(key, skipped);
}

bool PinnedSearchFolders::contains(const QString& path) const
{
    return std::any_of(folders.begin(), folders.end(), [&](const PinnedSearchFolder& f) { return Text::equal(f.path, path); });
}

void PinnedSearchFolders::unpin(const QString& path)
{
    const auto it = std::find_if(folders.begin(), folders.end(),
                                 [&](const PinnedSearchFolder& f) { return Text::equal(f.path, path); });
    if (it == folders.end()) return;
    folders.erase(it);
    save();
}

void PinnedSearchFolders::save() const
{
    Json document = Json::array();
    for (const PinnedSearchFolder& folder : folders) document.push_back({{"path", folder.path}, {"name", folder.name}});
    PlacesStore::save(defaults, key, document);
}
