#include "Platform/Linux/MimeAssociations.h"

#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Linux/DesktopExec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

#include <utility>
#include <vector>

using MimeIdLists = QHash<QString, QStringList>;  // MIME type → desktop-file IDs, in order

// One folder of the lookup: a configuration folder (lists only) or a data folder's applications/.
struct MimeAssociationFolder {
    MimeIdLists defaults, added, removed;
    MimeIdLists declared;  // from the MimeType keys of the entries this folder decides
    QSet<QString> ids;     // entries this folder holds
};

namespace {

QString canonicalMimeName(const QMimeDatabase& db, const QString& name)
{
    const QMimeType type = db.mimeTypeForName(name);
    return type.isValid() ? type.name() : name;
}

// Reads one mimeapps.list into the folder's lists; lines that do not parse are skipped. A
// desktop's own list only names defaults.
void readMimeAppsList(const QString& path, const QMimeDatabase& db, MimeAssociationFolder& folder, bool desktopSpecific)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    if (file.size() > 4 * 1024 * 1024) return;
    MimeIdLists* group = nullptr;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (line == QLatin1String("[Default Applications]")) group = &folder.defaults;
            else if (line == QLatin1String("[Added Associations]") && !desktopSpecific) group = &folder.added;
            else if (line == QLatin1String("[Removed Associations]") && !desktopSpecific) group = &folder.removed;
            else group = nullptr;
            continue;
        }
        if (!group) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (!key.contains(QLatin1Char('/'))) continue;
        QStringList& ids = (*group)[canonicalMimeName(db, key)];
        for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = id.trimmed();
            if (trimmed.endsWith(QLatin1String(".desktop")) && !trimmed.contains(QLatin1Char('/')) && !ids.contains(trimmed))
                ids << trimmed;
        }
    }
}

bool programExists(const QString& program)
{
    if (program.isEmpty()) return false;
    if (QDir::isAbsolutePath(program)) return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Whether the entry at `path` is an application that can start.
bool usableApplication(const DesktopEntries::Entry& entry)
{
    if (entry.hidden() || entry.type() != QLatin1String("Application")) return false;
    const QString tryExec = entry.values.value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && !programExists(tryExec)) return false;
    return DesktopExec::expand(entry.values.value(QStringLiteral("Exec")), {}).has_value();
}

std::int64_t modificationStamp(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void appendUnique(QStringList& list, const QString& id)
{
    if (!list.contains(id)) list << id;
}

} // namespace

struct MimeAssociations::Table {
    Environment environment;
    std::vector<std::pair<QString, std::int64_t>> watched;  // folders and lists with their stamps
    std::vector<MimeAssociationFolder> folders;                 // configuration folders, then applications/
    QHash<QString, QString> usable;                         // ID → path of the entries that can start

    bool stale(const Environment& now) const
    {
        if (!(now == environment)) return true;
        for (const auto& [path, stamp] : watched)
            if (modificationStamp(path) != stamp) return true;
        return false;
    }

    // Applications for one type, GLib-compatible: per folder, added associations and the
    // entries' own MimeType keys join unless removed before; removals block later folders.
    void lookup(const QString& type, QStringList& hits, QSet<QString>& blocked) const
    {
        QSet<QString> definedBefore;
        for (const MimeAssociationFolder& folder : folders) {
            auto masked = [&](const QString& id) { return definedBefore.contains(id); };
            for (const QString& id : folder.added.value(type))
                if (!masked(id) && !blocked.contains(id) && !hits.contains(id)) hits << id;
            for (const QString& id : folder.removed.value(type))
                if (!masked(id) && !blocked.contains(id) && !hits.contains(id)) blocked.insert(id);
            for (const QString& id : folder.declared.value(type))
                if (!blocked.contains(id) && !hits.contains(id)) hits << id;
            definedBefore.unite(folder.ids);
        }
    }
};

MimeAssociations::Environment MimeAssociations::fromEnvironment()
{
    Environment e;
    e.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (e.configHome.isEmpty()) e.configHome = QDir::homePath() + QStringLiteral("/.config");
    QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (configDirs.isEmpty()) configDirs = QStringLiteral("/etc/xdg");
    e.configDirs = configDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    e.dataFolders = DesktopEntries::fromEnvironment().dataFolders();
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        e.desktops << d.toLower();
    return e;
}

