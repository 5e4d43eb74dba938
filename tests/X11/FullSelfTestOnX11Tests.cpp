// The whole self-test (--self-test) of the program from its bundle on a real X11 desktop of the
// test's own: openbox managing one desktop with its Alt+Tab, trayer docking the status item, an xterm
// to switch to, pcmanfm as the user's folder handler and the desktop's only file manager, a text
// editor to open a text file with, for a fresh home whose Downloads folder is
// the localised "下载" of the XDG user folders and does not exist yet. Every group runs against the
// desktop's own counterpart or says why it skips; nothing fails, and the run leaves no folder behind.

#include "ProgramOnX11.h"
#include "WindowManagerWaits.h"
#include "XServer.h"

#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace full_self_test_on_x11 {

// One desktop; Alt+Tab is the window manager's, and no other key is bound, so that the program's
// own Win shortcuts reach it.
const char openboxConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>1</number></desktops>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard>
    <keybind key="A-Tab">
      <action name="NextWindow"><finalactions><action name="Focus"/><action name="Raise"/></finalactions></action>
    </keybind>
  </keyboard>
  <mouse>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

bool write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}  // namespace full_self_test_on_x11

using namespace full_self_test_on_x11;

TEST(FullSelfTestOnX11, EveryGroupRunsOnTheRealDesktopOrSaysWhyItSkipsAndNothingFails)
{
    for (const char* tool : {"pcmanfm", "xterm", "trayer"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    TempFolder temp;
    const QString rc = temp.file(QStringLiteral("openbox-rc.xml"));
    ASSERT_TRUE(write(rc, openboxConfig));
    QString why;
    auto server = XServer::start(&why, QStringLiteral("1280x1024x24"), {QStringLiteral("--config-file"), rc});
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    server->spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                   QStringLiteral("28")});
    // Another application to switch to.
    server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x15+700+600")});
    ASSERT_TRUE(waitUntil([&] { return x11tests::findWindowNamed(*server, QStringLiteral("xterm")).has_value(); },
                          std::chrono::seconds(30)));

    // pcmanfm handles folders, and the desktop has no other application: the program sees the
    // entries of pcmanfm and xterm, the shared MIME database and the icon themes, and no file
    // manager another desktop installed on this machine. The Downloads folder is the localised
    // one, not made yet.
    QProcessEnvironment env = x11tests::programEnvironment(*server, temp);
    const QString share = x11tests::dataFoldersWith(temp,
                                                    {QStringLiteral("pcmanfm.desktop"), QStringLiteral("debian-xterm.desktop")});
    env.insert(QStringLiteral("XDG_DATA_DIRS"), share);
    // A text editor for the "open with" menu of a text file (listed, never started), as the
    // desktop's installer registers it.
    ASSERT_TRUE(write(share + QStringLiteral("/applications/org.example.TextEditor.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Text Editor\nName[zh_CN]=文本编辑器\nExec=true %f\n"
                      "MimeType=text/plain;\n"));
    ASSERT_TRUE(write(share + QStringLiteral("/applications/mimeinfo.cache"),
                      "[MIME Cache]\ntext/plain=org.example.TextEditor.desktop;\n"));
    ASSERT_TRUE(
        write(temp.file(QStringLiteral("config/mimeapps.list")), "[Default Applications]\ninode/directory=pcmanfm.desktop\n"));
    ASSERT_TRUE(write(temp.file(QStringLiteral("config/user-dirs.dirs")), "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n"));
    const QString downloads = temp.file(QStringLiteral("下载"));

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(program, {QStringLiteral("--self-test")});
    ASSERT_TRUE(app.waitForStarted());
    // The run ends by itself; the bound is only there so that a hung run fails.
    const bool ended = app.waitForFinished(600'000);
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    const QString log = QString::fromUtf8(app.readAllStandardError());
    ASSERT_TRUE(ended) << output.toStdString() << log.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString() << log.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("❌"))) << output.toStdString();

    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    // The real counterparts: the window manager's Alt+Tab, the user's file manager, its Ctrl+Enter
    // reveal, the localised Downloads folder, the menu over the search panel, the pointer speed of
    // the server's own pointer, and the clipboard panel closed while composing and opened again at
    // once, which the window manager gives the keyboard.
    for (const QString& line :
         {QStringLiteral("✅ Alt+Tab 切换到上一个程序"), QStringLiteral("✅ 文件管理器显示选中的文件并在前台"),
          QStringLiteral("✅ Ctrl+Enter 在文件管理器 PCManFM 中显示"),
          QStringLiteral("✅ 按文件管理器 PCManFM 里显示的名字（下载）搜到个人文件夹里的“下载”"),
          QStringLiteral("✅ Esc 关掉剪贴板面板，回到搜索框"), QStringLiteral("✅ 正在用别的程序时，设置窗口到最前面"),
          QStringLiteral("✅ 在没选中的一条上点右键：弹出菜单，在搜索框上面，先选中这一条，搜索框不关"),
          QStringLiteral("✅ 指针速度能调到 3.5 倍（系统最快 3 倍）"), QStringLiteral("✅ 指针速度恢复原样"),
          QStringLiteral("✅ 组字时关闭，重新打开后可以从头输入"), QStringLiteral("✅ 剪贴板面板开着时连按两下 Ctrl：回到搜索框")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << output.toStdString();
    // The lines name the desktop's own keys and programs, none of the Mac's.
    for (const char* mac : {"⌘", "⌥", "访达", "Finder", "聚焦搜索"})
        EXPECT_FALSE(output.contains(QString::fromUtf8(mac))) << mac << "\n" << output.toStdString();
    // What the desktop has no counterpart for is skipped, counted and explained before the summary.
    const QStringList reasons{QStringLiteral("跳过 2 项：这个桌面上本程序只看滚轮，不改写滚动"),
                              QStringLiteral("跳过 4 项：这个桌面的文件管理器用它自己的按键，本程序不改写"),
                              QStringLiteral("跳过 21 项：没有左右相邻的两块屏幕")};
    for (const QString& reason : reasons)
        EXPECT_TRUE(lines.contains(reason)) << reason.toStdString() << "\n" << output.toStdString();
    static const QRegularExpression tools(QStringLiteral("^(\\d+) passed, 0 failed, 27 skipped$"));
    const auto summary = tools.match(lines.back());
    ASSERT_TRUE(summary.hasMatch()) << output.toStdString();
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("自测结束：通过 %1 项，失败 0 项，跳过 27 项").arg(summary.captured(1)));

    // The folders the run made are gone.
    EXPECT_FALSE(QFileInfo::exists(downloads));
    const QStringList desktop = QDir(temp.file(QStringLiteral("Desktop"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(desktop.isEmpty()) << desktop.join(QLatin1Char(' ')).toStdString();
}

// The same on Xfce: xfwm4 with its four workspaces, its settings daemon, its panel, and Thunar as
// the user's folder handler (started by the self-test's reveal, as a user's click would). Nothing
// fails, the lines name Thunar, and no Thunar window is left open.
TEST(FullSelfTestOnX11, OnXfceEveryGroupRunsOrSaysWhyItSkipsAndNothingFails)
{
    for (const char* tool : {"thunar", "xfwm4", "xfsettingsd", "xfce4-panel", "xterm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    TempFolder temp;
    QString why;
    auto server = XServer::startXfwm(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    QProcessEnvironment env = x11tests::programEnvironment(*server, temp);
    const QString share = x11tests::dataFoldersWith(temp,
                                                    {QStringLiteral("thunar.desktop"), QStringLiteral("debian-xterm.desktop")});
    env.insert(QStringLiteral("XDG_DATA_DIRS"), share);
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
    // A text editor for the "open with" menu of a text file (listed, never started).
    ASSERT_TRUE(write(share + QStringLiteral("/applications/org.example.TextEditor.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Text Editor\nName[zh_CN]=文本编辑器\nExec=true %f\n"
                      "MimeType=text/plain;\n"));
    ASSERT_TRUE(write(share + QStringLiteral("/applications/mimeinfo.cache"),
                      "[MIME Cache]\ntext/plain=org.example.TextEditor.desktop;\n"));
    ASSERT_TRUE(
        write(temp.file(QStringLiteral("config/mimeapps.list")), "[Default Applications]\ninode/directory=thunar.desktop\n"));
    QStringList desktopEnvironment;
    for (const QString& name :
         {QStringLiteral("HOME"), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CONFIG_HOME"),
          QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("XDG_CURRENT_DESKTOP")})
        desktopEnvironment << name + QLatin1Char('=') + env.value(name);
    // The desktop's accessibility bus, started on demand as a session starts it.
    ASSERT_TRUE(write(server->serviceFolder() + QStringLiteral("/org.a11y.Bus.service"),
                      "[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/libexec/at-spi-bus-launcher\n"));
    server->spawn({QStringLiteral("xfsettingsd"), QStringLiteral("--no-daemon")}, desktopEnvironment);
    // The panel with its default layout, its status tray included.
    server->spawn({QStringLiteral("xfce4-panel")}, desktopEnvironment);
    server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x15+700+600")});
    ASSERT_TRUE(waitUntil([&] { return x11tests::findWindowNamed(*server, QStringLiteral("xterm")).has_value(); },
                          std::chrono::seconds(30)));
    // The program starts into a session that is up, as a user's does: the settings daemon serves
    // the desktop's settings and the panel's tray takes icons. (Started at once, under load the
    // program came up before the panel's tray.)
    x11tests::XProbe probe(server->display());
    ASSERT_TRUE(waitUntil([&] { return probe.selectionOwned("_XSETTINGS_S0"); }, std::chrono::seconds(60)))
        << "the settings daemon did not start";
    ASSERT_TRUE(waitUntil([&] { return probe.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, std::chrono::seconds(60)))
        << "the panel's status tray did not start";

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(program, {QStringLiteral("--self-test")});
    ASSERT_TRUE(app.waitForStarted());
    const bool ended = app.waitForFinished(600'000);
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    const QString log = QString::fromUtf8(app.readAllStandardError());
    ASSERT_TRUE(ended) << output.toStdString() << log.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString() << log.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("❌"))) << output.toStdString();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(output.contains(QStringLiteral("Thunar"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Finder"))) << output.toStdString();
    // Every skip is counted with its reason before the summary, and there are no others.
    for (const QString& reason : {QStringLiteral("跳过 2 项：这个桌面上本程序只看滚轮，不改写滚动"),
                                  QStringLiteral("跳过 4 项：这个桌面的文件管理器用它自己的按键，本程序不改写"),
                                  QStringLiteral("跳过 21 项：没有左右相邻的两块屏幕")})
        EXPECT_TRUE(lines.contains(reason)) << reason.toStdString() << "\n" << output.toStdString();
    static const QRegularExpression summary(QStringLiteral("^(\\d+) passed, 0 failed, 27 skipped$"));
    EXPECT_TRUE(summary.match(lines.back()).hasMatch()) << output.toStdString();
    // The file manager's window is found by its title ("folder - Thunar"): the settings window
    // comes to the front over it, and no group skips for want of a window the run did open.
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 正在用别的程序时，设置窗口到最前面"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("没能打开"))) << output.toStdString();
    // The status item docks in the panel's tray, and the desktop's accessibility bus is there.
    EXPECT_FALSE(log.contains(QStringLiteral("没有可用的系统托盘"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("没有辅助功能总线"))) << log.toStdString();
    // No Thunar window (nor one of its dialogs) is left open. The run asks the windows it opened to
    // close as it ends; a loaded Thunar takes a while to take them down.
    // A window counts while the window manager lists it (on any workspace); the windows a Thunar
    // that is still going keeps unmapped do not.
    QStringList left;
    const bool closed = waitUntil(
        [&] {
            const QString managed = server->run(
                {QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
            left.clear();
            for (const QString& window :
                 server->xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("Thunar")})
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QString hex = QStringLiteral("0x") + QString::number(window.trimmed().toULongLong(), 16);
                static const QRegularExpression separator(QStringLiteral("[,\\s]+"));
                if (managed.split(separator).contains(hex)) left << window.trimmed();
            }
            return left.isEmpty();
        },
        std::chrono::seconds(30));
    QStringList titles;
    for (const QString& window : left) titles << server->xdotool({QStringLiteral("getwindowname"), window}).trimmed();
    EXPECT_TRUE(closed) << titles.join(QStringLiteral(", ")).toStdString();
}
