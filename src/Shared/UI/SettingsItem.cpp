#include "Shared/UI/SettingsItem.h"

#include "Shared/Localization.h"

#include <QStringView>

#include <algorithm>
#include <mutex>

namespace {

using ID = SettingsItem::ID;

constexpr const char16_t* settingsItemNames[] = {
    u"keyboardEnabled",
    u"keyboardMode",
    u"ctrlAsCommand",
    u"textNavigation",
    u"systemShortcuts",
    u"finderShortcuts",
    u"captureShortcuts",
    u"captureSaveDirectory",
    u"terminal",
    u"remoteDesktop",
    u"excludedApps",
    u"fileSearchEnabled",
    u"fileIndex",
    u"externalDrives",
    u"indexedLocations",
    u"fileContents",
    u"imageText",
    u"mouseEnabled",
    u"linearPointer",
    u"pointerSpeed",
    u"scrollDirection",
    u"linearScroll",
    u"scrollLines",
    u"perMouse",
    u"sideButtons",
    u"ctrlWheelZoom",
    u"cursorSize",
    u"displayScale",
    u"refreshRate",
    u"performanceEnabled",
    u"cpuUsage",
    u"gpuUsage",
    u"memoryUsage",
    u"chipTemperature",
    u"performanceMenuBarStyle",
    u"combinePerformanceProcessors",
    u"performanceRefreshInterval",
    u"windowSnap",
    u"dragToSnap",
    u"snapAssist",
    u"clipboardEnabled",
    u"clipboardShortcuts",
    u"maxItems",
    u"clipboardMaxDays",
    u"recordImages",
    u"clipboardKeepDuplicates",
    u"clipboardPastePlain",
    u"clipboardClickToPaste",
    u"clipboardKeepPlace",
    u"clipboardOpenPinned",
    u"clipboardRestorePreview",
    u"clipboardSyncEnabled",
    u"clipboardSyncDevices",
    u"clipboardSyncAutoWrite",
    u"clipboardSyncFiles",
    u"clipboardSyncManualPeers",
    u"clipboardPrivacy",
    u"clipboardExcludedApps",
    u"clipboardBackup",
    u"showInFinder",
    u"clearHistory",
    u"grantAll",
    u"accessibility",
    u"inputMonitoring",
    u"pasteboardPermission",
    u"fullDiskAccess",
    u"relaunch",
    u"launchAtLogin",
    u"language",
    u"version",
    u"autoUpdate",
    u"tilingConflict",
    u"stats",
    u"works",
    u"feedback",
};
static_assert(std::size(settingsItemNames) == SettingsItem::idCount);

struct SettingsItemRow {
    ID id;
    SettingsTab::Case tab;
    const char* title;
    const char* keywords;
};

// Grouped by page; the order is the search's tie-break order.
const SettingsItemRow settingsItemRows[] = {
    {ID::keyboardEnabled, SettingsTab::keyboard, LNoop("快捷键像 Windows"), "keyboard 键盘 开关 shortcuts enable"},
    {ID::keyboardMode, SettingsTab::keyboard, LNoop("键盘模式"), "win mac 模式 布局 layout type"},
    {ID::ctrlAsCommand, SettingsTab::keyboard, LNoop("Ctrl 组合键"),
     "复制 粘贴 剪切 全选 撤销 重做 保存 查找 ctrl+c ctrl+v ctrl+x ctrl+a ctrl+z ctrl+y ctrl+s ctrl+f copy paste cut select all "
     "undo redo save find command"},
    {ID::textNavigation, SettingsTab::keyboard, LNoop("文字光标"),
     "home end 行首 行尾 按词 移动 删除 ctrl+backspace ctrl+delete navigation caret word selection"},
    {ID::systemShortcuts, SettingsTab::keyboard, LNoop("系统快捷键"),
     "alt+tab alt+f4 win+e win+d win+l win+s 切换程序 关闭窗口 显示桌面 锁屏 输入法 switch apps close lock desktop input source"},
    {ID::finderShortcuts, SettingsTab::keyboard, LNoop("Finder"),
     "访达 文件管理器 文件 剪切 移动 重命名 删除 f2 files file manager rename move"},
    {ID::captureShortcuts, SettingsTab::keyboard, LNoop("截图快捷键"),
     "截图 截屏 识别屏幕文字 取字 screenshot capture screen text ocr"},
    {ID::captureSaveDirectory, SettingsTab::keyboard, LNoop("默认保存目录"),
     "截图 保存 文件夹 路径 快速保存 自动保存 screenshot save folder directory"},
    {ID::terminal, SettingsTab::keyboard, LNoop("终端"), "terminal iterm shell ctrl+shift+c ctrl+shift+v 中断 interrupt"},
    {ID::remoteDesktop, SettingsTab::keyboard, LNoop("远程桌面、虚拟机"), "todesk 向日葵 parallels vmware rdp remote vm"},
    {ID::excludedApps, SettingsTab::keyboard, LNoop("另外不改写按键的应用"), "例外 排除 忽略 添加应用 exclude ignore apps"},
    {ID::mouseEnabled, SettingsTab::mouse, LNoop("鼠标像 Windows"), "mouse 鼠标 开关 enable"},
    {ID::linearPointer, SettingsTab::mouse, LNoop("指针不加速"), "加速 鼠标加速 精确 acceleration linear precise"},
    {ID::pointerSpeed, SettingsTab::mouse, LNoop("指针速度"), "速度 灵敏度 跟踪速度 快 慢 dpi speed sensitivity tracking"},
    {ID::scrollDirection, SettingsTab::mouse, LNoop("滚轮方向和 Windows 一致"),
     "自然滚动 反向 滚轮 natural reverse wheel direction"},
    {ID::linearScroll, SettingsTab::mouse, LNoop("按行滚动"), "滚动加速 平滑 滚轮 smooth scroll acceleration wheel"},
    {ID::scrollLines, SettingsTab::mouse, LNoop("每格滚动"), "行数 滚动速度 lines notch scroll speed"},
    {ID::perMouse, SettingsTab::mouse, LNoop("按鼠标单独设置"), "多个鼠标 每个鼠标 设备 multiple mice device"},
    {ID::sideButtons, SettingsTab::mouse, LNoop("鼠标侧键"),
     "侧键 第4键 第5键 前进 后退 快捷键 自定义 罗技 雷蛇 不处理 back forward side buttons logitech shortcut"},
    {ID::ctrlWheelZoom, SettingsTab::mouse, LNoop("Ctrl+滚轮缩放"), "缩放 放大 缩小 zoom"},
    {ID::cursorSize, SettingsTab::mouse, LNoop("光标大小"), "指针大小 鼠标指针 光标 箭头 变大 cursor pointer size bigger"},
    {ID::fileSearchEnabled, SettingsTab::fileSearch, LNoop("文件搜索"),
     "everything 系统功能 系统搜索 口语搜索 system features system search 搜索文件 查找 找文件 ctrl 连按 双击 file search find "
     "spotlight"},
    {ID::fileIndex, SettingsTab::fileSearch, LNoop("重新建立索引"), "索引 收录 权限 桌面 文稿 下载 index rebuild permission"},
    {ID::fileContents, SettingsTab::fileSearch, LNoop("搜索文件内容"),
     "内容 全文 正文 文字 word excel ppt pdf csv json txt markdown 文档 表格 content full text"},
    {ID::imageText, SettingsTab::fileSearch, LNoop("认图片里的文字"),
     "图片 截图 照片 识别 文字识别 ocr 扫描 扫描件 image screenshot photo scan"},
    {ID::externalDrives, SettingsTab::fileSearch, LNoop("包括外接硬盘"), "硬盘 移动硬盘 u盘 外接 ntfs drive volume external usb"},
    {ID::indexedLocations, SettingsTab::fileSearch, LNoop("添加搜索目录…"),
     "搜索范围 文件夹 共享 网络 NAS SMB search folder location network share"},
    {ID::windowSnap, SettingsTab::window, LNoop("分屏"),
     "窗口 贴靠 半屏 左右 最大化 最小化 win+方向键 win+arrow rectangle snap split tile window"},
    {ID::dragToSnap, SettingsTab::window, LNoop("拖到屏幕边缘分屏"), "拖动 边缘 四分之一 aero snap drag edge tile"},
    {ID::snapAssist, SettingsTab::window, LNoop("贴靠助手"), "另一半 选择窗口 snap assist"},
    {ID::displayScale, SettingsTab::display, LNoop("显示器缩放"),
     "缩放 分辨率 文字大小 放大 屏幕 显示器 双屏 高分屏 scale scaling resolution text size monitor screen hidpi retina dpi"},
    {ID::refreshRate, SettingsTab::display, LNoop("刷新率"), "赫兹 hz 高刷 144 120 60 流畅 帧率 refresh rate fps monitor screen"},
    {ID::performanceEnabled, SettingsTab::performance, LNoop("性能监控"),
     "菜单栏 托盘 状态栏 系统 占用 performance monitor stats menu bar tray status"},
    {ID::performanceMenuBarStyle, SettingsTab::performance, LNoop("菜单栏样式"),
     "性能监控 托盘 状态栏 图表 图标 折线 menu bar tray style chart icon trend"},
    {ID::combinePerformanceProcessors, SettingsTab::performance, LNoop("合并 CPU 和 GPU"),
     "处理器 显卡 节省空间 图表 combine gpu cpu compact"},
    {ID::performanceRefreshInterval, SettingsTab::performance, LNoop("刷新间隔"),
     "性能监控 采样 频率 省电 耗电 电量 2秒 5秒 10秒 refresh interval rate power battery"},
    {ID::cpuUsage, SettingsTab::performance, LNoop("CPU"), "处理器 占用 使用率 cpu processor usage load"},
    {ID::gpuUsage, SettingsTab::performance, LNoop("GPU"), "显卡 图形 占用 使用率 gpu graphics usage load"},
    {ID::memoryUsage, SettingsTab::performance, LNoop("内存"), "ram memory 占用 使用率"},
    {ID::chipTemperature, SettingsTab::performance, LNoop("芯片温度"), "电脑 发热 温度 传感器 cpu gpu temperature sensor heat"},
    {ID::clipboardEnabled, SettingsTab::clipboard, LNoop("剪贴板历史"),
     "win+v option+v ⌥v command+v cmd+v ⌘v clipboard history 历史 粘贴 复制记录"},
    {ID::clipboardShortcuts, SettingsTab::clipboard, LNoop("全局纯文本粘贴"),
     "快捷键 呼出 剪贴板 纯文本 去格式 无格式 shortcut hotkey plain text puretext"},
    {ID::maxItems, SettingsTab::clipboard, LNoop("最多保存"), "数量 条数 上限 limit count"},
    {ID::clipboardMaxDays, SettingsTab::clipboard, LNoop("保留时间"), "天数 过期 自动清理 期限 days expire retention"},
    {ID::recordImages, SettingsTab::clipboard, LNoop("记录图片"), "截图 图片 gif 动图 images screenshots"},
    {ID::clipboardKeepDuplicates, SettingsTab::clipboard, LNoop("保留重复项"), "重复 去重 ditto duplicates keep"},
    {ID::clipboardPastePlain, SettingsTab::clipboard, LNoop("默认粘贴为纯文本"),
     "纯文本 去格式 格式 plain text formatting shift enter"},
    {ID::clipboardClickToPaste, SettingsTab::clipboard, LNoop("单击直接粘贴"), "单击 点击 粘贴 single click paste"},
    {ID::clipboardKeepPlace, SettingsTab::clipboard, LNoop("粘贴后保持位置"), "保持顺序 不置顶 已粘贴 keep place order"},
    {ID::clipboardOpenPinned, SettingsTab::clipboard, LNoop("打开时默认钉住窗口"), "钉住 置顶 连续粘贴 pin window always on top"},
    {ID::clipboardRestorePreview, SettingsTab::clipboard, LNoop("再次打开时恢复预览"), "预览 记住 展开 preview restore"},
    {ID::clipboardSyncEnabled, SettingsTab::clipboard, LNoop("跨设备剪贴板共享"),
     "同步 共享 多设备 windows peldrix tovrane 局域网 传文件 sync share cross device lan"},
    {ID::clipboardSyncDevices, SettingsTab::clipboard, LNoop("我的设备"),
     "配对 邀请码 设备 群组 密钥 连接 pair invite code group devices connect"},
    {ID::clipboardSyncAutoWrite, SettingsTab::clipboard, LNoop("收到内容时自动写入系统剪贴板"),
     "自动粘贴 覆盖 剪贴板 历史 auto write pasteboard"},
    {ID::clipboardSyncFiles, SettingsTab::clipboard, LNoop("小文件自动预取"),
     "文件 文件夹 传输 大文件 缓存 预下载 下载 提示 file transfer prefetch cache downloads"},
    {ID::clipboardSyncManualPeers, SettingsTab::clipboard, LNoop("已保存的手动设备地址（Tailscale / 跨网段）"),
     "tailscale zerotier vpn ip 端口 跨网段 manual peer host port"},
    {ID::clipboardPrivacy, SettingsTab::clipboard, LNoop("只保存在这台电脑上"),
     "隐私 本地 联网 账号 密码 privacy local password"},
    {ID::clipboardExcludedApps, SettingsTab::clipboard, LNoop("不记录这些应用复制的内容"),
     "黑名单 排除 忽略 应用 密码 exclude ignore apps blacklist"},
    {ID::clipboardBackup, SettingsTab::clipboard, LNoop("备份与还原"),
     "备份 还原 导出 导入 迁移 zip backup restore export import"},
    {ID::showInFinder, SettingsTab::clipboard, LNoop("在 Finder 中显示"), "文件管理器 文件夹 位置 file manager folder location"},
    {ID::clearHistory, SettingsTab::clipboard, LNoop("清空历史…"), "删除 清除 clear delete erase"},
    {ID::grantAll, SettingsTab::general, LNoop("一键授权"), "权限 授权 permissions grant access"},
    {ID::accessibility, SettingsTab::general, LNoop("辅助功能"),
     "accessibility 设备控制和数据访问 device control 权限 permission"},
    {ID::inputMonitoring, SettingsTab::general, LNoop("输入监控"), "input monitoring 权限 permission"},
    {ID::pasteboardPermission, SettingsTab::general, LNoop("读取剪贴板"), "粘贴 始终允许 paste always allow 权限 permission"},
    {ID::fullDiskAccess, SettingsTab::general, LNoop("完全磁盘访问权限"), "full disk access 指针大小 光标大小 权限 permission"},
    {ID::tilingConflict, SettingsTab::general, LNoop("冲突检测"),
     "冲突 打架 系统 拖动分屏 平铺 窗口 conflict tiling drag snap macos"},
    {ID::relaunch, SettingsTab::general, LNoop("重新启动 Tovrane"), "重启 restart relaunch"},
    {ID::launchAtLogin, SettingsTab::general, LNoop("登录时自动启动"), "开机 启动 自启 login startup boot"},
    {ID::language, SettingsTab::general, LNoop("语言"), "language english chinese 中文 英文 简体"},
    {ID::stats, SettingsTab::general, LNoop("发送匿名统计"),
     "统计 用户数 隐私 联网 上报 telemetry analytics privacy anonymous statistics"},
    {ID::version, SettingsTab::general, LNoop("检查更新"), "版本 version 关于 about 更新 升级 新版本 update upgrade github"},
    {ID::autoUpdate, SettingsTab::general, LNoop("自动检查更新"), "更新 升级 新版本 自动 update upgrade automatic github"},
    {ID::works, SettingsTab::corvel, LNoop("Corvel计划"), "作品 开源 作者 kestomar projects author corvel"},
    {ID::feedback, SettingsTab::corvel, LNoop("您的建议非常重要"),
     "反馈 建议 官网 联系 意见 feedback suggestion website contact"},
};
static_assert(std::size(settingsItemRows) == SettingsItem::idCount);

// Spaces and tabs at both ends (not line breaks): the Unicode space separators and U+0009.
bool isHorizontalWhitespace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmedOfSpaces(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isHorizontalWhitespace(text[start])) ++start;
    while (end > start && isHorizontalWhitespace(text[end - 1])) --end;
    return text.mid(start, end - start);
}

}  // namespace

