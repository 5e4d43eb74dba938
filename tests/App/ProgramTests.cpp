// The program itself, started from its bundle with every folder it uses made temporary.
#include "Base/Log.h"
#include "support/TempFolder.h"
#include "Shared/AppBundle.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace {

// Each wait below ends at the event it waits for (a line on standard error, the program's end);
// this bound only stops a program that hangs, and is far beyond what a slow machine or a
// sanitizer build needs.
constexpr int hangGuardMs = 120'000;

class ProgramRun {
public:
    ProgramRun(const TempFolder& home, const QStringList& arguments, const QString& platform = QStringLiteral("offscreen"),
               const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("TMPDIR"), home.file(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        QDir().mkpath(home.file(QStringLiteral("tmp")));
        process.setProcessEnvironment(env);
        process.start(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"), arguments);
        timer.start();
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(hangGuardMs);
        }
    }
    // Waits until standard error holds `text`; false when the program ended (or hung) first.
    bool waitForError(const QString& text)
    {
        QElapsedTimer wait;
        wait.start();
        while (!error.contains(text) && wait.elapsed() < hangGuardMs) {
            process.waitForReadyRead(100);
            error += QString::fromUtf8(process.readAllStandardError());
            if (process.state() == QProcess::NotRunning) {
                error += QString::fromUtf8(process.readAllStandardError());
                break;
            }
        }
        return error.contains(text);
    }
    // Waits for the program's end; false when it hung.
    bool finish()
    {
        const bool done = process.waitForFinished(hangGuardMs);
        error += QString::fromUtf8(process.readAllStandardError());
        output += QString::fromUtf8(process.readAllStandardOutput());
        return done;
    }

    QProcess process;
    QElapsedTimer timer;
    QString error;
    QString output;
};

// The program logs its permission summary at the end of its launch.
const QString launched = QStringLiteral("权限状态：");

}  // namespace

