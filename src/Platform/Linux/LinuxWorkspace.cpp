#include "Platform/Linux/LinuxFacilities.h"

#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Sim/SimWorkspace.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDesktopServices>

namespace {

class LinuxWorkspace final : public SimWorkspace {
public:
    LinuxWorkspace(std::shared_ptr<SimDesktop> desktop, DesktopEntries entries)
        : SimWorkspace(std::move(desktop)), m_entries(std::move(entries))
    {
    }

    // Installed applications are desktop entries.
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) const override
    {
        return m_entries.location(bundleIdentifier);
    }
    QString displayName(const QString& location, const QLocale& locale) const override
    {
        return DesktopEntries::displayName(location, locale);
    }
    QIcon icon(const QString& location) const override { return DesktopEntries::icon(location); }

    bool open(const QUrl& url) override
    {
        if (url.isEmpty() || !url.isValid()) return false;
        return QDesktopServices::openUrl(url);
    }

    // The file manager's D-Bus interface selects the files; without one the folder is opened.
    bool activateFileViewerSelecting(const QList<QUrl>& files) override
    {
        if (files.isEmpty()) return false;
        QStringList uris;
        for (const QUrl& url : files) uris.append(url.toString(QUrl::FullyEncoded));
        QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
        if (manager.isValid()) {
            const QDBusMessage reply = manager.call(QStringLiteral("ShowItems"), uris, QString());
            if (reply.type() == QDBusMessage::ReplyMessage) return true;
        }
        return Workspace::activateFileViewerSelecting(files);
    }

private:
    DesktopEntries m_entries;
};

} // namespace

std::unique_ptr<SimWorkspace> makeLinuxWorkspace(std::shared_ptr<SimDesktop> desktop)
{
    return std::make_unique<LinuxWorkspace>(std::move(desktop), DesktopEntries::fromEnvironment());
}

std::unique_ptr<SimWorkspace> makeLinuxWorkspace(std::shared_ptr<SimDesktop> desktop, const QStringList& dataFolders)
{
    return std::make_unique<LinuxWorkspace>(std::move(desktop), DesktopEntries(dataFolders));
}
