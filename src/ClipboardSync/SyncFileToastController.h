#pragma once

#include "Base/Published.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardStore/SyncPlatform.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The notice of files offered by a peer, with its buttons to receive and copy them, to save them
// to the Downloads folder, or to ignore them.
class SyncFileToastController {
public:
    // What the notice's bottom row shows: the two receive buttons, a download with its percentage
    // (0 to 100), or the result line with its text (already localised).
    struct Phase {
        enum class Case { offer, downloading, done, failed };
        Case kind = Case::offer;
        int percent = 0;  // downloading only
        QString text;  // done and failed only

        static Phase offer() { return {}; }
        static Phase downloading(int percent) { return {Case::downloading, percent, {}}; }
        static Phase done(QString text) { return {Case::done, 0, std::move(text)}; }
        static Phase failed(QString text) { return {Case::failed, 0, std::move(text)}; }
        bool isDownloading() const { return kind == Case::downloading; }
        bool operator==(const Phase&) const = default;
    };

    // The state the notice's view shows (main thread).
    struct Model {
        // The batch on offer; none: nothing to show.
        Published<std::optional<RemoteFileInfo>> info;
        // The sending device's platform, which chooses the icon.
        Published<SyncPlatform> platform{SyncPlatform::other};
        Published<Phase> phase;
        // The pointer rests on the notice.
        Published<bool> isHovered{false};
    };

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

// A notice that shows nothing (tests that only count the offers replace it with a fake).
class IdleSyncFileToastController final : public SyncFileToastController {
public:
    void show(const RemoteFileInfo&, SyncPlatform) override { }
    void hide() override { }
};
