#include "Capture/ScrollCaptureRegion.h"

#include "Shared/Localization.h"

QString description(ScrollCaptureError error)
{
    switch (error) {
    case ScrollCaptureError::screenChanged: return L("显示器已更改，请重新截图。");
    case ScrollCaptureError::windowChanged: return L("选区里的窗口已改变。");
    case ScrollCaptureError::noImage: return L("无法生成图片，请重新选择区域。");
    }
    return L("无法生成图片，请重新选择区域。");
}