MimeAssociations::MimeAssociations(std::function<Environment()> environment) : m_environment(std::move(environment)) {}

MimeAssociations::~MimeAssociations() = default;

int MimeAssociations::builds() const
{
    std::lock_guard guard(m_mutex);
    return m_builds;
}

std::shared_ptr<const MimeAssociations::Table> MimeAssociations::table() const
{
    const Environment env = m_environment();
    std::lock_guard guard(m_mutex);
    if (m_table && !m_table->stale(env)) return m_table;

    auto table = std::make_shared<Table>();
    table->environment = env;
    const QMimeDatabase db;
    auto readLists = [&](const QString& folder, MimeAssociationFolder& into) {
        table->watched.emplace_back(folder, modificationStamp(folder));
        QStringList names;
        for (const QString& desktop : env.desktops) names << desktop + QStringLiteral("-mimeapps.list");
        names << QStringLiteral("mimeapps.list");
        for (const QString& name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            table->watched.emplace_back(path, modificationStamp(path));
            readMimeAppsList(path, db, into, name != QLatin1String("mimeapps.list"));
        }
    };
    QStringList configFolders{env.configHome};
    configFolders << env.configDirs;
    for (const QString& folder : configFolders) {
        MimeAssociationFolder f;
        readLists(folder, f);
        table->folders.push_back(std::move(f));
    }
    const std::size_t firstApplications = table->folders.size();
    for (const QString& data : env.dataFolders) {
        MimeAssociationFolder f;
        readLists(data + QStringLiteral("/applications"), f);
        table->folders.push_back(std::move(f));
    }
    // The entries, each ID decided by the first folder that holds it.
    DesktopEntries entries(env.dataFolders);
    QSet<QString> watchedFolders;
    for (const auto& listed : entries.list()) {
        const QString folder = QFileInfo(listed.path).absolutePath();
        if (!watchedFolders.contains(folder)) {
            watchedFolders.insert(folder);
            table->watched.emplace_back(folder, modificationStamp(folder));
        }
        table->watched.emplace_back(listed.path, modificationStamp(listed.path));
        MimeAssociationFolder& f = table->folders[firstApplications + std::size_t(listed.folder)];
        f.ids.insert(listed.id);
        const auto entry = DesktopEntries::read(listed.path);
        if (!entry) continue;
        if (usableApplication(*entry)) table->usable.insert(listed.id, listed.path);
        if (entry->hidden()) continue;
        for (const QString& type : entry->list(QStringLiteral("MimeType")))
            appendUnique(f.declared[canonicalMimeName(db, type)], listed.id);
    }
    m_table = std::move(table);
    ++m_builds;
    return m_table;
}

QStringList MimeAssociations::typeAndAncestors(const QString& typeName)
{
    QStringList out;
    if (typeName.isEmpty()) return out;
    const QMimeDatabase db;
    out << canonicalMimeName(db, typeName);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QMimeType type = db.mimeTypeForName(out[i]);
        if (!type.isValid()) continue;
        for (const QString& parent : type.parentMimeTypes()) {
            if (parent == QLatin1String("application/octet-stream")) continue;
            appendUnique(out, parent);
        }
    }
    return out;
}

std::optional<QString> MimeAssociations::defaultApplication(const QString& type) const
{
    const auto t = table();
    QSet<QString> blocked;
    for (const QString& name : typeAndAncestors(type)) {
        QStringList candidates;
        for (const MimeAssociationFolder& folder : t->folders)
            for (const QString& id : folder.defaults.value(name)) appendUnique(candidates, id);
        t->lookup(name, candidates, blocked);
        for (const QString& id : candidates)
            if (const auto it = t->usable.constFind(id); it != t->usable.constEnd()) return *it;
    }
    return std::nullopt;
}

QStringList MimeAssociations::applications(const QString& type) const
{
    const auto t = table();
    QStringList hits;
    QSet<QString> blocked;
    for (const QString& name : typeAndAncestors(type)) t->lookup(name, hits, blocked);
    QStringList out;
    for (const QString& id : hits)
        if (const auto it = t->usable.constFind(id); it != t->usable.constEnd()) out << *it;
    return out;
}
