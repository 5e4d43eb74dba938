#include "ProgramOnX11.h"
#include "XServerSuite.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "../Extraction/ZipFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>

namespace real_input {

// The program from its bundle on an X server of the test's own, with a private HOME, the given
// configuration and one desktop entry naming xterm "org.example.Terminal"; driven with xdotool as
// a user would.
class RealInputScenario : public XServerSuite {
protected:
    void SetUp() override
    {
        XServerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_app.processId()), SIGTERM);
            EXPECT_TRUE(m_app.waitForFinished(10000));
        }
        if (s_server) s_server->endClients();
    }

    // Starts the program with `config` (the configuration document, merged over the defaults) and
    // waits until its event tap runs.
    void start(const QJsonObject& config)
    {
        const QString program = QDir(QCoreApplication::applicationDirPath())
                                    .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
        ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
        const QString configFolder = m_home.path() + QStringLiteral("/config");
        ASSERT_TRUE(QDir().mkpath(configFolder + QStringLiteral("/Tovrane")));
        QFile defaults(configFolder + QStringLiteral("/Tovrane/com.tovrane.Tovrane.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        const QByteArray document = QJsonDocument(config).toJson(QJsonDocument::Compact);
        defaults.write(
            QJsonDocument(QJsonObject{{QStringLiteral("config.v1"),
                                       QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(document.toBase64())}}}})
                .toJson());
        defaults.close();

        const QString data = m_home.path() + QStringLiteral("/data");
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/applications")));
        QFile entry(data + QStringLiteral("/applications/org.example.Terminal.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nExec=xterm\nName=Terminal\nStartupWMClass=XTerm\n");
        entry.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), s_server->display());
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_home.path() + QStringLiteral("/none"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
        const QString runtime = m_home.path() + QStringLiteral("/runtime");
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::SeparateChannels);
        m_app.start(program, {});
        ASSERT_TRUE(m_app.waitForStarted());
        ASSERT_TRUE(x11tests::programLogged(m_app, m_log, QStringLiteral("事件拦截已启动")))
            << x11tests::programOutcome(m_app, m_log);
    }

    // Whether the program's log holds `text`, waiting for it up to 10 s.
    bool logged(const QString& text)
    {
        return waitUntil([&] {
            m_log += QString::fromUtf8(m_app.readAllStandardError());
            return m_log.contains(text);
        });
    }

    // The program's windows on screen.
    int visibleWindows()
    {
        const QString out = s_server->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                               QString::number(m_app.processId())});
        return int(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }

    // A window's frame on the screen, as xdotool reads it.
    QRect geometryOf(const QString& window)
    {
        QRect frame;
        for (const QString& line :
             s_server->xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(u'\n')) {
            const QString value = line.section(u'=', 1);
            if (line.startsWith(QLatin1String("X="))) frame.moveLeft(value.toInt());
            if (line.startsWith(QLatin1String("Y="))) frame.moveTop(value.toInt());
            if (line.startsWith(QLatin1String("WIDTH="))) frame.setWidth(value.toInt());
            if (line.startsWith(QLatin1String("HEIGHT="))) frame.setHeight(value.toInt());
        }
        return frame;
    }

    // The program's one window on screen.
    QString ownVisibleWindow()
    {
        return s_server
            ->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(m_app.processId())})
            .trimmed();
    }

    // An xterm running `cat > file`, in front; the file's path.
    QString startCat()
    {
        const QString file = m_home.path() + QStringLiteral("/typed.txt");
        const int term = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-e"), QStringLiteral("sh"),
                                          QStringLiteral("-c"), QStringLiteral("exec cat > '%1'").arg(file)});
        EXPECT_TRUE(waitUntil([&] {
            const QString active = s_server->xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
                                       .trimmed();
            return active == QString::number(term);
        }));
        // The program follows the front application.
        EXPECT_TRUE(logged(QStringLiteral("前台应用程序：Terminal")));
        return file;
    }
    static QString contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TempFolder m_home;
    QProcess m_app;
    QString m_log;
};

// The default clipboard shortcut (Win+V, Super+V on X11) opens the panel through the grab, and a
// double tap of Control, seen from raw events alone, shows the file search panel.
TEST_F(RealInputScenario, TheClipboardShortcutOpensThePanelAndDoubleControlIsSeen)
{
    start({});
    const int before = visibleWindows();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+v")});
    EXPECT_TRUE(waitUntil([&] { return visibleWindows() > before; })) << m_log.toStdString();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+v")});
    EXPECT_TRUE(waitUntil([&] { return visibleWindows() == before; }));

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl"), QStringLiteral("ctrl")});
    EXPECT_TRUE(waitUntil([&] { return visibleWindows() > before; })) << m_log.toStdString();
}

