#include "FileSearch/Places/PlacesStore.h"

#include "Base/Json.h"
#include "Base/Log.h"
#include "Platform/UserDefaults.h"

namespace PlacesStore {

QString unreadableKey(const QString& key) { return key + QStringLiteral(".unreadable"); }

std::optional<Json> load(UserDefaults* defaults, const QString& key, Shape shape)
{
    if (!defaults) return std::nullopt;
    const std::optional<Json> stored = defaults->object(key);
    if (!stored) return std::nullopt;
    std::optional<Json> document;
    if (const auto bytes = defaults->data(key)) document = JsonIO::parse(*bytes);
    const bool fits = document && (shape == Shape::object ? document->is_object() : document->is_array());
    if (fits) return document;
    // Kept as it was, so that the next save loses nothing the user could still recover.
    defaults->set(unreadableKey(key), *stored);
    Log::app().error(QStringLiteral("文件搜索的存储值「%1」无法读取，已另存为「%2」，从空列表开始").arg(key, unreadableKey(key)));
    return std::nullopt;
}

void reportSkipped(const QString& key, int count)
{
    if (count <= 0) return;
    Log::app().error(QStringLiteral("文件搜索的存储值「%1」中有 %2 项无法读取，已跳过").arg(key).arg(count));
}

void save(UserDefaults* defaults, const QString& key, const Json& document)
{
    if (!defaults) return;
    const std::optional<QByteArray> bytes = JsonIO::dump(document);
    if (!bytes) return;
    defaults->setData(key, *bytes);
}

}  // namespace PlacesStore