QString SettingsItem::rawValue(ID id) { return QString::fromUtf16(settingsItemNames[static_cast<int>(id)]); }

std::optional<SettingsItem::ID> SettingsItem::fromRawValue(const QString& raw)
{
    for (int i = 0; i < idCount; ++i)
        if (raw == QStringView(settingsItemNames[i])) return static_cast<ID>(i);
    return std::nullopt;
}

std::vector<SettingsItem> SettingsItem::build(const std::function<QString(const QString&)>& english)
{
    std::vector<SettingsItem> items;
    items.reserve(idCount);
    for (const SettingsItemRow& row : settingsItemRows) {
        const QString title = QString::fromUtf8(row.title);
        const QString keywords = QString::fromUtf8(row.keywords);
        const QString englishTitle = english ? english(title) : title;
        items.push_back(SettingsItem{row.id,
                                     SettingsTab(row.tab),
                                     title,
                                     keywords,
                                     {title.toLower(), englishTitle.toLower()},
                                     PinyinIndex(title),
                                     keywords.toLower(),
                                     PinyinIndex(keywords)});
    }
    return items;
}

const std::vector<SettingsItem>& SettingsItem::all()
{
    static std::once_flag once;
    static std::vector<SettingsItem> catalogue;
    std::call_once(
        once, [] { catalogue = build([](const QString& key) { return Localization::lookupIn(QStringLiteral("en"), key); }); });
    return catalogue;
}

int SettingsItem::score(const QString& query) const
{
    const QString q = trimmedOfSpaces(query.toLower());
    if (q.isEmpty()) return 0;
    for (const QString& t : lowerTitles)
        if (t.startsWith(q)) return 4;
    for (const QString& t : lowerTitles)
        if (t.contains(q)) return 3;
    const PinyinIndex::Query pinyin(q);
    if (titlePinyin.matches(pinyin)) return 2;
    if (lowerKeywords.contains(q)) return 1;
    if (keywordsPinyin.matches(pinyin)) return 1;
    return 0;
}

std::vector<const SettingsItem*> SettingsItem::search(const QString& query, const std::vector<SettingsItem>& catalogue)
{
    std::vector<std::pair<const SettingsItem*, int>> scored;
    for (const SettingsItem& item : catalogue)
        if (const int s = item.score(query); s > 0) scored.emplace_back(&item, s);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<const SettingsItem*> result;
    result.reserve(scored.size());
    for (const auto& entry : scored) result.push_back(entry.first);
    return result;
}

std::vector<const SettingsItem*> SettingsItem::search(const QString& query) { return search(query, all()); }
