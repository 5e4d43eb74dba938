#include "Platform/Linux/DesktopEntries.h"

#include "Base/BoundedFile.h"
#include "Platform/Linux/DesktopExec.h"
#include "Platform/Linux/FolderChanges.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace {

QString unescapeDesktopValue(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            out += QLatin1Char('\\');
            out += next;
            break;
        }
    }
    return out;
}

// Looks for `rest`.desktop in `folder`, and for each "-" in `rest` whose prefix is a sub-folder,
// for the remainder in that sub-folder.
std::optional<QString> findDesktopFile(const QString& folder, const QString& rest, int depth)
{
    const QString direct = folder + QLatin1Char('/') + rest + QStringLiteral(".desktop");
    if (QFileInfo(direct).isFile()) return direct;
    if (depth > 8) return std::nullopt;
    for (qsizetype i = rest.indexOf(QLatin1Char('-')); i > 0; i = rest.indexOf(QLatin1Char('-'), i + 1)) {
        const QString sub = folder + QLatin1Char('/') + rest.left(i);
        if (QFileInfo(sub).isDir())
            if (auto found = findDesktopFile(sub, rest.mid(i + 1), depth + 1)) return found;
    }
    return std::nullopt;
}

// Collects the entry files under `folder` (sub-folders give "<sub>-" prefixes) into `out`.
void listDesktopFiles(const QString& folder, const QString& prefix, int depth, std::vector<std::pair<QString, QString>>& out)
{
    if (depth > 8) return;
    QDir dir(folder);
    const auto infos = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        if (info.isDir()) {
            listDesktopFiles(info.filePath(), prefix + info.fileName() + QLatin1Char('-'), depth + 1, out);
        } else if (info.fileName().endsWith(QLatin1String(".desktop"))) {
            out.emplace_back(prefix + info.fileName(), info.filePath());
        }
    }
}

}  // namespace

std::vector<DesktopEntries::Listed> DesktopEntries::list() const
{
    std::vector<Listed> out;
    QSet<QString> seen;
    for (int i = 0; i < int(m_dataFolders.size()); ++i) {
        std::vector<std::pair<QString, QString>> files;
        listDesktopFiles(m_dataFolders[i] + QStringLiteral("/applications"), QString(), 0, files);
        for (auto& [id, path] : files) {
            if (seen.contains(id)) continue;
            seen.insert(id);
            out.push_back({id, path, i});
        }
    }
    return out;
}

std::unique_ptr<FolderChanges> DesktopEntries::watchChanges() const
{
    auto changes = std::make_unique<FolderChanges>();
    for (const QString& data : m_dataFolders) {
        const QString applications = data + QStringLiteral("/applications");
        changes->watch(applications);
        QDirIterator sub(applications, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (sub.hasNext()) changes->watch(sub.next());
    }
    return changes;
}

DesktopEntries::DesktopEntries(QStringList dataFolders) : m_dataFolders(std::move(dataFolders)) { }

DesktopEntries DesktopEntries::fromEnvironment()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) folders << d;
    return DesktopEntries(folders);
}

std::optional<QString> DesktopEntries::location(const QString& id) const
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.'))) return std::nullopt;
    for (const QString& data : m_dataFolders) {
        const auto path = findDesktopFile(data + QStringLiteral("/applications"), id, 0);
        if (!path) continue;
        const auto entry = read(*path);
        if (!entry || entry->hidden()) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

std::optional<DesktopEntries::Entry> DesktopEntries::read(const QString& path)
{
    // Entries are small; anything larger is not one. Another program may put anything in place of
    // an entry: a FIFO is refused, not waited on (see BoundedFile); links are what entries often are.
    const BoundedFile::Contents file = BoundedFile::read(path, 1024 * 1024, BoundedFile::Links::followed);
    if (!file.data) return std::nullopt;
    Entry entry;
    bool inGroup = false;
    bool sawGroup = false;
    const QStringList lines = QString::fromUtf8(*file.data).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (!entry.values.contains(key)) entry.values.insert(key, unescapeDesktopValue(line.mid(eq + 1).trimmed()));
    }
    if (!sawGroup) return std::nullopt;
    return entry;
}

