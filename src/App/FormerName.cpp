#include "App/FormerName.h"

#include "Base/Log.h"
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

bool formerEntryExists(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

static std::optional<QString> renameWithoutReplacing(const QString& from, const QString& to);

void FormerName::moveDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return;
    moveDataFolder(base);
}

static std::optional<QString> renameWithoutReplacing(const QString& from, const QString& to)
{
    // One rename that refuses to replace anything that appeared at the new name meanwhile; a move
    // to another file system fails (EXDEV) and leaves the old folder where it is.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(), RENAME_NOREPLACE)
        == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
}

void FormerName::moveDataFolder(const QString& applicationSupport, const Rename& rename)
{
    if (applicationSupport.isEmpty()) return;
    const QDir base(applicationSupport);
    const QString oldPath = base.filePath(QStringLiteral("Peldrix"));
    const QString newPath = base.filePath(QStringLiteral("Tovrane"));
    if (!formerEntryExists(oldPath) || formerEntryExists(newPath)) return;
    const std::optional<QString> error = rename ? rename(oldPath, newPath) : renameWithoutReplacing(oldPath, newPath);
    if (!error)
        Log::app().notice(QStringLiteral("数据文件夹从 Peldrix 改名为 Tovrane"));
    else
        Log::app().error(QStringLiteral("数据文件夹改名失败：%1").arg(*error));
}

void FormerName::refreshLoginItem()
{
    const AppBundle& bundle = AppBundle::main();
    refreshLoginItem(bundle.runsFromBundle(), bundle.path());
}

void FormerName::refreshLoginItem(bool runsFromBundle, const QString& bundlePath)
{
    if (!runsFromBundle) return;
    UserDefaults& defaults = UserDefaults::current();
    if (defaults.boolean(loginItemRefreshedKey).value_or(false)) return;
    LoginItem& item = LoginItem::current();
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

void FormerName::atLaunch(bool testRun)
{
    moveDataFolder();
    if (!testRun) refreshLoginItem();
}

void FormerName::atLaunch(bool testRun, const QString& applicationSupport, bool runsFromBundle, const QString& bundlePath)
{
    moveDataFolder(applicationSupport);
    if (!testRun) refreshLoginItem(runsFromBundle, bundlePath);
}
