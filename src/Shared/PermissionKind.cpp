#include "Shared/PermissionKind.h"

#include "Platform/HostServices.h"
#include "Platform/Permissions.h"
#include "Shared/Localization.h"
#include "Shared/PasteboardAccess.h"
#include "Shared/Permissions.h"

namespace PermissionKinds {

namespace {

// The answer for one host, made on first use.
struct CoverageOfInputMonitoring {
    bool covered = SystemPermissions::current().operatingSystemVersion().majorVersion >= 27;
};

}  // namespace

bool accessibilityCoversInputMonitoring() { return HostServices::current().service<CoverageOfInputMonitoring>()->covered; }

QString title(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility: return L("辅助功能");
    case PermissionKind::inputMonitoring: return L("输入监控");
    case PermissionKind::pasteboard: return L("读取剪贴板");
    case PermissionKind::fullDiskAccess: return L("完全磁盘访问权限");
    }
    return {};
}

QString paneTitle(PermissionKind kind)
{
    const bool newer = accessibilityCoversInputMonitoring();
    switch (kind) {
    case PermissionKind::accessibility: return newer ? L("设备控制和数据访问") : L("辅助功能");
    case PermissionKind::inputMonitoring: return L("输入监控");
    case PermissionKind::pasteboard: return newer ? L("从其他App粘贴") : L("粘贴");
    case PermissionKind::fullDiskAccess: return L("完全磁盘访问权限");
    }
    return {};
}

QString instruction(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
    case PermissionKind::inputMonitoring: return L("在列表里找到 Tovrane，打开右边的开关");
    case PermissionKind::pasteboard: return L("在列表里找到 Tovrane，选择“始终允许”");
    case PermissionKind::fullDiskAccess: return L("打开 Tovrane 的开关，再点“退出并重新打开”");
    }
    return {};
}

void open(PermissionKind kind)
{
    SystemPermissions& permissions = SystemPermissions::current();
    switch (kind) {
    case PermissionKind::accessibility:
        (void)permissions.isProcessTrusted(true);
        Permissions::open(Permissions::accessibilityPane);
        break;
    case PermissionKind::inputMonitoring:
        (void)permissions.requestListenEventAccess();
        Permissions::open(Permissions::inputMonitoringPane);
        break;
    case PermissionKind::pasteboard: PasteboardAccess::request(); break;
    case PermissionKind::fullDiskAccess: Permissions::open(Permissions::fullDiskAccessPane); break;
    }
}

}  // namespace PermissionKinds
