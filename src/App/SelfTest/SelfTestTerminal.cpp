// Pasting into a terminal, byte for byte: a terminal window runs a small reader of the test's own
// that records everything the terminal delivers to it, and known texts are pasted four ways (the
// native ⌘V, Ctrl+Shift+V, and from the clipboard history with Return and with Option-1). Each paste
// must arrive as exactly one bracketed paste holding the text with its line feeds as carriage
// returns. The reader never runs what it receives.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestDetail.h"
#include "App/SelfTest/SelfTestTextInput.h"
#include "Base/WriteAll.h"
#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Accessibility.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/Processes.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/KeyStroke.h"
#include "Shared/Localization.h"
#include "Shared/PrivateTemporary.h"
#include "Shared/Synthetic.h"
#include "Shared/Window/WindowElement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QFile>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum : std::uint16_t { termKeyV = 9, termKeyReturn = 36, termKeyOne = 18 };

// The reader: raw mode, bracketed paste on, every byte of its input appended to "bytes" until
// "stop" appears or the input ends; bracketed paste off and the terminal's attributes put back on
// every way out. It never interprets what it reads.
const char* const terminalReaderScript = R"PY(import os
import select
import sys
import termios
import tty

folder = sys.argv[1]
fd = sys.stdin.fileno()
saved = termios.tcgetattr(fd)
try:
    tty.setraw(fd)
    os.write(sys.stdout.fileno(), b"\x1b[?2004hTovrane paste test: text is recorded, never executed.\r\n")
    with open(os.path.join(folder, "bytes"), "wb", buffering=0) as out:
        open(os.path.join(folder, "ready"), "wb").close()
        stop = os.path.join(folder, "stop")
        while not os.path.exists(stop):
            readable, _, _ = select.select([fd], [], [], 0.05)
            if not readable:
                continue
            data = os.read(fd, 65536)
            if not data:
                break
            view = memoryview(data)
            while view:
                view = view[out.write(view):]
finally:
    try:
        os.write(sys.stdout.fileno(), b"\x1b[?2004l\r\nTovrane paste test complete.\r\n")
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, saved)
)PY";

const QString terminalAppID = QStringLiteral("com.apple.Terminal");

