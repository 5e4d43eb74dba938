#include "Shared/DesktopWords.h"

#include "Platform/DesktopPlaces.h"
#include "Platform/SystemEvents.h"
#include "Shared/Localization.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const DesktopPlaces& places() { return DesktopPlaces::current(); }

bool onMac() { return places().kind() == DesktopPlaces::Kind::mac; }

bool isHan(QChar c) { return c.script() == QChar::Script_Han; }
bool isLatinOrDigit(QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); }

// `word` with the first letter of each of its first words in the case of the same word of `like`
// ("Menu Bar" gives "Tray", "menu bar" "tray").
QString inCaseOf(const QString& word, const QString& like)
{
    QStringList words = word.split(QLatin1Char(' '));
    const QStringList likeWords = like.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < std::min(words.size(), likeWords.size()); ++i)
        if (!words[i].isEmpty() && !likeWords[i].isEmpty())
            words[i][0] = likeWords[i][0].isUpper() ? words[i][0].toUpper() : words[i][0].toLower();
    return words.join(QLatin1Char(' '));
}

// Every `from` in `text` that no Latin letter touches, in any case, replaced by `to`: as written
// where it stood as `from` is written, else in the case it had (an interface word stands in a
// title, "Menu Bar Style", as well as in a sentence), capitalised at the start of the text.
void replaceWords(QString& text, const QString& from, const QString& to)
{
    if (from.isEmpty() || from == to) return;
    const QRegularExpression word(QStringLiteral("(?<![A-Za-z])%1(?![A-Za-z])").arg(QRegularExpression::escape(from)),
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    qsizetype last = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        QString replacement = m.captured() == from ? to : inCaseOf(to, m.captured());
        if (m.capturedStart() == 0 && !replacement.isEmpty()) replacement[0] = replacement[0].toUpper();
        out += replacement;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    text = out;
}

}  // namespace

QString DesktopWords::fileManager()
{
    if (onMac()) return L("访达");
    const QString name = places().fileManagerName(AppLanguage::uiLocale());
    return name.isEmpty() ? L("文件管理器") : name;
}

QString DesktopWords::revealInFileManager()
{
    if (onMac()) return L("在访达中显示");
    return spaced(L("在%@中显示", fileManager()));
}

QString DesktopWords::revealInFileManagerButton()
{
    if (onMac()) return L("在 Finder 中显示");
    return revealInFileManager();
}

QString DesktopWords::fileManagerInLines()
{
    if (onMac()) return QStringLiteral("Finder");
    return fileManager();
}

QString DesktopWords::fileManagerKeys()
{
    if (onMac()) return L("Ctrl+X 剪切移动文件，F2 重命名，Enter 打开，Delete 删除");
    return spaced(L("%@本来就用 Ctrl+X 剪切、F2 重命名、Enter 打开、Delete 删除，Tovrane 不改写它的按键", fileManager()));
}

QString DesktopWords::trashText(const QString& macText)
{
    if (onMac()) return macText;
    QString out = macText;
    return out.replace(L("废纸篓"), L("回收站"));
}

bool DesktopWords::placesAreTheMacs() { return onMac(); }

QString DesktopWords::desktopText(const QString& macText)
{
    if (onMac()) return macText;
    QString out = trashText(macText);
    const QString files = fileManager();
    out.replace(L("访达"), files);
    static const QRegularExpression finder(QStringLiteral("(?<![A-Za-z])Finder(?![A-Za-z])"));
    out.replace(finder, files);
    // The interface's words for these, in the interface language (the English "menu bar" stands
    // in titles as "Menu Bar").
    replaceWords(out, L("菜单栏"), L("托盘"));
    replaceWords(out, L("聚焦搜索"), L("桌面的搜索"));
    return spaced(out);
}

QString DesktopWords::performanceSamplingNote()
{
    if (onMac())
        return L("菜单收起时仅采集勾选的项目。展开菜单可查看全部读数和风扇转速。低电量模式会放慢刷新，部分机型可能无法读取 "
                 "GPU 或温度。");
    if (SystemEvents::current().hasLowPowerSetting())
        return desktopText(L("菜单收起时仅采集勾选的项目。展开菜单可查看全部读数和风扇转速。电源模式为“节能”（power-saver）"
                             "时会放慢刷新，部分机型可能无法读取 GPU 或温度。"));
    return desktopText(L("菜单收起时仅采集勾选的项目。展开菜单可查看全部读数和风扇转速。部分机型可能无法读取 GPU 或温度。"));
}

QString DesktopWords::cursorSizeNote()
{
    if (onMac()) return L("就是“系统设置 → 辅助功能 → 显示 → 指针大小”，在哪边改都一样。");
    return L("改的是桌面的光标大小，之后打开的程序用新的大小。");
}

QString DesktopWords::remoteDesktopExamples()
{
    if (onMac()) return L("不改写任何按键，例如 ToDesk、向日葵、微软远程桌面、Parallels");
    return L("不改写任何按键，例如 ToDesk、向日葵、Remmina、VirtualBox");
}

QString DesktopWords::contentIndexLimits()
{
    if (onMac())
        return L("每个文件最多收录前 512 KB 文字，PDF 只读前 100 页；太大的文件、缓存文件夹和 iCloud "
                 "里还没下载的文件不读。关掉后索引会删除。");
    return L("每个文件最多收录前 512 KB 文字，PDF 只读前 100 页；太大的文件和缓存文件夹不读。关掉后索引会删除。");
}

QString DesktopWords::tagline()
{
    if (onMac()) return L("托一下，Mac 就顺手了");
    return L("托一下，Linux 就顺手了");
}

std::optional<QString> DesktopWords::systemMonitor()
{
    if (onMac()) return L("活动监视器");
    return places().systemMonitorName(AppLanguage::uiLocale());
}

bool DesktopWords::hasPrivacySettings() { return places().hasPrivacySettings(); }

QString DesktopWords::memoryCategories()
{
    if (onMac()) return L("应用、联动和压缩内存");
    return L("已用、缓存、缓冲区和交换区");
}

QString DesktopWords::sharpModesFooter()
{
    if (onMac()) return L("这块屏幕不是高分屏，macOS 只给它 100% 和 200% 两个清晰的档位，其他档位文字会发虚，所以没有列出。");
    return L("X "
             "服务器（RandR）给这块屏幕的模式里，只有屏幕本身的分辨率（100%"
             "）文字清晰；其他分辨率要靠拉伸显示，文字会发虚，所以没有列出。");
}

DesktopWords::Note DesktopWords::modeChangeNote()
{
    if (places().displayModeLifetime() == DesktopPlaces::ModeLifetime::permanently)
        return {L("和系统设置里改分辨率、刷新率一样"), L("只列出文字清晰的档位。改动会一直保留，退出 Tovrane 也不会恢复。")};
    return {L("和桌面的显示设置里改分辨率、刷新率一样"),
            L("只列出文字清晰的档位。改动只在这次登录期间有效：退出 Tovrane 不会恢复，注销或重启后回到桌面自己的设置。")};
}

QString DesktopWords::spaced(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0) {
            const QChar before = text[i - 1], here = text[i];
            if ((isHan(before) && isLatinOrDigit(here)) || (isLatinOrDigit(before) && isHan(here))) out += QLatin1Char(' ');
        }
        out += text[i];
    }
    return out;
}
