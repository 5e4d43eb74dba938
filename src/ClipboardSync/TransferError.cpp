#include "ClipboardSync/TransferError.h"

#include "Shared/Localization.h"

QString TransferError::errorDescription() const
{
    switch (kind) {
    case remoteError:
        if (text == QLatin1String("not_found")) return L("文件已过期或已被移除");
        if (text == QLatin1String("invalid_offset")) return L("文件大小已发生变化");
        if (text.isEmpty()) return L("对方暂时无法提供该文件");
        return text;
    case ioFailed: return text;
    case syncDisabled: return L("跨设备剪贴板共享未开启");
    case peerOffline: return L("来源设备已离线，暂时无法接收文件");
    case cancelled: return L("已取消接收文件");
    case invalidPath: return L("文件路径不安全，已拒绝接收");
    case integrityMismatch: return L("文件校验失败，请重试");
    }
    return text;
}