TEST(Program, StartsKeepsRunningAndEndsWithStatusZeroOnSigterm)
{
    TempFolder home;
    ProgramRun run(home, {});
    ASSERT_TRUE(run.waitForError(launched)) << run.error.toStdString();
    EXPECT_EQ(run.process.state(), QProcess::Running);
    ::kill(pid_t(run.process.processId()), SIGTERM);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.error.toStdString();
    // The sharing identity made at this first start is written while the start goes on, and on
    // disk by the end, owner-only, even though sharing stayed off.
    QFile identity(home.file(QStringLiteral("data/Tovrane/Sync/identity.json")));
    EXPECT_EQ(identity.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    ASSERT_TRUE(identity.open(QIODevice::ReadOnly));
    EXPECT_TRUE(identity.readAll().contains("deviceID")) << "a whole identity";
}

TEST(Program, AtRestTheProgramMapsNoDocumentOrRecognitionLibrary)
{
    // PDF files and images are read by the worker processes, which load those libraries from the
    // bundle's modules; the program itself maps them only when a preview draws a PDF page. The
    // media library (and the sound server's client it brings) waits for the first sound or media
    // preview, the cryptography and ZIP libraries for the first call into them, Avahi for sharing,
    // the MP3 decoder for the first sound clip, SQLite and libdeflate for the content index, and
    // the Wayland client library for a Wayland session; Qt's SVG library (and the module over it)
    // for the first symbol drawn; Qt Network (and the module over it) for the first update request.
    TempFolder home;
    ProgramRun run(home, {});
    ASSERT_TRUE(run.waitForError(launched)) << run.error.toStdString();
    ASSERT_TRUE(run.waitForError(QStringLiteral("剪贴板历史已载入：0 项"))) << run.error.toStdString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(run.process.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    for (const char* library : {"libtesseract", "liblept", "libpoppler", "libtovrane_text_engines", "libtovrane_pdf_pages",
                                "libQt6Multimedia", "libpulse", "libtovrane_media_player", "libtovrane_sound_output", "libcrypto",
                                "libzip", "libavahi", "libmpg123", "libsqlite3", "libdeflate"})
        EXPECT_FALSE(mapped.contains(QLatin1String(library))) << library;
    for (const char* library :
         {"libwayland-client", "libQt6Svg", "libtovrane_svg_drawing", "libQt6Network", "libtovrane_network"})
        EXPECT_FALSE(mapped.contains(QLatin1String(library))) << library;
}

TEST(Program, ItsModulesAreTheBundlesOwnWhateverFolderTheLoaderSearchesFirst)
{
    // A folder on LD_LIBRARY_PATH holding files with the modules' names (here not even libraries)
    // stands in for none of them: the program opens its modules by their path in its bundle.
    TempFolder home;
    QDir().mkpath(home.file(QStringLiteral("libs")));
    for (const char* module : {"libtovrane_text_engines.so", "libtovrane_pdf_pages.so"}) {
        QFile standIn(home.file(QStringLiteral("libs/") + QLatin1String(module)));
        ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
        standIn.write("not a library\n");
    }
    // One page whose text is drawn in a standard font.
    const QByteArray content = "BT /F1 24 Tf 72 720 Td (words from the page) Tj ET";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(table) + "\n%%EOF\n";
    QFile file(home.file(QStringLiteral("page.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();

    QProcessEnvironment libraries;
    libraries.insert(QStringLiteral("LD_LIBRARY_PATH"), home.file(QStringLiteral("libs")));
    ProgramRun run(home, {QStringLiteral("--extract-pdf-text"), file.fileName()}, QStringLiteral("offscreen"), libraries);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.process.exitCode(), 0) << run.error.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("words from the page")))
        << run.output.toStdString() << run.error.toStdString();
}

TEST(Program, AFifoInPlaceOfTheConfigurationOrTheIdentityHoldsNeitherTheStartNorTheEnd)
{
    // Both are read at start, the configuration on the main thread before the event loop runs and
    // the sharing identity while sharing is off: a FIFO in their place, which nobody writes into,
    // is refused at once and moved aside; the program starts and ends on SIGTERM as usual.
    TempFolder home;
    const QString configuration = home.file(QStringLiteral("config/Tovrane/") + QString::fromLatin1(Log::subsystem)
                                            + QStringLiteral(".json"));
    const QString identity = home.file(QStringLiteral("data/Tovrane/Sync/identity.json"));
    for (const QString& fifo : {configuration, identity}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).absolutePath()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    ProgramRun run(home, {});
    ASSERT_TRUE(run.waitForError(launched)) << run.error.toStdString();
    EXPECT_TRUE(run.waitForError(QStringLiteral("剪贴板共享身份文件无法使用（读取 ") + identity)) << run.error.toStdString();
    ::kill(pid_t(run.process.processId()), SIGTERM);
    ASSERT_TRUE(run.finish()) << run.error.toStdString();
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.error.toStdString();
    EXPECT_TRUE(run.error.contains(QStringLiteral("用户设置无法读取（读取 ") + configuration)) << run.error.toStdString();
    EXPECT_TRUE(QFileInfo(configuration + QStringLiteral(".damaged")).exists());
    EXPECT_EQ(
        QDir(QFileInfo(identity).absolutePath()).entryList({QStringLiteral("identity.json.damaged-*")}, QDir::System).size(), 1);
}

TEST(Program, ASecondLaunchHandsOverAndEndsAtOnce)
{
    TempFolder home;
    ProgramRun first(home, {});
    ASSERT_TRUE(first.waitForError(launched)) << first.error.toStdString();
    ProgramRun second(home, {QStringLiteral("--show-settings")});
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(second.process.exitCode(), 0) << second.error.toStdString();
    EXPECT_FALSE(second.error.contains(launched));  // it never launched
    EXPECT_TRUE(first.waitForError(QStringLiteral("再次启动"))) << first.error.toStdString();
    ::kill(pid_t(first.process.processId()), SIGTERM);
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.process.exitCode(), 0);
}

TEST(Program, TheExtractionWorkerAndTheTransferProcessEndWithTheirInputAndTouchNothing)
{
    // The transfer process ends with status 2 when its input holds no whole request.
    for (const auto& [name, status] :
         {std::pair{QStringLiteral("--extract-worker"), 0}, std::pair{QStringLiteral("--network-transfer"), 2}}) {
        SCOPED_TRACE(name.toStdString());
        TempFolder home;
        ProgramRun run(home, {name});
        run.process.closeWriteChannel();  // no request: the process's input ends at once
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.process.exitCode(), status) << run.error.toStdString();
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Tovrane"))));  // no instance lock
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("data"))));  // no data folder
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("config"))));
    }
}

