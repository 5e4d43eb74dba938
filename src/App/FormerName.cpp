#include "App/FormerName.h"

#include "Base/Log.h"
#include "Platform/Host.h"
#include "Platform/LoginItem.h"
#include "Platform/UserDefaults.h"
#include "Shared/AppBundle.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool entryExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

void FormerName::moveDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return;
    moveDataFolder(base);
}

void FormerName::moveDataFolder(const QString& applicationSupport)
{
    if (applicationSupport.isEmpty()) return;
    const QDir base(applicationSupport);
    const QString oldPath = base.filePath(QStringLiteral("Peldrix"));
    const QString newPath = base.filePath(QStringLiteral("Tovrane"));
    if (!entryExists(oldPath) || entryExists(newPath)) return;
    // One rename that refuses to replace anything that appeared at the new name meanwhile; a move
    // to another file system fails (EXDEV) and leaves the old folder where it is.
    if (::renameat2(AT_FDCWD, QFile::encodeName(oldPath).constData(), AT_FDCWD,
                    QFile::encodeName(newPath).constData(), RENAME_NOREPLACE) == 0) {
        Log::app().notice(QStringLiteral("数据文件夹从 Peldrix 改名为 Tovrane"));
    } else {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        Log::app().error(QStringLiteral("数据文件夹改名失败：%1").arg(reason));
    }
}

void FormerName::refreshLoginItem()
{
    const AppBundle& bundle = AppBundle::main();
    refreshLoginItem(bundle.runsFromBundle(), bundle.path());
}

void FormerName::refreshLoginItem(bool runsFromBundle, const QString& bundlePath)
{
    if (!runsFromBundle) return;
    UserDefaults& defaults = Host::current().userDefaults();
    if (defaults.boolean(loginItemRefreshedKey).value_or(false)) return;
    LoginItem& item = Host::current().loginItem();
    if (item.status() != LoginItem::Status::enabled) {
        defaults.setBool(loginItemRefreshedKey, true);
        return;
    }
    std::optional<LoginItem::Error> error = item.unregisterItem();
    if (!error) error = item.registerItem();
    if (error) {
        Log::app().error(QStringLiteral("重新登记开机自启失败：%1").arg(LoginItem::description(*error)));
        return;
    }
    defaults.setBool(loginItemRefreshedKey, true);
    Log::app().notice(QStringLiteral("开机自启已重新登记到 %1").arg(bundlePath));
}
