#include "Platform/ScreenCapture.h"

#include "Platform/Displays.h"

std::vector<ScreenCapture::Display> ScreenCapture::capturableDisplays(const Displays& displays)
{
    const auto all = displays.displays();
    std::vector<Display> list;
    if (all.empty()) return list;
    const double top = all.front().frame.maxY();
    for (const auto& d : all) {
        const Rect f = d.frame.standardized();
        list.push_back({d.number.value_or(0), Rect(f.minX(), top - f.maxY(), f.width(), f.height()), d.backingScale});
    }
    return list;
}

QString ScreenCaptureError::description() const
{
    switch (kind) {
    case Kind::userDeclined: return QStringLiteral("屏幕录制权限被拒绝（%1）").arg(userDeclinedCode);
    case Kind::displayGone: return QStringLiteral("显示器已不存在");
    case Kind::timedOut: return QStringLiteral("截屏超时");
    case Kind::cancelled: return QStringLiteral("截屏已取消");
    case Kind::failed: break;
    }
    return message.isEmpty() ? QStringLiteral("截屏失败") : QStringLiteral("截屏失败：%1").arg(message);
}
