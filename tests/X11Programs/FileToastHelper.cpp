// Offers one batch of files in the incoming-files notice on the X server of DISPLAY, as the running
// program does when a peer announces them, and stays until it is ended. Its receive puts the given
// local files on the clipboard. Prints, one line each:
//   shown <x> <y>        the notice is up; the centre of its "接收并复制" button (root coordinates)
//   received             the receive finished and the clipboard holds the files
// Arguments: <device name> <file>...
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

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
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
    info.originDeviceName = QString::fromLocal8Bit(argv[1]);
    QList<QUrl> files;
    for (int i = 2; i < argc; ++i) {
        const QFileInfo file(QString::fromLocal8Bit(argv[i]));
        SharedFileEntry entry;
        entry.index = i - 2;
        entry.relativePath = file.fileName();
        entry.size = file.size();
        info.entries.push_back(entry);
        info.totalBytes += file.size();
        files.append(QUrl::fromLocalFile(file.absoluteFilePath()));
    }

    LiveSyncFileToastController toast;
    toast.onReceiveAndCopy = [files](const RemoteFileInfo&, SyncFileToastController::Progress progress,
                                     SyncFileToastController::Done done, CancellationFlag) {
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
