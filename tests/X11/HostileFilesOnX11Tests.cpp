#include "TrayProgramFixture.h"

#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace x11tests {

// The program from its bundle with files in its folders that someone else put there: it starts,
// says one clear line, stays responsive and ends on SIGTERM.
class HostileFilesOnX11 : public TrayProgramFixture {
protected:
    QString runtimeFolder() const { return m_home.path() + QStringLiteral("/runtime/Tovrane"); }
    QString storeFolder() const { return m_home.path() + QStringLiteral("/data/Tovrane/Clipboard"); }

    // Sends SIGTERM and waits (with a generous limit) for the program to end by itself.
    void endsOnSigterm()
    {
        ::kill(pid_t(m_app.processId()), SIGTERM);
        EXPECT_TRUE(m_app.waitForFinished(20000)) << "the program did not end after SIGTERM";
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    }

    // The clipboard's text as another program reads it.
    QString clipboardText()
    {
        return s_server->run(
            {QStringLiteral("xclip"), QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    }

    // Opens the clipboard panel with its shortcut; whether it became the active window.
    bool openPanel()
    {
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+v")});
        return waitUntil([&] {
            const auto active = m_desktop->activeWindow();
            const auto client = active ? m_desktop->client(*active) : std::nullopt;
            return client && client->pid == int(m_app.processId()) && bigOwnWindows().size() == 1;
        });
    }

    // The status menu opens on a click on the icon and closes on Escape: the main thread answers.
    void statusMenuAnswers()
    {
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(m_icon.center().x()),
                           QString::number(m_icon.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        const bool opened = waitUntil([&] { return bigOwnWindows().size() == 1; });
        EXPECT_TRUE(opened) << "the click opened no menu";
        if (!opened) {
            // Where the icon is now and what is on the screen, for the one who reads the failure.
            const auto docked = dockedIcon(*s_server);
            std::cerr << "icon clicked at " << m_icon.x() << "," << m_icon.y() << " " << m_icon.width() << "x" << m_icon.height()
                      << ", now "
                      << (docked ? QStringLiteral("%1,%2 %3x%4")
                                       .arg(docked->icon.x())
                                       .arg(docked->icon.y())
                                       .arg(docked->icon.width())
                                       .arg(docked->icon.height())
                                       .toStdString()
                                 : std::string("not docked"))
                      << "; pointer " << s_server->xdotool({QStringLiteral("getmouselocation")}).toStdString() << "\n";
            for (const XWindow& w : windowTree(*s_server))
                if (w.frame.width() > 1)
                    std::cerr << "  " << w.id.toStdString() << " " << w.name.toStdString() << " [" << w.windowClass.toStdString()
                              << "] " << w.frame.x() << "," << w.frame.y() << " " << w.frame.width() << "x" << w.frame.height()
                              << "\n";
            grabRoot(QStringLiteral("status-menu-not-opened"));
        }
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(waitUntil([&] { return bigOwnWindows().empty(); })) << "the menu stayed open";
    }
};

class LockInPlace : public HostileFilesOnX11, public ::testing::WithParamInterface<const char*> { };

// A FIFO, random bytes, a link or a folder at the instance lock: moved aside with one line, and
// the program starts as the only instance it is.
TEST_P(LockInPlace, IsMovedAsideAndTheProgramStarts)
{
    startDesktop({"trayer", "xdotool"});
    if (IsSkipped()) return;
    ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
    QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString lock = runtimeFolder() + QStringLiteral("/instance.lock");
    const std::string kind = GetParam();
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    } else if (kind == "garbage") {
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xde\xad\xbe\xef garbage\x01\x02", 16));
    } else if (kind == "link") {
        ASSERT_TRUE(QFile::link(m_home.path() + QStringLiteral("/nowhere"), lock));
    } else {
        ASSERT_TRUE(QDir().mkpath(lock));
    }

    startProgram();
    if (HasFatalFailure()) return;
    drain();
    EXPECT_EQ(m_log.count(QStringLiteral("已移到")), 1) << m_log.toStdString();
    EXPECT_FALSE(m_log.contains(QStringLiteral("已在运行")));
    statusMenuAnswers();
    endsOnSigterm();
}

INSTANTIATE_TEST_SUITE_P(, LockInPlace, ::testing::Values("fifo", "garbage", "link", "folder"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

class BlobInPlace : public HostileFilesOnX11, public ::testing::WithParamInterface<const char*> { };

// The newest item is an image whose file was replaced by a FIFO or a 2 GB sparse file: pasting it
// says it is unavailable, the program stays responsive, the text under it pastes as before.
TEST_P(BlobInPlace, PastingItSaysItIsUnavailableAndTheRestPastes)
{
    startDesktop({"trayer", "xdotool", "xclip"});
    if (IsSkipped()) return;
    const WallTime start = WallTime(std::chrono::seconds(1'700'000'000));
    ClipboardItem text;
    text.id = QUuid::createUuid();
    text.kind = ClipboardItem::Kind::text;
    text.text = QStringLiteral("tovrane 文字");
    text.fingerprint = ClipboardStore::fingerprint({"text", text.text->toUtf8()});
    text.created = text.lastUsed = start;
    ClipboardItem image;
    image.id = QUuid::createUuid();
    image.kind = ClipboardItem::Kind::image;
    image.imageFile = ClipboardJson::uuidText(image.id) + QStringLiteral(".png");
    image.imageWidth = 8;
    image.imageHeight = 8;
    image.fingerprint = QStringLiteral("picture");
    image.created = image.lastUsed = start + std::chrono::seconds(60);
    ASSERT_TRUE(QDir().mkpath(storeFolder() + QStringLiteral("/blobs")));
    {
        QFile history(storeFolder() + QStringLiteral("/history.json"));
        ASSERT_TRUE(history.open(QIODevice::WriteOnly));
        history.write(ClipboardJson::encodeItems({image, text}));
    }
    const QString blob = storeFolder() + QStringLiteral("/blobs/") + *image.imageFile;
    if (std::string(GetParam()) == "fifo") {
        ASSERT_EQ(::mkfifo(QFile::encodeName(blob).constData(), 0600), 0);
    } else {
        QFile sparse(blob);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        sparse.write(QByteArray("\x89PNG\r\n\x1a\n", 8));
        ASSERT_TRUE(sparse.resize(qint64(2) << 30));
    }

    startProgram();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(openPanel()) << "the panel did not open";
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(logged(QStringLiteral("图片文件不可用"))) << m_log.toStdString();
    // For a reviewer: the panel saying so.
    grabRoot(QStringLiteral("clipboard-image-unavailable-") + QString::fromLatin1(GetParam()));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return bigOwnWindows().empty(); })) << "the panel stayed open";
    statusMenuAnswers();

    // The text beside it is written to the clipboard as before: typing leaves only it.
    ASSERT_TRUE(openPanel()) << "the panel did not open again";
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("tovrane")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == QStringLiteral("tovrane 文字"); }))
        << "the clipboard holds \"" << clipboardText().toStdString() << "\"";
    drain();
    EXPECT_EQ(m_log.count(QStringLiteral("图片文件不可用")), 1) << "logged once";
    endsOnSigterm();
    // Nothing of the history was lost, and the blob is left as it was.
    QFile history(storeFolder() + QStringLiteral("/history.json"));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    EXPECT_TRUE(history.readAll().contains("tovrane"));
    struct stat info { };
    ASSERT_EQ(::lstat(QFile::encodeName(blob).constData(), &info), 0);
    EXPECT_EQ(std::string(GetParam()) == "fifo", S_ISFIFO(info.st_mode));
}

INSTANTIATE_TEST_SUITE_P(, BlobInPlace, ::testing::Values("fifo", "sparse2GB"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace x11tests