// The search panel shown by a double tap of Control: a real window on every desktop, kept above
// the terminal, with the keyboard; a click into the terminal hides it and the terminal has the
// keyboard again.
TEST_F(RealInputScenario, DoubleControlShowsTheSearchPanelWithTheKeyboardAndAClickOutsideGivesItBack)
{
    start({});
    const QString typed = startCat();
    const QString terminal = s_server->xdotool({QStringLiteral("getactivewindow")}).trimmed();
    ASSERT_FALSE(terminal.isEmpty());
    ASSERT_EQ(visibleWindows(), 0);
    // In the top-left corner, beside the panel (which grows downwards with its results).
    s_server->xdotool(
        {QStringLiteral("windowmove"), QStringLiteral("--sync"), terminal, QStringLiteral("0"), QStringLiteral("0")});

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl"), QStringLiteral("ctrl")});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows() == 1; })) << m_log.toStdString();
    const QString panel = ownVisibleWindow();
    EXPECT_TRUE(waitUntil([&] { return s_server->xdotool({QStringLiteral("getactivewindow")}).trimmed() == panel; }));
    EXPECT_TRUE(s_server->run({QStringLiteral("xprop"), QStringLiteral("-id"), panel, QStringLiteral("_NET_WM_DESKTOP")})
                    .contains(QLatin1String("4294967295")));
    EXPECT_TRUE(s_server->run({QStringLiteral("xprop"), QStringLiteral("-id"), panel, QStringLiteral("_NET_WM_STATE")})
                    .contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    const QString stacking = s_server->run(
        {QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    EXPECT_GT(stacking.indexOf(QString::number(panel.toULongLong(), 16)),
              stacking.indexOf(QString::number(terminal.toULongLong(), 16)))
        << stacking.toStdString();

    // Typing goes to the panel, not to the terminal.
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("zz")});

    // A click into the terminal where the panel does not cover it: the panel goes and the terminal
    // types again.
    const QRect panelFrame = geometryOf(panel);
    const QRect terminalFrame = geometryOf(terminal);
    std::optional<QPoint> outside;
    for (const QPoint corner : {terminalFrame.topLeft() + QPoint(10, 10), terminalFrame.bottomLeft() + QPoint(10, -10)})
        if (corner.x() < panelFrame.left()) {
            outside = corner;
            break;
        }
    ASSERT_TRUE(outside);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(outside->x()), QString::number(outside->y()),
                       QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return visibleWindows() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return s_server->xdotool({QStringLiteral("getactivewindow")}).trimmed() == terminal; }))
        << s_server->xdotool({QStringLiteral("getactivewindow")}).toStdString() << " terminal " << terminal.toStdString()
        << " at " << outside->x() << "," << outside->y() << " panel " << panelFrame.x() << "," << panelFrame.y() << " "
        << panelFrame.width() << "×" << panelFrame.height();
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("ok\n")});
    EXPECT_TRUE(waitUntil([&] { return contents(typed) == QStringLiteral("ok\n"); })) << contents(typed).toStdString();
}

