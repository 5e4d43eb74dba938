#include "Platform/Linux/MimeAssociations.h"

#include "Base/BoundedFile.h"
#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Linux/DesktopExec.h"
#include "Platform/Linux/FolderChanges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <utility>
#include <vector>

using MimeIdLists = QHash<QString, QStringList>;  // MIME type → desktop-file IDs, in order

// One folder of the lookup: a configuration folder (lists only) or a data folder's applications/.
struct MimeAssociationFolder {
    MimeIdLists defaults, added, removed;
    MimeIdLists declared;  // from the MimeType keys of the entries this folder decides
    QSet<QString> ids;  // entries this folder holds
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
    // A FIFO in place of the list is refused, not waited on (see BoundedFile); links are followed.
    const BoundedFile::Contents file = BoundedFile::read(path, 4 * 1024 * 1024, BoundedFile::Links::followed);
    if (!file.data) return;
    MimeIdLists* group = nullptr;
    const QStringList lines = QString::fromUtf8(*file.data).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (line == QLatin1String("[Default Applications]"))
                group = &folder.defaults;
            else if (line == QLatin1String("[Added Associations]") && !desktopSpecific)
                group = &folder.added;
            else if (line == QLatin1String("[Removed Associations]") && !desktopSpecific)
                group = &folder.removed;
            else
                group = nullptr;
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

void appendUnique(QStringList& list, const QString& id)
{
    if (!list.contains(id)) list << id;
}

}  // namespace

struct MimeAssociations::Table {
    // Changes in the folders it was built from (entries, lists, sub-folders).
    FolderChanges changes;
    std::vector<MimeAssociationFolder> folders;  // configuration folders, then applications/
    QHash<QString, QString> usable;  // ID → path of the entries that can start
    // KDE ranks the applications a type has no default for by their entries' InitialPreference
    // (after those the lists add), where GLib keeps the folders' order: on KDE, so does the table.
    bool ranksByPreference = false;
    QHash<QString, int> preference;  // ID → InitialPreference, where the entry gives one

    // Orders the applications found for a type as KDE does: those the lists add, then the
    // others by their preference, highest first (each kept in its order among equals).
    void rank(const QString& type, QStringList::iterator from, QStringList::iterator to) const
    {
        QSet<QString> added;
        for (const MimeAssociationFolder& folder : folders)
            for (const QString& id : folder.added.value(type)) added.insert(id);
        std::stable_sort(from, to, [&](const QString& a, const QString& b) {
            const bool addedA = added.contains(a), addedB = added.contains(b);
            if (addedA != addedB) return addedA;
            return !addedA && preference.value(a) > preference.value(b);
        });
    }

    void watch(const QString& folder) { changes.watch(folder); }
    bool stale() const { return changes.changed(); }

    // Applications for one type, GLib-compatible: per folder, added associations and the
    // entries' own MimeType keys join unless removed before; removals block later folders. (An ID
    // that an earlier folder defines is masked in later folders' lists: dropped when built.)
    void lookup(const QString& type, QStringList& hits, QSet<QString>& blocked) const
    {
        for (const MimeAssociationFolder& folder : folders) {
            if (const auto it = folder.added.constFind(type); it != folder.added.constEnd())
                for (const QString& id : *it)
                    if (!blocked.contains(id) && !hits.contains(id)) hits << id;
            if (const auto it = folder.removed.constFind(type); it != folder.removed.constEnd())
                for (const QString& id : *it)
                    if (!blocked.contains(id) && !hits.contains(id)) blocked.insert(id);
            if (const auto it = folder.declared.constFind(type); it != folder.declared.constEnd())
                for (const QString& id : *it)
                    if (!blocked.contains(id) && !hits.contains(id)) hits << id;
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

MimeAssociations::MimeAssociations(std::function<Environment()> environment) : m_environment(std::move(environment)) { }

MimeAssociations::~MimeAssociations() = default;

int MimeAssociations::builds() const
{
    std::lock_guard guard(m_mutex);
    return m_builds;
}

std::shared_ptr<const MimeAssociations::Table> MimeAssociations::table() const
{
    std::lock_guard guard(m_mutex);
    if (m_table && !m_table->stale()) return m_table;

    const Environment env = m_environment();
    auto table = std::make_shared<Table>();
    table->ranksByPreference = env.desktops.contains(QStringLiteral("kde"));
    const QMimeDatabase db;
    auto readLists = [&](const QString& folder, MimeAssociationFolder& into) {
        table->watch(folder);
        QStringList names;
        for (const QString& desktop : env.desktops) names << desktop + QStringLiteral("-mimeapps.list");
        names << QStringLiteral("mimeapps.list");
        for (const QString& name : names)
            readMimeAppsList(folder + QLatin1Char('/') + name, db, into, name != QLatin1String("mimeapps.list"));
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
    for (const QString& data : env.dataFolders) watchedFolders.insert(data + QStringLiteral("/applications"));
    for (const auto& listed : entries.list()) {
        const QString folder = QFileInfo(listed.path).path();
        if (!watchedFolders.contains(folder)) {
            watchedFolders.insert(folder);
            table->watch(folder);
        }
        MimeAssociationFolder& f = table->folders[firstApplications + std::size_t(listed.folder)];
        f.ids.insert(listed.id);
        const auto entry = DesktopEntries::read(listed.path);
        if (!entry) continue;
        if (usableApplication(*entry)) table->usable.insert(listed.id, listed.path);
        bool number = false;
        const int preference = entry->values.value(QStringLiteral("InitialPreference")).toInt(&number);
        if (number && !table->preference.contains(listed.id)) table->preference.insert(listed.id, preference);
        if (entry->hidden()) continue;
        for (const QString& type : entry->list(QStringLiteral("MimeType")))
            appendUnique(f.declared[canonicalMimeName(db, type)], listed.id);
    }
    // Masking: a folder's lists do not name entries that an earlier folder defines.
    QSet<QString> definedBefore;
    for (MimeAssociationFolder& f : table->folders) {
        for (MimeIdLists* lists : {&f.added, &f.removed})
            for (QStringList& ids : *lists) ids.removeIf([&](const QString& id) { return definedBefore.contains(id); });
        definedBefore.unite(f.ids);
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

QStringList MimeAssociations::ancestors(const QString& type) const
{
    {
        std::lock_guard guard(m_mutex);
        if (const auto it = m_ancestors.constFind(type); it != m_ancestors.constEnd()) return *it;
    }
    QStringList found = typeAndAncestors(type);
    std::lock_guard guard(m_mutex);
    if (m_ancestors.size() > 4096) m_ancestors.clear();
    m_ancestors.insert(type, found);
    return found;
}

std::optional<QString> MimeAssociations::defaultApplication(const QString& type) const
{
    const auto t = table();
    QSet<QString> blocked;
    for (const QString& name : ancestors(type)) {
        QStringList candidates;
        for (const MimeAssociationFolder& folder : t->folders)
            for (const QString& id : folder.defaults.value(name)) appendUnique(candidates, id);
        const qsizetype defaults = candidates.size();
        t->lookup(name, candidates, blocked);
        if (t->ranksByPreference) t->rank(name, candidates.begin() + defaults, candidates.end());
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
    for (const QString& name : ancestors(type)) t->lookup(name, hits, blocked);
    QStringList out;
    for (const QString& id : hits)
        if (const auto it = t->usable.constFind(id); it != t->usable.constEnd()) out << *it;
    return out;
}
