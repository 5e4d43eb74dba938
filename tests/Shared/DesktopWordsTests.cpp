#include "Shared/DesktopWords.h"

#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "support/FakeDesktopPlaces.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

SimHost::Options linuxDesktop(const QString& fileManager, std::optional<QString> monitor)
{
    SimHost::Options options;
    options.desktopPlaces = std::make_unique<FakeLinuxDesktopPlaces>(fileManager, std::move(monitor));
    return options;
}

// Every text that the words give, joined.
QString everything()
{
    const DesktopWords::Note note = DesktopWords::modeChangeNote();
    return QStringList{DesktopWords::fileManager(),
                       DesktopWords::fileManagerInLines(),
                       DesktopWords::revealInFileManager(),
                       DesktopWords::revealInFileManagerButton(),
                       DesktopWords::systemMonitor().value_or(QString()),
                       DesktopWords::memoryCategories(),
                       DesktopWords::sharpModesFooter(),
                       note.title,
                       note.detail,
                       DesktopWords::cursorSizeNote(),
                       DesktopWords::remoteDesktopExamples(),
                       DesktopWords::contentIndexLimits(),
                       DesktopWords::performanceSamplingNote(),
                       DesktopWords::tagline()}
        .join(QLatin1Char('\n'));
}

}  // namespace

TEST(DesktopWords, TheMacKeepsItsTextsAsWritten)
{
    SimHost::Scope sim;
    EXPECT_EQ(DesktopWords::revealInFileManager(), QStringLiteral("在访达中显示"));
    EXPECT_EQ(DesktopWords::revealInFileManagerButton(), QStringLiteral("在 Finder 中显示"));
    EXPECT_EQ(DesktopWords::fileManagerInLines(), QStringLiteral("Finder"));
    EXPECT_EQ(DesktopWords::systemMonitor(), QStringLiteral("活动监视器"));
    EXPECT_EQ(DesktopWords::trashText(QStringLiteral("移到废纸篓，要点两下")), QStringLiteral("移到废纸篓，要点两下"));
    EXPECT_TRUE(DesktopWords::hasPrivacySettings());
    EXPECT_EQ(DesktopWords::modeChangeNote().detail,
              QStringLiteral("只列出文字清晰的档位。改动会一直保留，退出 Tovrane 也不会恢复。"));
}

TEST(DesktopWords, ALinuxDesktopIsNamedByItsOwnPrograms)
{
    const struct {
        const char* fileManager;
        std::optional<const char*> monitor;
        const char* reveal;
        std::optional<const char*> shownMonitor;
    } cases[] = {
        {"PCManFM", "LXTask", "在 PCManFM 中显示", "LXTask"},
        {"文件管理器 PCManFM", "系统监视器", "在文件管理器 PCManFM 中显示", "系统监视器"},
        {"文件", std::nullopt, "在文件中显示", std::nullopt},
        {"", std::nullopt, "在文件管理器中显示", std::nullopt},  // no handler for folders
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileManager);
        SimHost::Scope sim(linuxDesktop(QString::fromUtf8(c.fileManager),
                                        c.monitor ? std::optional(QString::fromUtf8(*c.monitor)) : std::nullopt));
        EXPECT_EQ(DesktopWords::revealInFileManager(), QString::fromUtf8(c.reveal));
        EXPECT_EQ(DesktopWords::revealInFileManagerButton(), QString::fromUtf8(c.reveal));
        EXPECT_EQ(DesktopWords::fileManagerInLines(),
                  *c.fileManager ? QString::fromUtf8(c.fileManager) : QStringLiteral("文件管理器"));
        EXPECT_EQ(DesktopWords::systemMonitor(),
                  c.shownMonitor ? std::optional(QString::fromUtf8(*c.shownMonitor)) : std::nullopt);
        EXPECT_FALSE(DesktopWords::hasPrivacySettings());
        EXPECT_EQ(DesktopWords::trashText(QStringLiteral("移到废纸篓，要点两下")), QStringLiteral("移到回收站，要点两下"));
        // No word of the Mac's places is left.
        const QString all = everything();
        for (const char* mac : {"访达", "Finder", "活动监视器", "系统设置", "macOS", "联动", "压缩内存", "一直保留", "iCloud",
                                "Parallels", "Mac", "低电量模式"})
            EXPECT_FALSE(all.contains(QString::fromUtf8(mac))) << mac << "\n" << all.toStdString();
    }
}

