#include "Platform/ScreenCapture.h"

QString ScreenCaptureError::description() const
{
    switch (kind) {
    case Kind::userDeclined:
        return QStringLiteral("屏幕录制权限被拒绝（%1）").arg(userDeclinedCode);
    case Kind::displayGone:
        return QStringLiteral("显示器已不存在");
    case Kind::timedOut:
        return QStringLiteral("截屏超时");
    case Kind::cancelled:
        return QStringLiteral("截屏已取消");
    case Kind::failed:
        break;
    }
    return message.isEmpty() ? QStringLiteral("截屏失败") : QStringLiteral("截屏失败：%1").arg(message);
}
