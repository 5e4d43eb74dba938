#include "Shared/CaptureMode.h"

#include "Shared/Localization.h"

QString CaptureMode::title() const
{
    switch (m_case) {
    case image: return L("开始截图");
    case text: break;
    }
    return L("识别屏幕文字");
}
