#include "Platform/UserDefaults.h"

#include "Base/AtomicFile.h"
#include "Base/Json.h"
#include "Base/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool isTagged(const Json& value, const char* tag)
{
    return value.is_object() && value.size() == 1 && value.contains(tag);
}

} // namespace

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const auto v = object(key);
    return JsonField::asBoolean(v ? &*v : nullptr).value;
}

std::optional<std::int64_t> UserDefaults::integer(const QString& key) const
{
    const auto v = object(key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    return JsonField::asInteger(&*v).value;
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const auto v = object(key);
    return JsonField::asNumber(v ? &*v : nullptr).value;
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const auto v = object(key);
    return JsonField::asString(v ? &*v : nullptr).value;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const auto v = object(key);
    if (!v || !isTagged(*v, "$data") || !(*v)["$data"].is_string()) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding((*v)["$data"].get<QString>().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const auto v = object(key);
    if (!v || !isTagged(*v, "$date") || !(*v)["$date"].is_number()) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64((*v)["$date"].get<double>()), Qt::UTC);
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const
{
    const auto v = object(key);
    if (!v) return std::nullopt;
    const Json holder = Json::object({{"v", *v}});
    return JsonField::stringList(holder, "v").value;
}

std::optional<Json> UserDefaults::dictionary(const QString& key) const
{
    const auto v = object(key);
    if (!v || !v->is_object() || isTagged(*v, "$data") || isTagged(*v, "$date")) return std::nullopt;
    return v;
}

Json UserDefaults::encodeData(const QByteArray& value)
{
    return Json::object({{"$data", QString::fromLatin1(value.toBase64())}});
}

Json UserDefaults::encodeDate(const QDateTime& value)
{
    return Json::object({{"$date", value.toMSecsSinceEpoch()}});
}

void UserDefaults::setBool(const QString& key, bool value) { set(key, value); }
void UserDefaults::setInteger(const QString& key, std::int64_t value) { set(key, value); }
void UserDefaults::setNumber(const QString& key, double value) { set(key, value); }
void UserDefaults::setString(const QString& key, const QString& value) { set(key, value); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { set(key, encodeData(value)); }
void UserDefaults::setDate(const QString& key, const QDateTime& value) { set(key, encodeDate(value)); }

void UserDefaults::setStringList(const QString& key, const QStringList& value)
{
    Json list = Json::array();
    for (const QString& s : value) list.push_back(s);
    set(key, list);
}

MemoryUserDefaults::MemoryUserDefaults() = default;

std::optional<Json> MemoryUserDefaults::object(const QString& key) const
{
    return m_values.withLock([&](const std::map<QString, Json>& values) -> std::optional<Json> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    });
}

void MemoryUserDefaults::set(const QString& key, const Json& value)
{
    m_values.withLock([&](std::map<QString, Json>& values) { values[key] = value; });
    changed();
}

void MemoryUserDefaults::remove(const QString& key)
{
    const bool removed = m_values.withLock([&](std::map<QString, Json>& values) { return values.erase(key) > 0; });
    if (removed) changed();
}

QStringList MemoryUserDefaults::keys() const
{
    return m_values.withLock([](const std::map<QString, Json>& values) {
        QStringList list;
        for (const auto& entry : values) list.append(entry.first);
        return list;
    });
}

Json MemoryUserDefaults::snapshot() const
{
    return m_values.withLock([](const std::map<QString, Json>& values) {
        Json document = Json::object();
        for (const auto& [key, value] : values) document[key.toStdString()] = value;
        return document;
    });
}

void MemoryUserDefaults::replaceAll(std::map<QString, Json> values) { m_values.write(std::move(values)); }

FileUserDefaults::FileUserDefaults(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        Log::app().error(QStringLiteral("用户设置读取失败：%1").arg(m_path));
        return;
    }
    const auto document = JsonIO::parse(file.readAll());
    file.close();
    if (!document || !document->is_object()) {
        // Keep the unreadable document for the user instead of overwriting it on the next change.
        const QString aside = m_path + QStringLiteral(".damaged");
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        Log::app().error(QStringLiteral("用户设置已损坏，已移到：%1").arg(aside));
        return;
    }
    std::map<QString, Json> values;
    for (auto it = document->begin(); it != document->end(); ++it)
        values.emplace(QString::fromStdString(it.key()), it.value());
    replaceAll(std::move(values));
}

QString FileUserDefaults::defaultPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/Tovrane/") + QString::fromLatin1(Log::subsystem) + QStringLiteral(".json");
}

void FileUserDefaults::changed()
{
    // One writer at a time, each writing a snapshot taken after its own change, so the file never
    // ends older than the table.
    std::lock_guard guard(m_writeMutex);
    const auto bytes = JsonIO::dump(snapshot());
    if (!bytes) {
        Log::app().error(QStringLiteral("用户设置保存失败：%1").arg(QStringLiteral("无法编码")));
        return;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (auto made = AtomicFile::ensureFolder(folder); !made) {
        Log::app().error(QStringLiteral("用户设置保存失败：%1").arg(made.error));
        return;
    }
    if (auto written = AtomicFile::write(m_path, *bytes, AtomicFile::ownerReadWrite); !written)
        Log::app().error(QStringLiteral("用户设置保存失败：%1").arg(written.error));
}
