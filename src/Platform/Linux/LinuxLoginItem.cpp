#include "Platform/Linux/LinuxLoginItem.h"

#include "Base/AtomicFile.h"
#include "Platform/Linux/DesktopEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

LinuxLoginItem::LinuxLoginItem(Options options) : m_options(std::move(options)) { }

LinuxLoginItem::Options LinuxLoginItem::defaultOptions()
{
    Options o;
    o.configFolder = [] {
        const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
        // XDG base-directory rules: a relative path in the variable is invalid and ignored.
        if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) return configured;
        return QDir::homePath() + QStringLiteral("/.config");
    };
    o.identifier = QStringLiteral(TOVRANE_BUNDLE_ID);
    o.bundleExecutable = [] {
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        const QDir macOS = exe.dir();
        QDir contents = macOS;
        if (macOS.dirName() != QLatin1String("MacOS") || !contents.cdUp()) return QString();
        QDir bundle = contents;
        if (contents.dirName() != QLatin1String("Contents") || !bundle.cdUp()) return QString();
        if (!bundle.dirName().endsWith(QLatin1String(".app"))) return QString();
        if (!QFileInfo::exists(contents.filePath(QStringLiteral("Info.plist")))) return QString();
        return exe.absoluteFilePath();
    };
    return o;
}

QString LinuxLoginItem::entryPath() const
{
    return m_options.configFolder() + QStringLiteral("/autostart/") + m_options.identifier + QStringLiteral(".desktop");
}

std::optional<QString> LinuxLoginItem::execValue(const QString& program)
{
    // First the argument quoting of the Exec key, then the escapes of a string value, then "%"
    // doubled so that no field code is read.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029)) return std::nullopt;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('%'))
            value += QLatin1String("%%");
        else
            value += c;
    }
    return value;
}

LoginItem::Status LinuxLoginItem::status() const
{
    if (m_options.bundleExecutable().isEmpty()) return Status::notFound;
    const auto entry = DesktopEntries::read(entryPath());
    if (!entry) return Status::notRegistered;
    // The desktop switches an autostart entry off with either key.
    if (entry->hidden()) return Status::notRegistered;
    if (entry->values.value(QStringLiteral("X-GNOME-Autostart-enabled")).compare(QLatin1String("false"), Qt::CaseInsensitive)
        == 0)
        return Status::notRegistered;
    return Status::enabled;
}

std::optional<LoginItem::Error> LinuxLoginItem::registerItem()
{
    const QString executable = m_options.bundleExecutable();
    if (executable.isEmpty()) return Error::notInBundle;
    const auto exec = execValue(executable);
    if (!exec) return Error::unsafePath;
    const QString folder = m_options.configFolder() + QStringLiteral("/autostart");
    if (!AtomicFile::ensureFolder(folder, AtomicFile::ownerOnlyFolder)) return Error::writeFailed;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tovrane\nExec=") + *exec
                         + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    if (!AtomicFile::write(entryPath(), text.toUtf8())) return Error::writeFailed;
    return std::nullopt;
}

std::optional<LoginItem::Error> LinuxLoginItem::unregisterItem()
{
    const QString path = entryPath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return std::nullopt;
    if (!QFile::remove(path)) return Error::removeFailed;
    return std::nullopt;
}
