#include "Shared/Permissions.h"

#include "Platform/Permissions.h"
#include "Platform/Workspace.h"

#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace Permissions {

bool fullDiskAccess()
{
    SystemPermissions& permissions = SystemPermissions::current();
    // The system's own preflight decides when it exists; nothing else is consulted then.
    if (const auto result = permissions.accessPreflight(QStringLiteral("kTCCServiceSystemPolicyAllFiles"))) return *result == 0;
    // Otherwise: only a program with Full Disk Access can open the user's privacy database.
    const QString path = permissions.homeDirectory() + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db");
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void open(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid()) return;
    Workspace::current().open(url);
}

}  // namespace Permissions