TEST(Program, HelpVersionAndUnknownSwitchesEndAtOnceAndTouchNothing)
{
    const QString version = AppBundle::at(TestPaths::bundle()).shortVersion().value_or(QString());
    ASSERT_FALSE(version.isEmpty());
    const struct {
        QStringList arguments;
        int status;
        QString output;  // a line standard output holds
        QString error;  // text standard error holds
    } cases[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("  --self-test-keyboard      run this group of the self-test alone"), {}},
        {{QStringLiteral("-h")}, 0, QStringLiteral("  -h, --help                print these switches and exit"), {}},
        {{QStringLiteral("--show-settings"), QStringLiteral("--version")}, 0, QStringLiteral("Tovrane ") + version, {}},
        {{QStringLiteral("--bogus")}, 2, {}, QStringLiteral("Tovrane: unknown switch '--bogus'")},
        {{QStringLiteral("--show-settings"), QStringLiteral("--self-test=1")},
         2,
         {},
         QStringLiteral("unknown switch '--self-test=1'")},
        {{QStringLiteral("--self-test-file-dialog"), QStringLiteral("/tmp")},
         2,
         {},
         QStringLiteral("switch '--self-test-file-dialog' needs 2 values after it")},
        // Still accepted: the extraction worker, beside one of Qt's switches; it ends with its input.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--extract-worker")}, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        TempFolder home;
        ProgramRun run(home, c.arguments);
        run.process.closeWriteChannel();
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), c.status) << run.error.toStdString();
        if (!c.output.isEmpty()) {
            EXPECT_TRUE(run.output.split(u'\n').contains(c.output)) << run.output.toStdString();
        }
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(run.error.contains(c.error)) << run.error.toStdString();
        }
        if (c.status != 0) {
            EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
        }
        EXPECT_FALSE(run.error.contains(launched));
        // No instance lock, no data or settings: only the empty temporary folder the run made.
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("tmp")});
        EXPECT_TRUE(QDir(home.file(QStringLiteral("tmp"))).isEmpty());
    }
}

TEST(Program, TheSelfTestSkipsWhatThisBuildLacksAndEndsWithTheSummaryForTools)
{
    // A fresh home: no Downloads folder until the run makes its own.
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--self-test")});
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.process.exitCode(), 0) << run.output.toStdString();
    EXPECT_GE(run.timer.elapsed(), 1400);
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5) << run.output.toStdString();
    EXPECT_TRUE(lines.front() == QStringLiteral("Tovrane 自测开始。键盘类型：Windows 键盘")
                || lines.front() == QStringLiteral("Tovrane 自测开始。键盘类型：Mac 键盘"))
        << run.output.toStdString();
    // The file search group on the simulated Finder and the program's own panel.
    EXPECT_TRUE(lines.contains(QStringLiteral("— 文件搜索（F1）"))) << run.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 左键点一条照常打开"))) << run.output.toStdString();
    EXPECT_TRUE(QDir(home.file(QStringLiteral("Desktop")))
                    .entryList({QStringLiteral("Tovrane自测-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("✅ 按访达里显示的名字（"))
               && line.endsWith(QStringLiteral("搜到个人文件夹里的“下载”"));
    })) << run.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("Downloads"))));
    // The window group on the simulated Finder's window: seven shortcut checks on one screen.
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ Win+← 分到左半边"))) << run.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("没有左右相邻的两块屏幕，跳过拖动测试"))) << run.output.toStdString();
    EXPECT_TRUE(lines[lines.size() - 5].startsWith(QStringLiteral("Win+D（显示桌面）：程序坞接口")));
    EXPECT_TRUE(lines[lines.size() - 4].startsWith(QStringLiteral("Win+L（锁屏）：锁屏接口")));
    // The drag test's checks that did not run, counted with their reason.
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("跳过 21 项：没有左右相邻的两块屏幕")) << run.output.toStdString();
    // Win+S reaches the simulated Spotlight through the program's own shortcut.
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ Win+S 打开聚焦搜索"))) << run.output.toStdString();
    // The settings window comes over the simulated Finder, and the works page's avatar passes.
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 正在用别的程序时，设置窗口到最前面"))) << run.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 放着声音换到别的页：声音停下，头像不再动"))) << run.output.toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(QStringLiteral("自测结束：通过 ")));
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("失败 0 项，跳过 21 项")));
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral(" passed, 0 failed, 21 skipped"))) << run.output.toStdString();
    EXPECT_EQ(run.output.count(QStringLiteral("❌")), 0) << run.output.toStdString();
    // Its throw-away history went with it; the real one was never made.
    // (The private runtime folder is the temporary folder the program uses.)
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("Tovrane自测剪贴板-*")}).isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("data/Tovrane/Clipboard/history.json"))));
}

