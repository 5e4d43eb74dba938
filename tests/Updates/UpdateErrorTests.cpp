#include "Updates/UpdateError.h"

#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <utility>

TEST(UpdateError, DescriptionsInChineseAndEnglish)
{
    SimHost::Scope sim;
    struct Row {
        UpdateError error;
        const char* chinese;
        const char* english;
    };
    const Row rows[] = {
        {UpdateError::server(403), "更新服务繁忙，请稍后重试。", "The update service is busy. Please try again later."},
        {UpdateError::server(429), "更新服务繁忙，请稍后重试。", "The update service is busy. Please try again later."},
        {UpdateError::server(404), "更新服务返回了错误（404）。", "The update service returned an error (404)."},
        {UpdateError::server(500), "更新服务返回了错误（500）。", "The update service returned an error (500)."},
        {UpdateError::server(0), "更新服务返回了错误（0）。", "The update service returned an error (0)."},
        {UpdateError::notWritable(QStringLiteral("/Applications/我的 %@")),
         "没有权限替换“/Applications/我的 %@”里的程序，请手动安装。",
         "No permission to replace the app in “/Applications/我的 %@”. Please install it manually."},
        {UpdateError::tool(QStringLiteral("tar")), "安装时出错（tar）。", "Installation failed (tar)."},
        {UpdateError::invalidResponse(), "更新信息无效，请稍后重试。",
         "The update information is invalid. Please try again later."},
        {UpdateError::corrupted(), "下载的文件不完整，请重试。", "The downloaded file is incomplete. Please try again."},
        {UpdateError::oversized(), "下载的文件比更新信息里声明的大，已丢弃，请重试。",
         "The downloaded file is larger than the update information declares and was discarded. Please try again."},
        {UpdateError::noApp(), "安装包里没有找到 Tovrane。", "Tovrane was not found in the package."},
        {UpdateError::signature(), "新版本的签名校验失败，已拒绝安装。请稍后重试或联系开发者。",
         "The new version failed signature verification and was not installed. Please try again later or contact the developer."},
        {UpdateError::wrongApp(), "安装包里的程序不对，没有安装。", "The package holds the wrong app; nothing was installed."},
        {UpdateError::digestMismatch(), "下载的文件与更新信息里的校验值不符，请重试。",
         "The downloaded file does not match the checksum in the update information. Please try again."},
        {UpdateError::outwardLink(), "安装包里有指向包外的链接，已拒绝安装。请稍后重试或联系开发者。",
         "The package holds a link that points outside it and was not installed. Please try again later or contact the "
         "developer."},
        {UpdateError::setIdBit(), "安装包里有带特殊运行权限（setuid/setgid）的文件，已拒绝安装。请稍后重试或联系开发者。",
         "The package holds a file with special run permissions (setuid/setgid) and was not installed. Please try again later or "
         "contact "
         "the developer."},
        {UpdateError::specialFile(), "安装包里有设备、管道或套接字这类特殊文件，已拒绝安装。请稍后重试或联系开发者。",
         "The package holds a special file (a device, pipe or socket) and was not installed. Please try again later or contact "
         "the "
         "developer."},
    };
    for (const Row& row : rows) EXPECT_EQ(row.error.description(), QString::fromUtf8(row.chinese));

    Localization::settle({QStringLiteral("en")}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    for (const Row& row : rows) EXPECT_EQ(row.error.description(), QString::fromUtf8(row.english));
    EXPECT_EQ(UpdateFailure(UpdateError::corrupted()).localizedDescription(), QString::fromUtf8(rows[8].english));
    Localization::settle({QStringLiteral("zh-Hans")}, QString());

    EXPECT_EQ(UpdateFailure::system(QStringLiteral("Host not found")).localizedDescription(), QStringLiteral("Host not found"));

    // A failed system call: what went wrong first, then the system's own text.
    const std::pair<int, const char*> calls[] = {
        {ENOSPC, "磁盘空间不足。"},
        {EDQUOT, "磁盘空间不足。"},
        {EACCES, "没有权限操作更新用的文件。"},
        {EPERM, "没有权限操作更新用的文件。"},
        {EROFS, "磁盘是只读的。"},
        {EIO, "系统操作失败。"},
    };
    for (const auto& [error, text] : calls) {
        const UpdateFailure failure = UpdateFailure::systemCall(error);
        EXPECT_EQ(failure.localizedDescription(),
                  QString::fromUtf8(text) + u'（' + QString::fromLocal8Bit(std::strerror(error)) + u'）');
        EXPECT_FALSE(failure.isCancellation());
    }
    EXPECT_FALSE(UpdateFailure::system(QStringLiteral("x")).isCancellation());
    EXPECT_TRUE(UpdateFailure::cancellation().isCancellation());
    EXPECT_EQ(UpdateFailure(UpdateError::server(7)).error()->status(), 7);
    EXPECT_EQ(UpdateFailure::system(QStringLiteral("x")).error(), nullptr);
}
