#include "Platform/Linux/FilePreferenceStorage.h"

#include "Base/AtomicFile.h"
#include "Base/BoundedFile.h"
#include "Base/Json.h"
#include "Base/Log.h"
#include "Platform/Linux/FileUserDefaults.h"
#include "Platform/UserDefaults.h"

#include <QStandardPaths>

#include <algorithm>

FilePreferenceStorage::FilePreferenceStorage(QString folder) : m_folder(std::move(folder)) { }

QString FilePreferenceStorage::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tovrane/SystemPreferences");
}

std::optional<QString> FilePreferenceStorage::pathOf(const QString& domain) const
{
    // Letters, digits, ".", "_" and "-", 1 to 200 of them (checked by hand: the first domain is read
    // at the start, before anything else would need the regular expression compiler).
    const auto fileNameCharacter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_')
               || c == QLatin1Char('-');
    };
    if (domain.isEmpty() || domain.size() > 200 || !std::all_of(domain.begin(), domain.end(), fileNameCharacter)
        || domain == QLatin1String(".") || domain == QLatin1String(".."))
        return std::nullopt;
    return m_folder + QLatin1Char('/') + domain + QStringLiteral(".json");
}

std::map<QString, Json> FilePreferenceStorage::load(const QString& domain)
{
    const auto path = pathOf(domain);
    if (!path) return {};
    const BoundedFile::Contents contents = BoundedFile::read(*path, FileUserDefaults::fileLimit, BoundedFile::Links::followed);
    if (contents.missing()) return {};
    std::optional<Json> document;
    if (contents.data) document = JsonIO::parse(*contents.data);
    if (!document || !document->is_object()) {
        const QString aside = FileUserDefaults::moveAside(*path);
        if (aside.isEmpty()) {
            m_refused.insert(domain);
            Log::app().error(QStringLiteral("系统偏好设置文件无法使用，也无法移开，本次运行不保存它：%1").arg(*path));
        } else {
            Log::app().error(QStringLiteral("系统偏好设置文件无法使用，已移到：%1").arg(aside));
        }
        return {};
    }
    std::map<QString, Json> values;
    for (auto it = document->begin(); it != document->end(); ++it) values.emplace(QString::fromStdString(it.key()), it.value());
    return values;
}

bool FilePreferenceStorage::save(const QString& domain, const std::map<QString, Json>& values)
{
    const auto path = pathOf(domain);
    if (!path || m_refused.contains(domain)) return false;
    Json document = Json::object();
    for (const auto& [key, value] : values) document[key.toStdString()] = value;
    const auto bytes = JsonIO::dump(document);
    if (!bytes) return false;
    if (!AtomicFile::ensureFolder(m_folder)) return false;
    const auto written = AtomicFile::write(*path, *bytes, AtomicFile::ownerReadWrite);
    if (!written) Log::app().error(QStringLiteral("系统偏好设置保存失败：%1").arg(written.error));
    return bool(written);
}
