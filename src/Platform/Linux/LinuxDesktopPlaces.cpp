#include "Platform/Linux/LinuxDesktopPlaces.h"

#include "Platform/Linux/DesktopUtilities.h"
#include "Platform/Linux/FolderChanges.h"

#include <memory>

namespace {

// The entry's name in `locale`; empty when it has none or cannot be read.
QString entryName(const std::optional<QString>& path, const QLocale& locale)
{
    if (!path) return {};
    const auto entry = DesktopEntries::read(*path);
    return entry ? entry->name(locale).trimmed() : QString();
}

}  // namespace

LinuxDesktopPlaces::LinuxDesktopPlaces(DesktopEntries entries, std::function<MimeAssociations::Environment()> environment)
    : m_entries(std::move(entries)), m_associations(std::move(environment))
{
}

std::unique_ptr<LinuxDesktopPlaces> LinuxDesktopPlaces::fromEnvironment()
{
    return std::make_unique<LinuxDesktopPlaces>(DesktopEntries::fromEnvironment(), MimeAssociations::fromEnvironment);
}

QString LinuxDesktopPlaces::fileManagerName(const QLocale& locale) const
{
    return entryName(m_associations.defaultApplication(QStringLiteral("inode/directory")), locale);
}

std::optional<QString> LinuxDesktopPlaces::systemMonitorName(const QLocale& locale) const
{
    std::optional<QString> path;
    {
        std::lock_guard guard(m_mutex);
        if (!m_monitorChanges || m_monitorChanges->changed()) {
            m_monitor.reset();
            m_monitorChanges = m_entries.watchChanges();
        }
        if (!m_monitor) m_monitor = DesktopUtilities::entry(m_entries, QStringLiteral("Activity Monitor"));
        path = *m_monitor;
    }
    if (!path) return std::nullopt;
    const QString name = entryName(path, locale);
    if (name.isEmpty()) return std::nullopt;
    return name;
}
