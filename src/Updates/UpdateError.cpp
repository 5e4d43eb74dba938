#include "Updates/UpdateError.h"

#include "Shared/Localization.h"

#include <cerrno>
#include <cstring>

QString UpdateError::description() const
{
    switch (m_kind) {
    case Kind::server:
        if (m_status == 403 || m_status == 429) return L("更新服务繁忙，请稍后重试。");
        return L("更新服务返回了错误（%ld）。", m_status);
    case Kind::notWritable: return L("没有权限替换“%@”里的程序，请手动安装。", m_text);
    case Kind::tool: return L("安装时出错（%@）。", m_text);
    case Kind::invalidResponse: return L("更新信息无效，请稍后重试。");
    case Kind::corrupted: return L("下载的文件不完整，请重试。");
    case Kind::oversized: return L("下载的文件比更新信息里声明的大，已丢弃，请重试。");
    case Kind::digestMismatch: return L("下载的文件与更新信息里的校验值不符，请重试。");
    case Kind::noApp: return L("安装包里没有找到 Tovrane。");
    case Kind::signature: return L("新版本的签名校验失败，已拒绝安装。请稍后重试或联系开发者。");
    case Kind::outwardLink: return L("安装包里有指向包外的链接，已拒绝安装。请稍后重试或联系开发者。");
    case Kind::setIdBit: return L("安装包里有带特殊运行权限（setuid/setgid）的文件，已拒绝安装。请稍后重试或联系开发者。");
    case Kind::specialFile: return L("安装包里有设备、管道或套接字这类特殊文件，已拒绝安装。请稍后重试或联系开发者。");
    case Kind::wrongApp: return L("安装包里的程序不对，没有安装。");
    }
    return {};
}

UpdateFailure UpdateFailure::systemCall(int error)
{
    QString text;
    switch (error) {
    case ENOSPC:
    case EDQUOT: text = L("磁盘空间不足。"); break;
    case EACCES:
    case EPERM: text = L("没有权限操作更新用的文件。"); break;
    case EROFS: text = L("磁盘是只读的。"); break;
    default: text = L("系统操作失败。"); break;
    }
    return system(L("%@（%@）", text, QString::fromLocal8Bit(std::strerror(error))));
}

QString UpdateFailure::localizedDescription() const
{
    if (const UpdateError* own = error()) return own->description();
    return std::get<QString>(m_value);
}