// With the screen split into two monitors, the command shows the panel on the one under the
// pointer, and a visible panel moves to the other when the pointer is there.
TEST_F(RealInputScenario, TheCommandShowsThePanelOnTheMonitorUnderThePointer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty()) GTEST_SKIP() << "xrandr is not installed";
    const QString screen = s_server->run({QStringLiteral("xrandr"), QStringLiteral("--listmonitors")});
    // "0: +screen 1440/381x900/238+0+0  screen": the output's name and its size.
    const QStringList fields = screen.section(u'\n', 1, 1).simplified().split(u' ');
    ASSERT_GE(fields.size(), 4) << screen.toStdString();
    const QString output = fields.last();
    const int width = fields[2].section(u'/', 0, 0).toInt();
    const int height = fields[2].section(u'x', 1).section(u'/', 0, 0).toInt();
    ASSERT_GT(width, 0);
    const int half = width / 2;
    s_server->run({QStringLiteral("xrandr"), QStringLiteral("--setmonitor"), QStringLiteral("Left"),
                   QStringLiteral("%1/100x%2/100+0+0").arg(half).arg(height), output});
    s_server->run({QStringLiteral("xrandr"), QStringLiteral("--setmonitor"), QStringLiteral("Right"),
                   QStringLiteral("%1/100x%2/100+%1+0").arg(half).arg(height), QStringLiteral("none")});
    struct Restore {
        XServer* server;
        ~Restore()
        {
            for (const char* monitor : {"Left", "Right"})
                server->run({QStringLiteral("xrandr"), QStringLiteral("--delmonitor"), QLatin1String(monitor)});
        }
    } restore{s_server};

    start({});
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(half + half / 2), QStringLiteral("300")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl"), QStringLiteral("ctrl")});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows() == 1; })) << m_log.toStdString();
    const QString panel = ownVisibleWindow();
    QRect frame = geometryOf(panel);
    EXPECT_EQ(frame.x() + frame.width() / 2, half + half / 2) << frame.x();

    s_server->xdotool({QStringLiteral("mousemove"), QString::number(half / 2), QStringLiteral("300")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl"), QStringLiteral("ctrl")});
    EXPECT_TRUE(waitUntil([&] {
        frame = geometryOf(panel);
        return frame.x() + frame.width() / 2 == half / 2;
    })) << frame.x();
    EXPECT_EQ(visibleWindows(), 1);
}

// Only two taps of Control within the interval show the panel: one tap, Control+C, or two taps too
// far apart do not, and each reaches the terminal as it was typed.
TEST_F(RealInputScenario, OnlyADoubleTapOfControlWithinTheIntervalShowsThePanel)
{
    start({});
    // The terminal takes Control+C as a character.
    const QString typed = m_home.path() + QStringLiteral("/typed.txt");
    const int term = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("stty -isig; exec cat > '%1'").arg(typed)});
    ASSERT_TRUE(waitUntil([&] {
        return s_server->xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")}).trimmed()
               == QString::number(term);
    }));
    ASSERT_TRUE(logged(QStringLiteral("前台应用程序：Terminal")));

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl")});
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("a")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("900"), QStringLiteral("ctrl"),
                       QStringLiteral("ctrl")});
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("b\n")});
    // Everything reached the terminal, in order; by then the engine had seen every key.
    EXPECT_TRUE(waitUntil([&] {
        return contents(typed)
               == QStringLiteral("a\x03"
                                 "b\n");
    })) << contents(typed).toStdString();
    EXPECT_EQ(visibleWindows(), 0);

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl"), QStringLiteral("ctrl")});
    EXPECT_TRUE(waitUntil([&] { return visibleWindows() == 1; })) << m_log.toStdString();
}

// A claimed combination whose action is off for the front application (the terminal is excluded)
// reaches the terminal unchanged through the replay, and a key nobody claims reaches it directly.
TEST_F(RealInputScenario, AClaimedCombinationWhoseActionIsOffReachesTheTerminalUnchanged)
{
    start({{QStringLiteral("keyboard"),
            QJsonObject{{QStringLiteral("excludedApps"), QJsonArray{QStringLiteral("org.example.Terminal")}}}}});
    const QString file = startCat();
    const int before = visibleWindows();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+v"), QStringLiteral("x"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return contents(file) == QStringLiteral("vx\n"); })) << contents(file).toStdString();
    EXPECT_EQ(visibleWindows(), before);  // no panel
}

// The back button set to the clipboard history: `xdotool click 8` opens the panel.
TEST_F(RealInputScenario, TheBackButtonPerformsItsConfiguredAction)
{
    start(
        {{QStringLiteral("mouse"), QJsonObject{{QStringLiteral("backButton"),
                                                QJsonObject{{QStringLiteral("action"), QStringLiteral("clipboardHistory")}}}}}});
    const int before = visibleWindows();
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("8")});
    EXPECT_TRUE(waitUntil([&] { return visibleWindows() > before; })) << m_log.toStdString();
}

