#include "ProgramOnX11.h"
#include "XServerSuite.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

// The incoming-files notice as the running program shows it, over an active xterm on a real X
// server with openbox: placed in the top-right corner of the work area (below a dock that reserves
// the top of the screen), never taking the focus, its "接收并复制" clicked with xdotool putting the
// files on the clipboard. Screenshots in build/screenshots/sharing/.
namespace FileToastOnX11 {

const QString panelTitle = QStringLiteral("Tovrane Incoming Files");

// The active window's id as a number (0: none).
unsigned long activeWindow(XServer& server)
{
    const QString said = server.run({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const QString id = QRegularExpression(QStringLiteral("(0x[0-9a-f]+)")).match(said).captured(1);
    return id.toULong(nullptr, 16);
}

void screenshot(XServer& server, const QString& name)
{
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/sharing");
    QDir().mkpath(folder);
    server.run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
                folder + QStringLiteral("/x11-") + name + QStringLiteral(".png")});
}

class FileToastOnX11Test : public XServerSuite {
protected:
    void SetUp() override
    {
        XServerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* tool : {"xterm", "xdotool", "xclip", "xprop", "xwininfo", "import"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }
    void TearDown() override
    {
        if (s_server) s_server->endClients();
    }

    // Starts an xterm titled `title` and waits for it to be managed; its window id.
    QString startTerminal(const QString& title, const QString& geometry)
    {
        s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), title, QStringLiteral("-geometry"), geometry});
        std::optional<x11tests::XWindow> window;
        waitUntil([&] { return (window = x11tests::findWindowNamed(*s_server, title)).has_value(); }, std::chrono::seconds(20));
        return window ? window->id : QString();
    }

    // Starts the helper offering `files` (with its receive `option`, if any) from `device`; where
    // its copy button lies once the notice is up.
    std::optional<QPoint> offer(const QStringList& files, const QString& device = QStringLiteral("工作室的电脑"),
                                const QString& option = {})
    {
        said = home.file(QStringLiteral("said.txt"));
        QFile::remove(said);
        const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_file_toast_helper");
        const QStringList environment = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("HOME=") + home.path(),
                                         QStringLiteral("XDG_CONFIG_HOME=") + home.path() + QStringLiteral("/config"),
                                         QStringLiteral("XDG_DATA_HOME=") + home.path() + QStringLiteral("/data")};
        helperPID = s_server->spawn(
            QStringList{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" > \"$SAID\""), helper}
                + (option.isEmpty() ? QStringList() : QStringList{option}) + QStringList{device} + files,
            environment + QStringList{QStringLiteral("SAID=") + said});
        std::optional<QPoint> copy;
        waitUntil(
            [&] {
                const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("shown (-?\\d+) (-?\\d+)")).match(output());
                if (m.hasMatch()) copy = QPoint(m.captured(1).toInt(), m.captured(2).toInt());
                return copy.has_value();
            },
            std::chrono::seconds(20));
        return copy;
    }
    QString output() const
    {
        QFile file(said);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TempFolder home;
    QString said;
    int helperPID = 0;
};

TEST_F(FileToastOnX11Test, TheNoticeSitsInTheWorkAreaTakesNoFocusAndItsCopyButtonFillsTheClipboard)
{
    const QString terminal = startTerminal(QStringLiteral("terminal"), QStringLiteral("80x24+40+200"));
    ASSERT_FALSE(terminal.isEmpty());
    s_server->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
    ASSERT_TRUE(waitUntil([&] { return activeWindow(*s_server) == terminal.toULong(nullptr, 16); }));

    const QString received = home.file(QStringLiteral("Received/报告.pdf"));
    QDir().mkpath(home.file(QStringLiteral("Received")));
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    const std::optional<QPoint> copy = offer({received});
    ASSERT_TRUE(copy) << output().toStdString();
    std::optional<x11tests::XWindow> panel = x11tests::findWindowNamed(*s_server, panelTitle);
    ASSERT_TRUE(panel);
    const int top = x11tests::workAreaTop(*s_server);
    QRect frame;
    EXPECT_TRUE(waitUntil([&] {
        return (frame = x11tests::placed(*s_server, panel->id)) == QRect(1280 - 356, top + 16, 340, 96);
    })) << frame.x()
        << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " (work area top " << top << ")";
    EXPECT_EQ(activeWindow(*s_server), terminal.toULong(nullptr, 16));
    screenshot(*s_server, QStringLiteral("notice-offer"));

    s_server->xdotool({QStringLiteral("mousemove"), QString::number(copy->x()), QString::number(copy->y()),
                       QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return output().contains(QLatin1String("received")); })) << output().toStdString();
    EXPECT_EQ(activeWindow(*s_server), terminal.toULong(nullptr, 16));
    QString uris;
    EXPECT_TRUE(waitUntil([&] {
        uris = s_server->run({QStringLiteral("xclip"), QStringLiteral("-o"), QStringLiteral("-selection"),
                              QStringLiteral("clipboard"), QStringLiteral("-t"), QStringLiteral("text/uri-list")});
        return uris.contains(QUrl::fromLocalFile(received).toString(QUrl::FullyEncoded));
    })) << uris.toStdString();
    screenshot(*s_server, QStringLiteral("notice-done"));
}

