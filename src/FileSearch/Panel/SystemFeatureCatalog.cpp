// The built-in catalogue of system features, in the order the system scope lists them (which also
// breaks ties between equal scores).

#include "FileSearch/Panel/SystemFeature.h"

#include "Shared/Localization.h"

#include <QString>

#include <iterator>
#include <vector>

namespace {

struct CatalogRow {
    const char* title;
    enum Kind { pane, utility, settingsApp } kind;
    const char* target;  // the pane identifier or the utility's name
    const char* symbol;
    const char* keywords;
    const char* subjects;
    const char* needs;
};

// clang-format off
const CatalogRow catalogRows[] = {
    {LNoop("无线局域网"), CatalogRow::pane, "com.apple.wifi-settings-extension", "wifi",
     "Wi-Fi|wifi|wlan|无线网|无线网络|连不上网|上不了网|断网|没网|换个网络|连个网|connect to wifi|can't connect to wifi|no internet",
     "wifi|无线网|无线网络|网络|网|热点",
     "连接不上|连不上|连不起来|连不了|上不了|老断|断开|连接|连|没了|断了|断线|没法上|搜不到|换个"},
    {LNoop("蓝牙"), CatalogRow::pane, "com.apple.BluetoothSettings", "wave.3.right",
     "Bluetooth|蓝牙耳机|蓝牙配对|连耳机|配对耳机|pair headphones|connect headphones",
     "蓝牙耳机|无线耳机|耳机|蓝牙鼠标|蓝牙键盘|蓝牙设备|蓝牙",
     "连接不上|连接不到|连不上|连不了|找不到|搜不到|配不上|打不开|配对不了|配对|连接|连上|断开|连|关掉|关|开"},
    {LNoop("网络"), CatalogRow::pane, "com.apple.Network-Settings.extension", "network",
     "Network|网卡|以太网|ip地址|网线|网络设置|ethernet|ip address",
     "网线|网卡|有线网络|ip地址",
     "连接|连不上|更换|改|查"},
    {LNoop("防火墙"), CatalogRow::pane, "com.apple.Network-Settings.extension?Firewall", "shield",
     "Firewall|网络防火墙|允许传入连接",
     "防火墙",
     "关掉|关闭|开启"},
    {LNoop("声音输出"), CatalogRow::pane, "com.apple.Sound-Settings.extension?output", "speaker.wave.2",
     "Sound Output|声音|sound|audio output|没声音|没有声音|听不到声音|没有声|听不见|换扬声器|切换音响|音量|调音量|静音|no sound|can't hear anything",
     "耳机|扬声器|喇叭|音响|电脑|声音|音量",
     "没声|没声音|没有声音|不出声|不响|听不见|听不到|切换|换成|没了|太大|太小|小一点|大一点|调小|调大"},
    {LNoop("输入音量"), CatalogRow::pane, "com.apple.Sound-Settings.extension?input", "mic",
     "Sound Input|声音输入|input volume|麦克风音量|切换麦克风|话筒没声音|别人听不见我说话|别人听不到我说话|mic too quiet",
     "麦克风|话筒|录音",
     "声音太小|太小声|太小|没声音|没有声音|没声|切换"},
    {LNoop("显示器"), CatalogRow::pane, "com.apple.Displays-Settings.extension", "display",
     "Displays|monitor|屏幕亮度|屏幕分辨率|刷新率|调亮屏幕|屏幕太暗|亮度|亮一点|调亮一点|分辨率|字太小|屏幕缩放|screen brightness|screen resolution|screen too dark",
     "屏幕|显示器|字|字体|文字",
     "太暗|太亮|太小|太大|亮一点|暗一点|调亮|调暗|放大|变大|调大|调小|看不清|缩放"},
    {LNoop("排列显示器"), CatalogRow::pane, "com.apple.Displays-Settings.extension?arrangementSection", "rectangle.on.rectangle",
     "Arrange Displays|双屏排列|外接屏幕|第二块屏幕|交换两个屏幕的位置|调整显示器位置",
     "两个屏幕|双屏|外接显示器|显示器",
     "排列|左右反了|换位置|调位置"},
    {LNoop("夜览"), CatalogRow::pane, "com.apple.Displays-Settings.extension?nightShiftSection", "moon",
     "Night Shift|护眼模式|夜间护眼|屏幕暖色|防蓝光",
     "屏幕",
     "发黄|偏黄|暖一点"},
    {LNoop("外观"), CatalogRow::pane, "com.apple.Appearance-Settings.extension", "circle.lefthalf.filled",
     "Appearance|深色模式|深色|暗色|浅色模式|暗色模式|夜间模式|黑暗模式|亮色模式|dark mode|light mode|dark theme",
     "深色|浅色|暗色|夜间模式|dark mode|light mode",
     "切换到|切换|改成|换成|换|开启|关掉|turn on|turn off|enable|switch to"},
    {LNoop("墙纸"), CatalogRow::pane, "com.apple.Wallpaper-Settings.extension", "photo",
     "Wallpaper|壁纸|桌面背景|desktop background",
     "桌面背景|壁纸|墙纸|背景图",
     "换一张|换个|换|改|更换|修改"},
    {LNoop("通知"), CatalogRow::pane, "com.apple.Notifications-Settings.extension", "bell",
     "Notifications|通知中心|消息提醒|不想收到通知|不想看通知|别再弹通知|stop notifications",
     "通知|提醒|弹窗",
     "关掉|关闭|别弹|不弹|太多|别老弹|别再弹|别|不想要|不想收"},
    {LNoop("专注模式"), CatalogRow::pane, "com.apple.Focus-Settings.extension", "moon.fill",
     "Focus|勿扰模式|免打扰|别打扰我|开会时别打扰我|工作时别打扰我|do not disturb",
     "勿扰|免打扰|专注",
     "开启|关闭|开|关"},
    {LNoop("登录项"), CatalogRow::pane, "com.apple.LoginItems-Settings.extension", "person.crop.circle",
     "Login Items|启动项|开机启动|开机自启|开机自动启动|自启动|开机启动项|开机别自动打开软件|关闭开机启动项|禁止开机自启|不想开机就自动打开软件|startup apps|stop apps opening at login",
     "开机|登录",
     "自启|自动启动|自动打开软件|别启动那么多软件|别打开那么多软件|自动启动的软件|启动太多软件|好多软件自己打开|软件自己启动|自动打开一堆软件"},
    {LNoop("储存空间"), CatalogRow::pane, "com.apple.settings.Storage", "internaldrive",
     "Storage|存储空间|磁盘空间|硬盘空间|内存不够存文件|清理空间|空间不够|空间不足|磁盘满了|disk space|disk full|out of disk space|free up space",
     "硬盘空间|磁盘空间|存储空间|储存空间|磁盘|硬盘|存储|储存|空间|电脑",
     "快满|满了|不够用|不够|不足|没空间|剩多少空间|清理空间|清理"},
    {LNoop("电池"), CatalogRow::pane, "com.apple.Battery-Settings.extension", "battery.75percent",
     "Battery|电量|低电量模式|省电模式|省电|电池健康|battery health|low power mode",
     "电池|电脑|电量",
     "掉电太快|耗电太快|不耐用|健康度|省电|充不进电"},
    {LNoop("锁定屏幕"), CatalogRow::pane, "com.apple.Lock-Screen-Settings.extension", "lock.display",
     "Lock Screen|锁屏|自动锁屏|自动息屏|别自动锁屏|别让屏幕熄灭|总是黑屏|screen timeout|turn display off",
     "屏幕|电脑",
     "不要自动锁屏|不自动锁屏|不要自动熄灭|自动熄灭|老是熄灭|一会就黑了|锁得太快|自动锁屏"},
    {LNoop("键盘"), CatalogRow::pane, "com.apple.Keyboard-Settings.extension", "keyboard",
     "Keyboard|按键重复|键盘设置|键盘背光|keyboard repeat",
     "",
     ""},
    {LNoop("输入法"), CatalogRow::pane, "com.apple.Keyboard-Settings.extension?InputSources", "character.cursor.ibeam",
     "Input Sources|input methods|输入源|切换中英文|加个输入法|输入法设置|打不了中文|拼音输入法|add a keyboard language",
     "输入法|输入源|中文输入法",
     "添加|增加|加个|切换|换个|更换|删除"},
    {LNoop("键盘快捷键"), CatalogRow::pane, "com.apple.Keyboard-Settings.extension?Shortcuts", "command",
     "Keyboard Shortcuts|快捷键|热键|组合键|快捷键冲突",
     "快捷键|热键",
     "修改|更改|换个|改"},
    {LNoop("鼠标"), CatalogRow::pane, "com.apple.Mouse-Settings.extension", "computermouse",
     "Mouse|鼠标速度|滚轮方向|自然滚动|鼠标太快|鼠标太慢|mouse speed",
     "鼠标|滚轮",
     "方向反了|太快|太慢|速度太快|方向不对|滚反了"},
    {LNoop("触控板"), CatalogRow::pane, "com.apple.Trackpad-Settings.extension", "hand.draw",
     "Trackpad|触摸板|三指手势|轻点来点按|tap to click|trackpad gestures",
     "触控板|触摸板",
     "手势|轻点|点不动|滚动方向"},
    {LNoop("打印机与扫描仪"), CatalogRow::pane, "com.apple.Print-Scan-Settings.extension", "printer",
     "Printers & Scanners|printers|scanners|打印机|扫描仪|打印不了|打不出来|add a printer",
     "打印机|扫描仪",
     "添加|找不到|连接|连不上|加一台|加个"},
    {LNoop("软件更新"), CatalogRow::pane, "com.apple.Software-Update-Settings.extension", "arrow.triangle.2.circlepath",
     "Software Update|系统更新|升级系统|更新系统|更新macos|update macos|update my mac",
     "系统|macos",
     "升级|更新|有没有新版本"},
    {LNoop("关于本机"), CatalogRow::pane, "com.apple.SystemProfiler.AboutExtension", "info.circle",
     "About This Mac|电脑配置|本机信息|系统版本|什么芯片|序列号|mac型号|多少内存|mac specs|serial number",
     "电脑|mac",
     "什么型号|什么配置|配置|装了多少内存"},
    {LNoop("活动监视器"), CatalogRow::utility, "Activity Monitor", "waveform.path.ecg",
     "Activity Monitor|任务管理器|进程管理器|结束进程|强制结束进程|谁在占内存|什么软件占内存|看看哪个软件占内存|哪个程序最耗电|电脑好卡|电脑很卡|电脑太卡|电脑卡死了|什么在吃内存|什么程序占内存|task manager|cpu usage|what is using my memory",
     "内存|cpu|处理器",
     "谁在占|谁占用|谁占|哪个程序占用|哪个软件占|占用太高|占用率|使用率|占用最多|占用高"},
    {LNoop("磁盘工具"), CatalogRow::utility, "Disk Utility", "externaldrive",
     "Disk Utility|磁盘管理|格式化硬盘|格式化u盘|修复磁盘|硬盘分区|disk management|format a drive",
     "硬盘|磁盘|u盘",
     "分区|格式化|修复|急救"},
    {LNoop("终端"), CatalogRow::utility, "Terminal", "terminal",
     "Terminal|命令行|命令提示符|shell|cmd|输命令|command prompt|command line",
     "",
     ""},
    {LNoop("时间机器"), CatalogRow::pane, "com.apple.Time-Machine-Settings.extension", "clock.arrow.circlepath",
     "Time Machine|时间机器备份|备份电脑|自动备份|恢复备份|back up my mac|backup",
     "电脑|mac|文件",
     "备份|自动备份"},
    {LNoop("日期与时间"), CatalogRow::pane, "com.apple.Date-Time-Settings.extension", "clock",
     "Date & Time|date and time|时区|校准时间|时间不准|改时间|time zone",
     "时间|时区|日期",
     "改|不准|不对|自动校准|校准"},
    {LNoop("语言与地区"), CatalogRow::pane, "com.apple.Localization-Settings.extension", "globe",
     "Language & Region|language and region|系统语言|地区设置|换成中文|改成英文|system language",
     "系统语言|系统|语言",
     "换成中文|换成英文|改成中文|改成英文|更改|修改"},
    {LNoop("隔空投送"), CatalogRow::pane, "com.apple.AirDrop-Handoff-Settings.extension", "airplayaudio",
     "AirDrop|隔空传送|接力|handoff|给手机传文件|给iphone传照片",
     "隔空投送|隔空传送",
     "搜不到|找不到|接收"},
    {LNoop("共享"), CatalogRow::pane, "com.apple.Sharing-Settings.extension", "person.2",
     "Sharing|文件共享|屏幕共享|共享文件夹|远程登录|file sharing|screen sharing",
     "文件夹|屏幕",
     "共享"},
    {LNoop("用户与群组"), CatalogRow::pane, "com.apple.Users-Groups-Settings.extension", "person.2.circle",
     "Users & Groups|users and groups|用户账户|用户账号|新建用户|加个用户|add user|user accounts",
     "",
     ""},
    {LNoop("隐私与安全性"), CatalogRow::pane, "com.apple.settings.PrivacySecurity.extension", "hand.raised",
     "Privacy & Security|privacy and security|隐私权限|应用权限|权限管理|应用授权",
     "",
     ""},
    {LNoop("麦克风权限"), CatalogRow::pane, "com.apple.settings.PrivacySecurity.extension?Privacy_Microphone", "mic",
     "Microphone Access|microphone permission|允许录音|麦克风授权|话筒权限|允许使用麦克风",
     "麦克风|话筒",
     "不让用|不能用|用不了|没权限|权限|允许访问|授权|允许使用"},
    {LNoop("摄像头权限"), CatalogRow::pane, "com.apple.settings.PrivacySecurity.extension?Privacy_Camera", "video",
     "Camera Access|camera permission|摄像头授权|摄像机权限|相机权限|允许使用摄像头",
     "摄像头|摄像机|相机",
     "用不了|打不开|不能用|没权限|权限|授权|允许使用|允许访问"},
    {LNoop("屏幕录制权限"), CatalogRow::pane, "com.apple.settings.PrivacySecurity.extension?Privacy_ScreenCapture", "rectangle.dashed",
     "Screen Recording Access|screen recording permission|录屏权限|屏幕录制|录不了屏|共享不了屏幕|不能共享屏幕|截图权限",
     "录屏|录制屏幕|屏幕录制",
     "没权限|授权|权限|允许"},
    {LNoop("辅助功能权限"), CatalogRow::pane, "com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility", "accessibility",
     "Accessibility Access|accessibility permission|辅助功能授权|控制电脑权限",
     "辅助功能",
     "允许|授权|权限"},
    {LNoop("完全磁盘访问权限"), CatalogRow::pane, "com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles", "internaldrive",
     "Full Disk Access|完全磁盘访问|磁盘访问权限|访问所有文件",
     "",
     ""},
    {LNoop("系统设置"), CatalogRow::settingsApp, "", "gearshape",
     "System Settings|系统偏好设置|控制面板|control panel|system preferences",
     "",
     ""},
};
// clang-format on

}  // namespace

std::vector<SystemFeature> SystemFeature::makeCatalog()
{
    std::vector<SystemFeature> features;
    features.reserve(std::size(catalogRows));
    for (const CatalogRow& row : catalogRows) {
        const QString target = QString::fromUtf8(row.target);
        const SystemFeature::Destination destination = row.kind == CatalogRow::pane ? SystemFeature::Destination::pane(target)
                                                       : row.kind == CatalogRow::utility
                                                           ? SystemFeature::Destination::utility(target)
                                                           : SystemFeature::Destination::settingsApp();
        features.emplace_back(QString::fromUtf8(row.title), destination, QString::fromUtf8(row.symbol),
                              QString::fromUtf8(row.keywords), QString::fromUtf8(row.subjects), QString::fromUtf8(row.needs));
    }
    return features;
}

const std::vector<SystemFeature>& SystemFeature::catalog()
{
    // Built once, by whichever thread asks first; read-only after.
    static const std::vector<SystemFeature> features = makeCatalog();
    return features;
}
