// The caller's side of backup and restore: the store is saved on the main thread, the operation
// runs on the one backup queue of the process (so two operations never work on one store folder at
// once), and the result comes back on the main thread.
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardBackup.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Shared/Localization.h"

namespace ClipboardBackup {

namespace {

SerialQueue& backupQueue()
{
    static SerialQueue queue(QStringLiteral("Tovrane.ClipboardBackup"));
    return queue;
}

void deliver(Completion completion, Result result)
{
    MainQueue::async([completion = std::move(completion), result = std::move(result)] { completion(result); });
}

Result noFolder() { return {std::nullopt, Failure::other(L("没有存放剪贴板历史的文件夹"))}; }

}  // namespace

void runExport(ClipboardStore& store, const QString& destination, WallTime date, Completion completion)
{
    if (store.directory().isEmpty()) return deliver(std::move(completion), noFolder());
    // The history file must hold the current history whole: an export after a failed save would not.
    if (!store.saveWhole()) return deliver(std::move(completion), Result{std::nullopt, Failure::other(L("保存剪贴板历史失败"))});
    backupQueue().async([folder = store.directory(), files = store.files(), destination, date, completion]() mutable {
        deliver(std::move(completion), exportBackup(folder, destination, date, files));
    });
}

void runRestore(ClipboardStore& store, const QString& archive, Completion completion)
{
    if (store.directory().isEmpty()) return deliver(std::move(completion), noFolder());
    // The save writes the history the restore may have to fall back on; the hold begins before any
    // other work of the main thread can take a snapshot, and lasts until the reload, so that no
    // save writes the previous history over the restored files. A failed save does not stop the
    // restore: the history it could not write is the one being replaced. It is written whole, so
    // that no change recorded beside it applies to what the restore brings.
    store.saveWhole();
    auto hold = std::make_shared<ClipboardStore::SaveHold>(store.holdSaves());
    backupQueue().async([folder = store.directory(), files = store.files(), archive, completion, hold]() mutable {
        Result result = restoreBackup(archive, folder, files);
        // The hold is only ever touched, and ended, on the main thread.
        MainQueue::async([completion = std::move(completion), hold = std::move(hold), result = std::move(result)]() mutable {
            if (result)
                if (ClipboardStore* held = hold->store()) held->reloadFromDisk();
            hold.reset();  // after a failure a save that fell into the hold is scheduled now
            completion(result);
        });
    });
}

}  // namespace ClipboardBackup
