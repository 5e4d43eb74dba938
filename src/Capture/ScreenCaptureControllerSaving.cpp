#include "Capture/ScreenCaptureController.h"

#include "Base/ConcurrentQueue.h"
#include "Base/AtomicFile.h"
#include "Base/NoReplaceFile.h"
#include "Capture/CaptureCanvas.h"
#include "Platform/Alerts.h"
#include "Platform/ApplicationControl.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/HostServices.h"
#include "Shared/Localization.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <variant>

namespace {

ConcurrentQueue& saveQueue()
{
    static ConcurrentQueue queue(QStringLiteral("Tovrane.CaptureSave"), 1, QualityOfService::userInitiated);
    return queue;
}

QString lastResortName(const QString& folder, const QString& baseName)
{
    const QString hex = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6);
    return QDir(folder).filePath(baseName + QLatin1Char('-') + hex + QStringLiteral(".png"));
}

// Saved screenshots are ordinary documents of the user.
constexpr int screenshotFileMode = 0644;

// The failure of a save whose picture could not be encoded.
QString unknownWriteFailure() { return L("发生未知错误，文件未能存储。"); }

// Writes the PNG without replacing anything: the free name found first, and when something appears
// there before the write, the next free name of the same rule. An error text on failure.
std::variant<QString, QString> writeNewFile(const QByteArray& png, const QString& folder, const QString& baseName,
                                            const std::function<void(const QString&)>& beforeWrite)
{
    QString candidate = ScreenCaptureController::uniqueSaveURL(folder, baseName);
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (beforeWrite) beforeWrite(candidate);
        const NoReplaceFile::Result result = NoReplaceFile::write(candidate, png, screenshotFileMode);
        if (result.outcome == NoReplaceFile::Outcome::created)
            return std::variant<QString, QString>(std::in_place_index<0>, candidate);
        if (result.outcome != NoReplaceFile::Outcome::exists)
            return std::variant<QString, QString>(std::in_place_index<1>, result.error);
        const QString next = ScreenCaptureController::uniqueSaveURL(folder, baseName);
        candidate = next == candidate || NoReplaceFile::exists(next) ? lastResortName(folder, baseName) : next;
    }
    return std::variant<QString, QString>(std::in_place_index<1>, L("无法保存截图"));
}

}  // namespace

QString ScreenCaptureController::uniqueSaveURL(const QString& folder, const QString& baseName)
{
    const QDir dir(folder);
    const auto exists = [](const QString& path) { return NoReplaceFile::exists(path); };
    const QString first = dir.filePath(baseName + QStringLiteral(".png"));
    if (!exists(first)) return first;
    for (int n = 2; n <= 999; ++n) {
        const QString candidate = dir.filePath(baseName + QStringLiteral(" (") + QString::number(n) + QStringLiteral(").png"));
        if (!exists(candidate)) return candidate;
    }
    return lastResortName(folder, baseName);
}

