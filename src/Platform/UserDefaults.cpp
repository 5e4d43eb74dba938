#include "Platform/UserDefaults.h"

#include "Base/AtomicFile.h"
#include "Base/BoundedFile.h"
#include "Base/Json.h"
#include "Base/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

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
    if (!JsonIO::isFinite(value)) {
        Log::app().error(QStringLiteral("用户设置未保存：%1 含有非有限的数值").arg(key));
        return;
    }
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
        // The keys are unique already: appended directly, not looked up one by one (which grows
        // with the square of the table).
        auto& members = document.get_ref<Json::object_t&>();
        members.reserve(values.size());
        for (const auto& [key, value] : values) members.Container::emplace_back(key.toStdString(), value);
        return document;
    });
}

void MemoryUserDefaults::replaceAll(std::map<QString, Json> values) { m_values.write(std::move(values)); }

FileUserDefaults::FileUserDefaults(QString path, Scheduler& scheduler)
    : m_path(std::move(path)), m_queue(QStringLiteral("Tovrane.UserDefaults"), scheduler)
{
    load();
}

FileUserDefaults::~FileUserDefaults() { flush(); }

QString FileUserDefaults::moveAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 10'000; ++n) {
        const QString aside = path + QStringLiteral(".damaged") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        const QByteArray to = QFile::encodeName(aside);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // A file system without the no-replace rename: check, then rename.
        struct stat st {};
        if (::lstat(to.constData(), &st) == 0) continue;
        return ::rename(from.constData(), to.constData()) == 0 ? aside : QString();
    }
    return {};
}

void FileUserDefaults::load()
{
    // Read on the main thread before anything runs: a FIFO or a device in place of the file must not
    // hold the start, nor a huge file fill the memory. A link is followed: the file is the user's
    // own, and keeping it elsewhere (a dotfiles folder) is the user's choice.
    BoundedFile::Contents contents = BoundedFile::read(m_path, fileLimit, BoundedFile::Links::followed);
    if (contents.missing()) return;
    const std::optional<QByteArray>& bytes = contents.data;
    // A document that cannot be used is kept for the user, never written over: moved aside, or
    // when even that fails, nothing is saved during this run.
    const auto setAside = [this](const QString& state) {
        const QString aside = moveAside(m_path);
        m_savesRefused = aside.isEmpty();
        if (m_savesRefused)
            Log::app().error(QStringLiteral("用户设置%1，也无法移开，本次运行不保存设置：%2").arg(state, m_path));
        else
            Log::app().error(QStringLiteral("用户设置%1，已移到：%2").arg(state, aside));
    };
    if (!bytes) {
        // Its mode, its owner, a folder, a FIFO or a link in its place, its size.
        setAside(QStringLiteral("无法读取（%1）").arg(contents.description));
        return;
    }
    const auto document = JsonIO::parse(*bytes);
    if (!document || !document->is_object()) {
        setAside(QStringLiteral("已损坏"));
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
    m_changes.fetch_add(1);
    if (m_writeScheduled.exchange(true)) return;  // the write already waiting takes this change too
    m_queue.after(coalescing, [this] {
        m_writeScheduled.store(false);
        writeIfChanged();
    });
}

bool FileUserDefaults::flush()
{
    if (m_queue.isCurrent())
        writeIfChanged();
    else
        m_queue.sync([this] { writeIfChanged(); });
    return m_stored.load() == m_changes.load();
}

void FileUserDefaults::writeIfChanged()
{
    // Only this queue writes, so the table is read and the file written without holding anything
    // a caller of set() waits for, except for the moment the table is copied.
    const std::uint64_t changes = m_changes.load();
    if (changes == m_stored.load()) return;
    if (m_savesRefused) {
        Log::app().error(QStringLiteral("用户设置未保存：%1 存在但无法读取，不覆盖它").arg(m_path));
        return;
    }
    const auto bytes = JsonIO::dump(snapshot());
    if (!bytes) {
        Log::app().error(QStringLiteral("用户设置保存失败：%1").arg(QStringLiteral("无法编码")));
        return;
    }
    if (!m_folderReady) {
        if (auto made = AtomicFile::ensureFolder(QFileInfo(m_path).absolutePath()); !made) {
            Log::app().error(QStringLiteral("用户设置保存失败：%1").arg(made.error));
            return;
        }
        m_folderReady = true;
    }
    if (auto written = AtomicFile::write(m_path, *bytes, AtomicFile::ownerReadWrite); !written) {
        // Tried again with the next change, or the flush at the end; the old file stays whole.
        Log::app().error(QStringLiteral("用户设置保存失败：%1").arg(written.error));
        m_folderReady = false;  // it may have gone
        return;
    }
    m_stored.store(changes);
}