// A path between single quotes for the shell: every single quote in it ends the quoting, is
// written escaped and opens it again, so that any path is passed literally.
QByteArray terminalShellQuoted(const QByteArray& path)
{
    QByteArray out = "'";
    for (const char c : path) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The folder made for the run, opened without following a link and checked to be the one made.
class TerminalWorkFolder {
public:
    explicit TerminalWorkFolder(PrivateTemporary::MadeFolder made) : m_made(std::move(made)) { }
    ~TerminalWorkFolder()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    TerminalWorkFolder(const TerminalWorkFolder&) = delete;
    TerminalWorkFolder& operator=(const TerminalWorkFolder&) = delete;

    const PrivateTemporary::MadeFolder& made() const { return m_made; }
    QString path(const QString& name) const { return m_made.path + QLatin1Char('/') + name; }

    // Writes the file in one step (a new file beside it, then renamed over it) with `mode`; an
    // error's description when it fails.
    std::optional<QString> write(const QString& name, const QByteArray& content, mode_t mode)
    {
        if (std::optional<QString> error = open()) return error;
        const QByteArray target = QFile::encodeName(name);
        const QByteArray temporary = "." + target + "." + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
        const int fd = ::openat(m_fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) return errorText(name);
        bool ok = Descriptor::writeAll(fd, content);
        ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        const int savedErrno = errno;
        ::close(fd);
        if (ok && ::renameat(m_fd, temporary.constData(), m_fd, target.constData()) == 0) return std::nullopt;
        const int failure = ok ? errno : savedErrno;
        ::unlinkat(m_fd, temporary.constData(), 0);
        errno = failure;
        return errorText(name);
    }
    // The size of a file in the folder, 0 when it cannot be read.
    qint64 size(const QString& name) const
    {
        struct stat info { };
        if (m_fd < 0 || ::fstatat(m_fd, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
        return S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
    }
    bool exists(const QString& name) const
    {
        struct stat info { };
        return m_fd >= 0 && ::fstatat(m_fd, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }
    // The bytes of a file from `offset` on.
    QByteArray read(const QString& name, qint64 offset) const
    {
        if (m_fd < 0) return {};
        const int fd = ::openat(m_fd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return {};
        QByteArray out;
        char buffer[65536];
        for (off_t at = off_t(offset);;) {
            const ssize_t count = ::pread(fd, buffer, sizeof buffer, at);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            out.append(buffer, qsizetype(count));
            at += count;
        }
        ::close(fd);
        return out;
    }

private:
    std::optional<QString> open()
    {
        if (m_fd >= 0) return std::nullopt;
        const int fd = ::open(QFile::encodeName(m_made.path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errorText(m_made.path);
        struct stat info { };
        if (::fstat(fd, &info) != 0 || std::uint64_t(info.st_dev) != m_made.device
            || std::uint64_t(info.st_ino) != m_made.inode) {
            ::close(fd);
            return L("文件夹已被替换：%@", m_made.path);
        }
        m_fd = fd;
        return std::nullopt;
    }
    static QString errorText(const QString& name)
    {
        return QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    }

    PrivateTemporary::MadeFolder m_made;
    int m_fd = -1;
};

struct TerminalPasteMethod {
    QString name;
    bool fromHistory = false;
};

}  // namespace

void SelfTest::terminalPasteTest(Next done)
{
    say(L("— 终端粘贴原始字节"));
    if (!SystemPermissions::current().isProcessTrusted(false)) {
        ++m_failed;
        say(L("❌ 终端粘贴：缺少辅助功能权限"));
        return done();
    }
    savePasteboard();

    struct Run {
        std::unique_ptr<TerminalWorkFolder> folder;
        std::optional<WindowElement> window;
        // The terminal's identifier once it is in front; on X11 the one the workspace gives the
        // terminal that was started, known by being a new application.
        QString terminalID = terminalAppID;
        std::set<int> before;
        bool started = false;
    };
    auto run = std::make_shared<Run>();
    // On every way out after the pasteboard was saved.
    auto cleanUp = [this, run](Next then) {
        return [this, run, then = std::move(then)] {
            if (run->folder) (void)run->folder->write(QStringLiteral("stop"), {}, 0600);
            restorePasteboard();
            removeHistoryFolder();
            then();
        };
    };
    auto finish = cleanUp(std::move(done));

    const QString name = QStringLiteral("tovrane-terminal-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const std::optional<PrivateTemporary::MadeFolder> made = PrivateTemporary::makeFolder(name);
    if (!made) {
        fail(L("终端测试"), L("无法在私有临时文件夹里建立 %@", name));
        return finish();
    }
    run->folder = std::make_unique<TerminalWorkFolder>(*made);
    const QByteArray folderPath = QFile::encodeName(made->path);
    const QByteArray command = "#!/bin/sh\nexec /usr/bin/python3 " + terminalShellQuoted(folderPath + "/reader.py") + " "
                               + terminalShellQuoted(folderPath) + "\n";
    const QString commandName = QStringLiteral("Paste test.command");
    for (const auto& [file, content, mode] :
         {std::tuple{QStringLiteral("reader.py"), QByteArray(terminalReaderScript), mode_t(0600)},
          std::tuple{commandName, command, mode_t(0700)}}) {
        if (const std::optional<QString> error = run->folder->write(file, content, mode)) {
            fail(L("终端测试"), *error);
            return finish();
        }
    }

    auto frontID = [] {
        const auto front = Workspace::current().frontmostApplication();
        return front ? front->bundleIdentifier : std::nullopt;
    };
    Workspace& workspace = Workspace::current();
    const QString commandPath = run->folder->path(commandName);
    bool opened = false;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // A Linux desktop has no handler for command files: the terminal is started directly,
        // without a shell, with the file's path as one argument.
        for (const Workspace::RunningApplication& app : workspace.runningApplications()) run->before.insert(app.pid);
        opened = Processes::current().startDetached(QStringLiteral("xterm"), {QStringLiteral("-e"), commandPath});
        run->started = true;
        run->terminalID.clear();
    } else {
        opened = workspace.open(QUrl::fromLocalFile(commandPath));
    }
    if (!opened) {
        fail(L("终端测试窗口"), L("未进入原始字节读取器"));
        return finish();
    }
    auto terminalInFront = [run] {
        const auto front = Workspace::current().frontmostApplication();
        if (!front) return false;
        if (run->started) {
            if (run->before.count(front->pid) || !front->bundleIdentifier) return false;
            run->terminalID = *front->bundleIdentifier;
            return true;
        }
        return front->bundleIdentifier == run->terminalID;
    };
    waitUntil(
        8, [run, terminalInFront] { return run->folder->exists(QStringLiteral("ready")) && terminalInFront(); },
        [this, run, frontID, finish](bool ready) {
            if (!ready) {
                fail(L("终端测试窗口"), L("未进入原始字节读取器"));
                return finish();
            }
            run->window = WindowElement::focused();

            const std::vector<QString> texts{
                QStringLiteral("ls -l"),
                QStringLiteral("第一行中文\nPY\n"),
                QStringLiteral("printf '%s' \"a~b\"\n"),
            };
            const std::vector<TerminalPasteMethod> methods{
                {L("原生粘贴"), false},
                {QStringLiteral("Ctrl+Shift+V"), false},
                {L("历史回车粘贴"), true},
                {L("历史数字键粘贴"), true},
            };
            std::vector<Step> steps;
            for (int round = 0; round < 3; ++round)
                for (const QString& text : texts)
                    for (std::size_t method = 0; method < methods.size(); ++method)
                        steps.push_back([this, run, frontID, text, method, name = methods[method].name](Next next) {
                            const qint64 offset = run->folder->size(QStringLiteral("bytes"));
                            Pasteboard& pasteboard = Pasteboard::current();
                            pasteboard.write({});
                            PasteboardItem item;
                            item.setString(text);
                            pasteboard.write({item});

                            QByteArray expected = text.toUtf8();
                            expected.replace('\n', '\r');
                            expected = QByteArrayLiteral("\x1b[200~") + expected + QByteArrayLiteral("\x1b[201~");
                            auto compare = [this, run, frontID, text, name, offset, expected, next]() {
                                waitUntil(
                                    3,
                                    [run, offset, expected] {
                                        return run->folder->size(QStringLiteral("bytes")) >= offset + expected.size();
                                    },
                                    [this, run, frontID, text, name, offset, expected, next](bool) {
                                        sleep(100, [this, run, frontID, text, name, offset, expected, next] {
                                            const QByteArray received = run->folder->read(QStringLiteral("bytes"), offset);
                                            const std::optional<QString> front = frontID();
                                            check(name + QStringLiteral("：") + SelfTestDetail::quoted(text),
                                                  received == expected,
                                                  L("收到 %@；历史面板仍显示：%@；前台：%@",
                                                    SelfTestDetail::quoted(QString::fromUtf8(received)),
                                                    SelfTestDetail::boolean(clipboardPanelVisible()), front ? *front : L("无")));
                                            next();
                                        });
                                    });
                            };
                            if (method == 0) {
                                Synthetic::tap(KeyStroke{termKeyV, EventFlag::command}, EventTapLocation::session);
                                return sleep(15, compare);
                            }
                            if (method == 1) return press(termKeyV, {Mod::ctrl, Mod::shift}, 250, compare);
                            ClipboardController* clipboard = m_clipboard;
                            if (!clipboard) {
                                ++m_failed;
                                say(L("❌ 历史面板就绪：未取得文字输入焦点或待粘贴结果尚未显示"));
                                return next();
                            }
                            ClipboardCapture capture;
                            capture.kind = ClipboardItem::Kind::text;
                            capture.text = text;
                            capture.fingerprint = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                            capture.sourceApp = run->terminalID;
                            clipboard->store().add(capture, 200, 0, false, currentScheduler().wallNow());
                            clipboard->show(std::nullopt, ClipboardController::pointerLocation());
                            waitUntil(
                                3,
                                [clipboard, text] {
                                    if (!clipboard->panelLoaded()) return false;
                                    const ClipboardResults& results = clipboard->model().results();
                                    QWidget* key = QApplication::activeWindow();
                                    return !results.empty() && results.front().text == text && key
                                           && SelfTestTextInput::focused(key);
                                },
                                [this, method, compare, next](bool ready) {
                                    if (!ready) {
                                        ++m_failed;
                                        say(L("❌ 历史面板就绪：未取得文字输入焦点或待粘贴结果尚未显示"));
                                        return next();
                                    }
                                    sleep(80, [this, method, compare] {
                                        if (method == 2) return press(termKeyReturn, {}, 250, compare);
                                        const Mod option = m_mapper.config.layout == KeyboardLayoutKind::mac ? Mod::win
                                                                                                             : Mod::alt;
                                        press(termKeyOne, {option}, 250, compare);
                                    });
                                });
                        });
            sequence(std::move(steps), [this, run, finish] {
                if (const std::optional<QString> error = run->folder->write(QStringLiteral("stop"), {}, 0600)) {
                    fail(L("终端测试"), *error);
                    return finish();
                }
                sleep(200, [this, run, finish] {
                    if (run->window) {
                        Accessibility& ax = Accessibility::current();
                        AXAnyValue button;
                        if (ax.copyAttributeValue(run->window->element, QStringLiteral("AXCloseButton"), button)
                                == AXError::success
                            && button.element())
                            ax.performAction(*button.element(), QStringLiteral("AXPress"));
                    }
                    const PrivateTemporary::MadeFolder made = run->folder->made();
                    run->folder.reset();
                    (void)PrivateTemporary::removeFolder(made);
                    finish();
                });
            });
        });
}
