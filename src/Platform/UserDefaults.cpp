#include "Platform/UserDefaults.h"

#include "Base/Json.h"

#include <QFile>

#include <cmath>

namespace {

bool isTagged(const Json& value, const char* tag) { return value.is_object() && value.size() == 1 && value.contains(tag); }

}  // namespace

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
    if (!v || !isTagged(*v, "$date")) return std::nullopt;
    // Milliseconds within the years QDateTime can show; anything beyond reads as absent.
    constexpr double limit = 8.64e15 * 1000;
    const auto ms = JsonField::asNumber(&(*v)["$date"]).value;
    if (!ms || !(std::abs(*ms) < limit)) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(*ms), Qt::UTC);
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

Json UserDefaults::encodeDate(const QDateTime& value) { return Json::object({{"$date", value.toMSecsSinceEpoch()}}); }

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