TEST(DesktopWords, ANameOfAnotherScriptIsSetApartBySpaces)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"在PCManFM中显示", "在 PCManFM 中显示"},
        {"打开GNOME系统监视器", "打开 GNOME 系统监视器"},
        {"已有 2 个", "已有 2 个"},  // already apart
        {"用“Files”打开", "用“Files”打开"},  // punctuation needs no space
        {"内存3GB", "内存 3GB"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopWords::spaced(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Lines written in the Mac's words (the self-test's, a pin's notice) name a Linux desktop's own
// places; on the Mac they stay as written.
TEST(DesktopWords, TextsInTheMacsWordsNameTheDesktopsOwnPlaces)
{
    const struct {
        const char* mac;
        const char* linux;
    } cases[] = {
        {"Win+E 打开 Finder", "Win+E 打开 PCManFM"},
        {"Ctrl+Enter 在访达中显示", "Ctrl+Enter 在 PCManFM 中显示"},
        {"✅ Win+S 打开聚焦搜索", "✅ Win+S 打开桌面的搜索"},
        {"鼠标穿透 · 菜单栏恢复", "鼠标穿透 · 托盘恢复"},
        {"移到废纸篓", "移到回收站"},
        {"读取 FinderWindow 的位置", "读取 FinderWindow 的位置"},  // not the word alone
    };
    {
        SimHost::Scope sim(linuxDesktop(QStringLiteral("PCManFM"), std::nullopt));
        for (const auto& c : cases) EXPECT_EQ(DesktopWords::desktopText(QString::fromUtf8(c.mac)), QString::fromUtf8(c.linux));
    }
    SimHost::Scope mac;
    for (const auto& c : cases) EXPECT_EQ(DesktopWords::desktopText(QString::fromUtf8(c.mac)), QString::fromUtf8(c.mac));
}

// The performance page's note names the setting that slows its refresh where the system has one:
// Low Power Mode on the Mac, the power-saver profile on Linux; without one it says nothing of it.
TEST(DesktopWords, TheSamplingNoteNamesTheSystemsOwnPowerSetting)
{
    const struct {
        bool linux, hasSetting;
        const char* named;  // none when empty
    } cases[] = {{false, true, "低电量模式"}, {true, true, "电源模式为“节能”（power-saver）"}, {true, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.linux ? "Linux" : "Mac") + (c.hasSetting ? "" : " without the setting"));
        SimHost::Scope sim(c.linux ? linuxDesktop(QStringLiteral("PCManFM"), std::nullopt) : SimHost::Options{});
        sim->simSystemEvents().setHasLowPowerSetting(c.hasSetting);
        const QString note = DesktopWords::performanceSamplingNote();
        EXPECT_TRUE(note.startsWith(QStringLiteral("菜单收起时仅采集勾选的项目。"))) << note.toStdString();
        EXPECT_TRUE(note.endsWith(QStringLiteral("部分机型可能无法读取 GPU 或温度。"))) << note.toStdString();
        EXPECT_EQ(note.contains(QStringLiteral("放慢刷新")), *c.named != 0) << note.toStdString();
        if (*c.named) {
            EXPECT_TRUE(note.contains(QString::fromUtf8(c.named))) << note.toStdString();
        }
        if (c.linux) {
            EXPECT_FALSE(note.contains(QStringLiteral("低电量"))) << note.toStdString();
        }
    }
}
