// Offers one batch of files in the incoming-files notice on the X server of DISPLAY, as the running
// program does when a peer announces them, and stays until it is ended. Its receive puts the given
// local files on the clipboard. Prints, one line each:
//   shown <x> <y>        the notice is up; the centre of its "接收并复制" button (root coordinates)
//   received             the receive finished and the clipboard holds the files
//   downloading          (with --progress) the receive stays at that percentage
//   failed               (with --fail) the receive ended with that error
// Arguments: [--progress=<percent> | --fail=<text>] <device name> <file>...
#include "ClipboardSync/LiveSyncFileToastController.h"
#include "ClipboardSync/ToastPanel.h"
#include "Platform/Host.h"
#include "Platform/Pasteboard.h"
#include "Shared/UI/Symbol.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

int main(int argc, char** argv)
{
    // The receive's outcome: the files on the clipboard, held at a percentage, or an error.
    int first = 1;
    std::optional<int> holdAt;
    std::optional<QString> failure;
    if (argc > 1 && std::strncmp(argv[1], "--progress=", 11) == 0) {
        holdAt = std::atoi(argv[1] + 11);
        first = 2;
    } else if (argc > 1 && std::strncmp(argv[1], "--fail=", 7) == 0) {
        failure = QString::fromUtf8(argv[1] + 7);
        first = 2;
    }
    if (argc < first + 2) return 2;
    Host::install(makeLinuxHost());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    QApplication::setQuitOnLastWindowClosed(false);
    Host::current().start();
    // Outside the bundle: the symbols of the bundle the tests name.
    if (const QString bundle = qEnvironmentVariable("TOVRANE_TEST_BUNDLE_DIR"); !bundle.isEmpty())
        Symbol::setFolder(bundle + QStringLiteral("/Contents/Resources/symbols"));

    RemoteFileInfo info;
    info.transferID = QUuid::createUuid();
    info.originDeviceID = QStringLiteral("peer");
    info.originDeviceName = QString::fromLocal8Bit(argv[first]);
    QList<QUrl> files;
    for (int i = first + 1; i < argc; ++i) {
        const QFileInfo file(QString::fromLocal8Bit(argv[i]));
        SharedFileEntry entry;
        entry.index = i - first - 1;
        entry.relativePath = file.fileName();
        entry.size = file.size();
        info.entries.push_back(entry);
        info.totalBytes += file.size();
        files.append(QUrl::fromLocalFile(file.absoluteFilePath()));
    }

    LiveSyncFileToastController toast;
    // Said once the notice has had the time to repaint.
    const auto sayLater = [](const char* line) {
        QTimer::singleShot(300, [line] {
            std::puts(line);
            std::fflush(stdout);
        });
    };
    toast.onReceiveAndCopy = [files, holdAt, failure, sayLater](const RemoteFileInfo&, SyncFileToastController::Progress progress,
                                                                SyncFileToastController::Done done, CancellationFlag) {
        if (holdAt) {
            progress(*holdAt);
            return sayLater("downloading");
        }
        if (failure) {
            done(*failure);
            return sayLater("failed");
        }
        progress(50);
        std::vector<PasteboardItem> items;
        for (const QUrl& url : files) {
            PasteboardItem item;
            item.setString(url.toString(QUrl::FullyEncoded), PasteboardType::fileURL);
            items.push_back(std::move(item));
        }
        const bool written = Host::current().pasteboard().write(items).has_value();
        done(written ? std::nullopt : std::optional<QString>(QStringLiteral("未能写入剪贴板")));
        if (written) {
            std::puts("received");
            std::fflush(stdout);
        }
    };
    QTimer::singleShot(0, [&] {
        toast.show(info, SyncPlatform::macos);
        // Reported once the window manager has placed the panel.
        QTimer::singleShot(500, [&] {
            auto* copy = toast.panel()->findChild<QPushButton*>(QStringLiteral("copy"));
            const QPoint centre = copy->mapToGlobal(copy->rect().center());
            std::printf("shown %d %d\n", centre.x(), centre.y());
            std::fflush(stdout);
        });
    });
    return app.exec();
}
