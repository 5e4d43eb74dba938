#include "Shared/Config/AppConfig.h"

#include "Base/Json.h"

#include <cmath>

namespace {

// The path of the first number in `value` that is not finite, as "a.b[2].c".
std::optional<QString> firstNonFinite(const Json& value, const QString& path)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return path;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString name = QString::fromStdString(it.key());
            if (auto found = firstNonFinite(it.value(), path.isEmpty() ? name : path + u'.' + name)) return found;
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto found = firstNonFinite(value[i], path + QStringLiteral("[%1]").arg(i))) return found;
    }
    return std::nullopt;
}

}  // namespace

Json AppConfig::toJson() const
{
    Json o = Json::object();
    o["keyboard"] = keyboard.toJson();
    o["mouse"] = mouse.toJson();
    o["clipboard"] = clipboard.toJson();
    o["fileSearch"] = fileSearch.toJson();
    o["capture"] = capture.toJson();
    o["window"] = window.toJson();
    o["update"] = update.toJson();
    o["performance"] = performance.toJson();
    return o;
}

AppConfig AppConfig::fromJson(const Json& o)
{
    AppConfig c;
    if (!o.is_object()) return c;
    if (const Json* v = JsonField::member(o, "keyboard")) c.keyboard = KeyboardConfig::fromJson(*v);
    if (const Json* v = JsonField::member(o, "mouse")) c.mouse = MouseConfig::fromJson(*v);
    if (const Json* v = JsonField::member(o, "clipboard")) c.clipboard = ClipboardConfig::fromJson(*v);
    if (const Json* v = JsonField::member(o, "fileSearch")) c.fileSearch = FileSearchConfig::fromJson(*v);
    if (const Json* v = JsonField::member(o, "capture")) c.capture = CaptureConfig::fromJson(*v);
    if (const Json* v = JsonField::member(o, "window")) c.window = WindowConfig::fromJson(*v);
    if (const Json* v = JsonField::member(o, "update")) c.update = UpdateConfig::fromJson(*v);
    if (const Json* v = JsonField::member(o, "performance")) c.performance = PerformanceConfig::fromJson(*v);
    return c;
}

std::optional<QByteArray> AppConfig::encode(QString* error) const
{
    const Json document = toJson();
    if (auto bytes = JsonIO::dump(document)) return bytes;
    if (error) {
        if (const auto path = firstNonFinite(document, QString()))
            *error = QStringLiteral("%1 不是有限的数值，无法写成 JSON").arg(*path);
        else
            *error = QStringLiteral("配置含有无法写成 JSON 的值");
    }
    return std::nullopt;
}

std::optional<AppConfig> AppConfig::decode(const QByteArray& data, QString* error)
{
    const auto document = JsonIO::parse(data);
    if (!document) {
        if (error) *error = QStringLiteral("数据不是有效的 JSON");
        return std::nullopt;
    }
    if (!document->is_object()) {
        if (error) *error = QStringLiteral("顶层不是 JSON 对象");
        return std::nullopt;
    }
    return fromJson(*document);
}