// The back button set to a recorded shortcut (Ctrl+T: T is 17, Ctrl 1) types exactly those keys
// into the terminal: Ctrl+T is the control character 0x14 there, where Super+T would be a "t".
TEST_F(RealInputScenario, TheBackButtonSetToAShortcutTypesThoseKeys)
{
    const QJsonObject ctrlT{{QStringLiteral("keyCode"), 17}, {QStringLiteral("modifiers"), 1}};
    start({{QStringLiteral("mouse"),
            QJsonObject{{QStringLiteral("backButton"), QJsonObject{{QStringLiteral("action"), QStringLiteral("shortcut")},
                                                                   {QStringLiteral("shortcut"), ctrlT}}}}}});
    // The terminal in raw mode, so that a control character is written at once.
    const QString file = m_home.path() + QStringLiteral("/raw.txt");
    const int term = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("stty raw -echo; exec cat > '%1'").arg(file)});
    ASSERT_TRUE(waitUntil([&] {
        return s_server->xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")}).trimmed()
               == QString::number(term);
    }));
    ASSERT_TRUE(logged(QStringLiteral("前台应用程序：Terminal")));
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("8")});
    EXPECT_TRUE(waitUntil([&] { return !contents(file).isEmpty(); })) << m_log.toStdString();
    EXPECT_EQ(contents(file).toStdString(), "\x14");
}

namespace {

// A Word document whose one paragraph is `text`.
QByteArray wordDocument(const QByteArray& text)
{
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                           "<w:p><w:r><w:t>"
                           + text + "</w:t></w:r></w:p></w:body></w:document>";
    return zip_fixtures::archive({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", xml}});
}

// A one-page PDF with one line of `text` (Latin letters and spaces), written by hand.
QByteArray onePagePdf(const QByteArray& text)
{
    const QByteArray stream = "BT /F1 18 Tf 72 720 Td (" + text + ") Tj ET";
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.append(int(out.size()));
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
    object("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int xref = int(out.size());
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

// End to end through the real indexes: a home folder holding a Word document and a PDF that share
// a word found nowhere else; once indexed, typing the word into the panel (double Control, then
// the scope of files and contents) shows both documents in the "文件内容" section. The panel
// grows to hold the section and its two rows; the screen is kept in build/screenshots/search/x11/.
TEST_F(RealInputScenario, TypingAWordOfTwoDocumentsShowsBothUnderFileContents)
{
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        GTEST_SKIP() << "ImageMagick's import is not installed";
    const QByteArray word = "quokkaplum";
    ASSERT_TRUE(QDir().mkpath(m_home.path() + QStringLiteral("/Documents")));
    for (const auto& [name, bytes] :
         {std::pair(QStringLiteral("/Documents/季度总结.docx"), wordDocument("Notes about the " + word + " budget")),
          std::pair(QStringLiteral("/Documents/会议记录.pdf"), onePagePdf("Minutes on the " + word + " plan"))}) {
        QFile file(m_home.path() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    start(QJsonObject{{QStringLiteral("fileSearch"), QJsonObject{{QStringLiteral("activated"), true}}}});

    // Shown, then the scope with contents (one step back from files), then the word.
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl"), QStringLiteral("ctrl")});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows() == 1; })) << m_log.toStdString();
    const QString panel = ownVisibleWindow();
    ASSERT_TRUE(waitUntil([&] { return s_server->xdotool({QStringLiteral("getactivewindow")}).trimmed() == panel; }));
    const int emptyHeight = geometryOf(panel).height();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")});

    // The word is typed once the content index has read both documents' text (its round ends
    // with the count of files that have content).
    static const QRegularExpression readAll(QStringLiteral("内容索引：读完了，共 (\\d+) 个文件有内容"));
    ASSERT_TRUE(waitUntil(
        [&] {
            m_log += QString::fromUtf8(m_app.readAllStandardError());
            for (auto match = readAll.globalMatch(m_log); match.hasNext();)
                if (match.next().captured(1).toInt() >= 2) return true;
            return false;
        },
        std::chrono::minutes(2)))
        << m_log.toStdString();
    s_server->xdotool({QStringLiteral("type"), QString::fromLatin1(word)});

    // Both rows and the section header are there: 8 + 26 + 2 × 46 more than the empty panel.
    const bool grown = waitUntil([&] { return geometryOf(panel).height() >= emptyHeight + 8 + 26 + 2 * 46; },
                                 std::chrono::seconds(30));
    m_log += QString::fromUtf8(m_app.readAllStandardError());
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/search/x11"));
    QDir().mkpath(folder);
    const QString shot = folder + QStringLiteral("/end-to-end-file-contents.png");
    QFile::remove(shot);
    s_server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), shot});
    ASSERT_TRUE(grown) << "panel " << geometryOf(panel).height() << " from " << emptyHeight << "\n" << m_log.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

}  // namespace real_input