TEST_F(FileToastOnX11Test, ADockReservingTheTopOfTheScreenPushesTheNoticeBelowIt)
{
    // A dock: an xterm that reserves the top 30 pixels through _NET_WM_STRUT.
    const QString dock = startTerminal(QStringLiteral("dock"), QStringLiteral("200x2+0+0"));
    ASSERT_FALSE(dock.isEmpty());
    s_server->run({QStringLiteral("xprop"), QStringLiteral("-id"), dock, QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT"),
                   QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT"), QStringLiteral("0,0,30,0")});
    ASSERT_TRUE(waitUntil([&] { return x11tests::workAreaTop(*s_server) == 30; })) << x11tests::workAreaTop(*s_server);

    const QString file = home.file(QStringLiteral("a.txt"));
    QFile empty(file);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(offer({file})) << output().toStdString();
    std::optional<x11tests::XWindow> panel = x11tests::findWindowNamed(*s_server, panelTitle);
    ASSERT_TRUE(panel);
    QRect frame;
    EXPECT_TRUE(waitUntil([&] { return (frame = x11tests::placed(*s_server, panel->id)) == QRect(1280 - 356, 46, 340, 96); }))
        << frame.x() << "," << frame.y();
    screenshot(*s_server, QStringLiteral("notice-below-dock"));
}

// The notice's other looks on X11, each left as a screenshot with the pointer resting on the card
// (which keeps it up): downloading at 42 %, a failed receive, and long names cut in their places.
TEST_F(FileToastOnX11Test, DownloadingFailedAndLongNamesAsTheyLookOnX11)
{
    const QString file = home.file(QStringLiteral("年度总结.key"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QString longFile = home.file(QStringLiteral("二〇二六年第四季度各地区销售数据与市场分析汇总报告（最终修订版）.xlsx"));
    ASSERT_TRUE(QFile(longFile).open(QIODevice::WriteOnly));
    const struct {
        const char* name;
        QString option;
        QString device;
        QStringList files;
        const char* said;  // what the helper says once the click's state shows; none: no click
    } scenes[] = {
        {"notice-downloading", QStringLiteral("--progress=42"), QStringLiteral("工作室的电脑"), {file}, "downloading"},
        {"notice-failed", QStringLiteral("--fail=对方已取消发送"), QStringLiteral("工作室的电脑"), {file}, "failed"},
        {"notice-long-names", {}, QStringLiteral("设计部门会议室里那台很旧的 Windows 台式电脑"), {longFile, file}, nullptr},
    };
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::optional<QPoint> copy = offer(scene.files, scene.device, scene.option);
        ASSERT_TRUE(copy) << output().toStdString();
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(copy->x()), QString::number(copy->y())});
        if (scene.said) {
            s_server->xdotool({QStringLiteral("click"), QStringLiteral("1")});
            ASSERT_TRUE(waitUntil([&] { return output().contains(QLatin1String(scene.said)); })) << output().toStdString();
        }
        screenshot(*s_server, QLatin1String(scene.name));
        // The notice is still up.
        EXPECT_TRUE(x11tests::findWindowNamed(*s_server, panelTitle));
        s_server->kill(helperPID);
    }
}

}  // namespace FileToastOnX11