TEST(Program, TheGuidedTestWalksTheGuideOnTheSimulatedSystemSettingsAndKeepsItsPicturesPrivate)
{
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--guide-test")});
    ASSERT_TRUE(run.finish());
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << run.output.toStdString();
    EXPECT_EQ(run.process.exitCode(), 0) << run.output.toStdString();
    EXPECT_EQ(lines.front(), QStringLiteral("授权引导自测开始"));
    EXPECT_EQ(run.output.count(QStringLiteral("❌")), 0) << run.output.toStdString();
    EXPECT_GT(run.output.count(QStringLiteral("✅")), 10) << run.output.toStdString();
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral(" passed, 0 failed"))) << run.output.toStdString();
    // The pictures went into the private temporary folder (here the runtime folder).
    const QString shots = home.file(QStringLiteral("Tovrane引导自测"));
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("浮窗截图在 ") + shots)) << run.output.toStdString();
    EXPECT_TRUE(QFile::exists(shots + QStringLiteral("/1-辅助功能.png")));
    EXPECT_EQ(QFile::permissions(shots) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther | QFile::ExeGroup),
              QFile::Permissions());
}

TEST(Program, TheWindowSelfTestRunsTheShortcutsOnOneScreenAndSkipsTheDragTest)
{
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--self-test-window")});
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.process.exitCode(), 0) << run.output.toStdString();
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected{QStringLiteral("✅ Win+← 分到左半边"),
                               QStringLiteral("✅ Win+↑ 左半边变成左上四分之一"),
                               QStringLiteral("✅ Win+↓ 回到左半边"),
                               QStringLiteral("✅ Win+→ 恢复原来的大小和位置"),
                               QStringLiteral("✅ Win+↑ 最大化"),
                               QStringLiteral("✅ Win+↓ 从最大化恢复"),
                               QStringLiteral("✅ Win+Shift+↑ 拉到和屏幕一样高"),
                               QStringLiteral("没有左右相邻的两块屏幕，跳过拖动测试"),
                               QStringLiteral("跳过 21 项：没有左右相邻的两块屏幕"),
                               QStringLiteral("7 passed, 0 failed, 21 skipped")};
    for (const QString& line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("移到另一块屏幕"))) << "one screen";
    // The test's folder went with it.
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("Tovrane分屏自测-*")}).isEmpty());
}

TEST(Program, OnTwoScreensSideBySideTheWindowSelfTestMovesTheWindowAcrossAndBack)
{
    TempFolder home;
    // Two screens of the offscreen platform, the second to the right of the first.
    QFile screens(home.file(QStringLiteral("screens.json")));
    ASSERT_TRUE(screens.open(QIODevice::WriteOnly));
    screens.write(R"({"screens": [
        {"name": "Left", "x": 0, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "Right", "x": 1440, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screens.close();
    ProgramRun run(home, {QStringLiteral("--self-test-window")}, QStringLiteral("offscreen:configfile=") + screens.fileName());
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.process.exitCode(), 0) << run.output.toStdString();
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : {QStringLiteral("✅ Win+Shift+→ 移到另一块屏幕"), QStringLiteral("✅ Win+Shift+← 移回来"),
                                QStringLiteral("✅ Win+Shift+↑ 拉到和屏幕一样高")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("没有左右相邻的两块屏幕"))) << "the pair is found";
    // The drag scenarios run on the pair (the window follows the drags and ends unsnapped).
    for (const QString& line :
         {QStringLiteral("✅ 直接拖过交界，光标进入另一块屏幕"), QStringLiteral("✅ 松手位置跨屏时，不提交旧屏吸附")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << run.output.toStdString();
}

TEST(Program, TheKeyboardSelfTestPassesEveryTextEditingKey)
{
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--self-test-keyboard")});
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.process.exitCode(), 0) << run.output.toStdString();
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), QStringLiteral("26 passed, 0 failed")) << run.output.toStdString();
}