std::optional<DesktopEntries::Entry> DesktopEntries::read(const QString& path, const QStringList& keys)
{
    const BoundedFile::Contents file = BoundedFile::read(path, 1024 * 1024, BoundedFile::Links::followed);
    if (!file.data) return std::nullopt;
    QList<QByteArray> wanted;
    for (const QString& key : keys) wanted << key.toUtf8();
    Entry entry;
    bool inGroup = false;
    bool sawGroup = false;
    const QByteArray& data = *file.data;
    qsizetype at = 0;
    while (at < data.size()) {
        qsizetype end = data.indexOf('\n', at);
        if (end < 0) end = data.size();
        const QByteArrayView line = QByteArrayView(data.constData() + at, end - at).trimmed();
        at = end + 1;
        if (line.isEmpty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArrayView key = line.first(eq).trimmed();
        for (const QByteArray& w : wanted) {
            if (key != w) continue;
            const QString name = QString::fromUtf8(w);
            if (!entry.values.contains(name))
                entry.values.insert(name, unescapeDesktopValue(QString::fromUtf8(line.sliced(eq + 1)).trimmed()));
            break;
        }
    }
    if (!sawGroup) return std::nullopt;
    return entry;
}

bool DesktopEntries::Entry::hidden() const
{
    return values.value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool DesktopEntries::Entry::flag(const QString& key) const
{
    return values.value(key).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QStringList DesktopEntries::Entry::list(const QString& key) const
{
    QStringList out;
    const QString raw = values.value(key);
    QString item;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size() && raw[i + 1] == QLatin1Char(';')) {
            item += QLatin1Char(';');
            ++i;
        } else if (raw[i] == QLatin1Char(';')) {
            if (!item.trimmed().isEmpty()) out << item.trimmed();
            item.clear();
        } else {
            item += raw[i];
        }
    }
    if (!item.trimmed().isEmpty()) out << item.trimmed();
    return out;
}

QString DesktopEntries::Entry::name(const QLocale& locale) const
{
    const QString localeName = locale.name();  // lang_COUNTRY
    const QString lang = localeName.section(QLatin1Char('_'), 0, 0);
    for (const QString& candidate : {localeName, lang}) {
        const auto it = values.constFind(QStringLiteral("Name[%1]").arg(candidate));
        if (it != values.constEnd() && !it->isEmpty()) return *it;
    }
    return values.value(QStringLiteral("Name"));
}

QString DesktopEntries::displayName(const QString& path, const QLocale& locale)
{
    const auto entry = read(path);
    const QString name = entry ? entry->name(locale) : QString();
    return name.isEmpty() ? QFileInfo(path).fileName() : name;
}

QString DesktopEntries::launchedCommand(const QString& path)
{
    const auto entry = read(path);
    if (!entry) return {};
    const auto command = DesktopExec::expand(entry->values.value(QStringLiteral("Exec")), {});
    if (!command) return {};
    return DesktopExec::launched(*command, entry->values.value(QStringLiteral("X-Flatpak"))).program;
}

QString DesktopEntries::launchedProgram(const QString& path) { return launchedCommand(path).section(QLatin1Char('/'), -1); }

bool DesktopEntries::startsThroughALauncher(const QString& path)
{
    const auto entry = read(path);
    if (!entry) return false;
    const auto command = DesktopExec::expand(entry->values.value(QStringLiteral("Exec")), {});
    if (!command) return false;
    return DesktopExec::launched(*command, entry->values.value(QStringLiteral("X-Flatpak"))) != *command;
}

QIcon DesktopEntries::icon(const QString& path)
{
    const auto entry = read(path);
    if (!entry) return {};
    const QString icon = entry->icon();
    if (icon.isEmpty()) return {};
    if (QDir::isAbsolutePath(icon)) return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
    return QIcon::fromTheme(icon);
}
