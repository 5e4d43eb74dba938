#pragma once

#include "Base/SerialQueue.h"
#include "Clipboard/Store/RemoteFileInfo.h"
#include "Clipboard/Store/SyncPlatform.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The notice of files offered by a peer, with its buttons to receive and copy them, to save them
// to the Downloads folder, or to ignore them.
class SyncFileToastController {
public:
    // Reports a percentage while it runs; ends with no error, or the failure's description.
    using Progress = std::function<void(int percent)>;
    using Done = std::function<void(const std::optional<QString>& error)>;
    // `cancelled` is the notice's handle on one receive: once it is set (the notice was hidden or
    // its cancel button pressed) nothing more is reported for that receive, neither progress nor
    // the end. The transfer itself goes on unless onCancelTransfer is called as well.
    using Receive = std::function<void(const RemoteFileInfo& info, Progress progress, Done done, CancellationFlag cancelled)>;

    virtual ~SyncFileToastController();

    // Shows the notice for that batch unless a download in the notice is under way.
    virtual void show(const RemoteFileInfo& info, SyncPlatform platform) = 0;
    // Cancels the notice's tasks and hides it.
    virtual void hide() = 0;

    Receive onReceiveAndCopy;
    Receive onReceiveAndSaveToDownloads;
    std::function<void(const QUuid& transferID)> onCancelTransfer;
};

// The notice until the sharing interface is built: it shows nothing.
class IdleSyncFileToastController final : public SyncFileToastController {
public:
    void show(const RemoteFileInfo&, SyncPlatform) override {}
    void hide() override {}
};
