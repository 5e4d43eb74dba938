#include "Platform/LoginItem.h"

#include "Platform/ApplicationControl.h"
#include "Platform/Processes.h"

LoginItem::~LoginItem() = default;
Processes::~Processes() = default;
ApplicationControl::~ApplicationControl() = default;

QString LoginItem::description(Error error)
{
    switch (error) {
    case Error::notInBundle: return QStringLiteral("程序不在应用包中运行，无法登记开机自启");
    case Error::unsafePath: return QStringLiteral("程序路径含有控制字符，无法写入开机自启项");
    case Error::writeFailed: return QStringLiteral("无法写入开机自启项");
    case Error::removeFailed: return QStringLiteral("无法删除开机自启项");
    case Error::refused: return QStringLiteral("系统拒绝了开机自启设置");
    }
    return {};
}