TEST(Program, TheTerminalSelfTestPastesIntoTheSimulatedTerminalOnARealPseudoTerminal)
{
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--self-test-terminal")});
    ASSERT_TRUE(run.finish());
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), QStringLiteral("— 终端粘贴原始字节"));
    EXPECT_EQ(lines.filter(QStringLiteral("✅ 原生粘贴：")).size(), 9) << run.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ Ctrl+Shift+V：\"ls -l\""))) << run.output.toStdString();
    EXPECT_EQ(lines.back(), QStringLiteral("36 passed, 0 failed")) << run.output.toStdString();
    EXPECT_EQ(run.process.exitCode(), 0) << run.output.toStdString();
    // The work folder went with the run.
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("tovrane-terminal-*")}).isEmpty());
}

TEST(Program, TheCompositionSelfTestKeepsTheMarkedTextInTheClipboardSearch)
{
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--self-test-composition")});
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.process.exitCode(), 0) << run.output.toStdString();
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 剪贴板搜索：刷新期间保留组字和焦点"))) << run.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 剪贴板搜索：确认汉字后按已上屏内容搜索"))) << run.output.toStdString();
    EXPECT_EQ(run.output.count(QStringLiteral("❌")), 0) << run.output.toStdString();
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("Tovrane自测剪贴板-*")}).isEmpty());
}

TEST(Program, TheWorksPageSelfTestPassesEveryAvatarCheckOnTheVirtualSoundSink)
{
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--self-test-corvel")});
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.process.exitCode(), 0) << run.output.toStdString() << run.error.toStdString();
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << run.error.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("— “Corvel计划”页的头像"))) << run.output.toStdString();
    EXPECT_EQ(lines.back(), QStringLiteral("7 passed, 0 failed")) << run.output.toStdString() << run.error.toStdString();
}

TEST(Program, TheFileSearchSelfTestPassesAndLeavesTheDesktopAndTheTrashClean)
{
    TempFolder home;
    QDir().mkpath(home.file(QStringLiteral("Downloads")));
    ProgramRun run(home, {QStringLiteral("--self-test-search")});
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.process.exitCode(), 0) << run.output.toStdString();
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), QStringLiteral("21 passed, 0 failed")) << run.output.toStdString();
    EXPECT_TRUE(QDir(home.file(QStringLiteral("Desktop")))
                    .entryList({QStringLiteral("Tovrane自测-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    // The freedesktop Trash holds neither the files nor their records.
    for (const char* part : {"data/Trash/files", "data/Trash/info"})
        EXPECT_TRUE(
            QDir(home.file(QString::fromUtf8(part))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << part;
}

TEST(Program, TheSystemSearchSelfTestOpensBluetooth)
{
    TempFolder home;
    ProgramRun run(home, {QStringLiteral("--self-test-system-search")});
    ASSERT_TRUE(run.finish());
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), QStringLiteral("1 passed, 0 failed")) << run.output.toStdString();
}

TEST(Program, TheFileDialogScriptRunsEachVariantAndRemovesItsFolder)
{
    const std::vector<std::pair<QStringList, QString>> cases{
        {{}, QStringLiteral("3 passed, 0 failed")},
        {{QStringLiteral("--from-finder")}, QStringLiteral("4 passed, 0 failed")},
        {{QStringLiteral("--isolated-summon")}, QStringLiteral("3 passed, 0 failed")},
    };
    for (const auto& [options, summary] : cases) {
        SCOPED_TRACE(options.join(' ').toStdString());
        TempFolder home;
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("TMPDIR"), home.file(QStringLiteral("tmp")));
        env.insert(QStringLiteral("TOVRANE_BUNDLE"), TestPaths::bundle());
        QDir().mkpath(home.file(QStringLiteral("tmp")));
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"),
                     QStringList{TestPaths::sourceTree() + QStringLiteral("/scripts/selftest-file-dialog")} + options);
        ASSERT_TRUE(script.waitForFinished(hangGuardMs));
        const QString output = QString::fromUtf8(script.readAllStandardOutput());
        EXPECT_EQ(script.exitCode(), 0) << output.toStdString() << QString::fromUtf8(script.readAllStandardError()).toStdString();
        const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.back(), summary) << output.toStdString();
        EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("Tovrane对话框自测-*")}).isEmpty());
    }
}