void ScreenCaptureController::save(CaptureCanvas* canvas, bool forcePrompt)
{
    if (m_savePanel || !m_session) return;
    const QUuid id = *m_session;
    const std::optional<QImage> image = output(canvas);
    if (!image) return;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(currentScheduler().wallNow().time_since_epoch()).count(),
        QTimeZone::systemTimeZone());
    const QString baseName = L("截图 %@", now.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")));

    std::optional<QString> folder = forcePrompt ? std::nullopt : services.defaultSaveDirectory();
    if (folder) {
        *folder = folder->trimmed();
        if (folder->isEmpty() || !QFileInfo(*folder).isDir()) folder.reset();
    }
    QPointer<CaptureCanvas> weakCanvas(canvas);
    if (folder) {
        const std::optional<CaptureRegionMemory> region = regionMemory(canvas);
        const std::shared_ptr<CaptureHistorySnapshot> snapshot = historySnapshot(canvas);
        hidePanels();
        writeSaved(id, weakCanvas, *image, *folder, baseName, std::nullopt, region, snapshot, true);
        return;
    }

    hidePanels();
    SaveChooser::Request request;
    request.proposedName = baseName + QStringLiteral(".png");
    request.extension = QStringLiteral("png");
    request.canCreateDirectories = true;
    m_activatedForSave = true;
    activateApplication();
    const std::shared_ptr<CaptureHistorySnapshot> snapshot = historySnapshot(canvas);
    QPointer<ScreenCaptureController> self(this);
    std::shared_ptr<SaveChooser> chooser = HostServices::current().service<SaveChooser>(
        [] { return std::make_shared<DialogSaveChooser>(); });
    auto completion = [self, weakCanvas, id, image = *image, snapshot](std::optional<QString> path) {
        if (!self || !weakCanvas || self->m_session != id) return;
        self->m_savePanel.reset();
        if (!path || path->isEmpty()) return self->showPanels(weakCanvas);
        const std::optional<CaptureRegionMemory> region = self->regionMemory(weakCanvas);
        self->writeSaved(id, weakCanvas, image, QString(), QString(), *path, region, snapshot, false);
    };
    // The completion may run before begin() returns; keep the panel only while it is open.
    auto pending = std::make_shared<bool>(true);
    std::shared_ptr<SaveChooser::Pending> panel = chooser->begin(request, [pending, completion](std::optional<QString> path) {
        *pending = false;
        completion(std::move(path));
    });
    if (*pending) m_savePanel = panel;
}

void ScreenCaptureController::writeSaved(QUuid id, QPointer<CaptureCanvas> canvas, QImage image, QString folder, QString baseName,
                                         std::optional<QString> chosenPath, std::optional<CaptureRegionMemory> region,
                                         std::shared_ptr<CaptureHistorySnapshot> snapshot, bool showNotice)
{
    m_isSaving = true;
    QPointer<ScreenCaptureController> self(this);
    auto beforeWrite = services.beforeDirectWrite;
    saveQueue().async([self, id, canvas, image, folder, baseName, chosenPath, region, snapshot, showNotice, beforeWrite] {
        std::variant<QString, QString> outcome(std::in_place_index<1>, unknownWriteFailure());
        if (const std::optional<QByteArray> png = CaptureImage::pngData(image)) {
            if (chosenPath) {
                // The user chose this name and confirmed any replacement in the dialog.
                const AtomicFile::Result written = AtomicFile::write(*chosenPath, *png, screenshotFileMode);
                outcome = written.ok ? std::variant<QString, QString>(std::in_place_index<0>, *chosenPath)
                                     : std::variant<QString, QString>(std::in_place_index<1>, written.error);
            } else {
                outcome = writeNewFile(*png, folder, baseName, beforeWrite);
            }
        }
        MainQueue::async([self, id, canvas, outcome, region, snapshot, showNotice] {
            if (!self || self->m_session != id) return;
            self->m_isSaving = false;
            if (outcome.index() == 1) return self->showSaveFailure(std::get<1>(outcome), canvas);
            self->rememberRegion(region);
            self->rememberCaptureHistory(snapshot);
            self->cancel();
            if (showNotice) self->toast(L("已保存截图 · %@", QFileInfo(std::get<0>(outcome)).fileName()));
        });
    });
}

void ScreenCaptureController::showSaveFailure(const QString& description, QPointer<CaptureCanvas> canvas)
{
    activateApplication();
    QPointer<ScreenCaptureController> self(this);
    std::shared_ptr<Alerts> alerts = HostServices::current().service<Alerts>([] { return std::make_shared<DialogAlerts>(); });
    m_alert = alerts->begin(Alerts::Alert{L("无法保存截图"), description, {}, std::nullopt}, nullptr,
                            [self, canvas](Alerts::Answer) {
                                if (self && self->m_session && canvas) self->showPanels(canvas);
                            });
}
