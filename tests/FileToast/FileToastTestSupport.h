#pragma once

#include "ClipboardSync/LiveSyncFileToastController.h"
#include "ClipboardSync/SyncFileToastView.h"
#include "ClipboardSync/ToastPanel.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPointer.h"
#include "Shared/UI/Symbol.h"
#include "Shared/Window/ScreenGeometry.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>

#include <gtest/gtest.h>

namespace file_toast {

inline RemoteFileInfo batch(const QString& device, std::vector<QString> paths, std::int64_t totalBytes)
{
    RemoteFileInfo info;
    info.transferID = QUuid::createUuid();
    info.originDeviceID = QStringLiteral("peer-") + device;
    info.originDeviceName = device;
    info.totalBytes = totalBytes;
    std::int64_t index = 0;
    for (const QString& path : paths) {
        SharedFileEntry entry;
        entry.index = index++;
        entry.relativePath = path;
        entry.isDirectory = !path.contains(QLatin1Char('.'));
        info.entries.push_back(entry);
    }
    return info;
}

inline Displays::Display display(Rect frame, Rect visible, std::uint32_t number)
{
    Displays::Display d;
    d.number = number;
    d.name = QStringLiteral("Display %1").arg(number);
    d.frame = frame;
    d.visibleFrame = visible;
    return d;
}

inline void deliver()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// One notice on the simulated desktop (one 1440 × 900 display with a 25-point menu bar), its
// receive callbacks recorded and answered by the test.
class ToastStage {
public:
    using Phase = SyncFileToastController::Phase;

    ToastStage()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        sim->simDisplays().setDisplays({display({0, 0, 1440, 900}, {0, 0, 1440, 875}, 1)});
        toast = std::make_unique<LiveSyncFileToastController>();
        const auto record = [this](const RemoteFileInfo& info, SyncFileToastController::Progress progress,
                                   SyncFileToastController::Done done, CancellationFlag cancelled) {
            receives.push_back({info, std::move(progress), std::move(done), cancelled});
        };
        toast->onReceiveAndCopy = record;
        toast->onReceiveAndSaveToDownloads = record;
        toast->onCancelTransfer = [this](const QUuid& id) { cancelledTransfers.push_back(id); };
    }

    // The pointer at a point in bottom-left coordinates of the first display.
    void movePointer(Point bottomLeft)
    {
        const auto displays = sim->simDisplays().displays();
        const double height = displays.empty() ? 900 : displays.front().frame.height();
        sim->simPointer().moveTo({bottomLeft.x, height - bottomLeft.y});
    }
    bool visible() const { return toast->panel() && toast->panel()->isVisible(); }
    const Phase& phase() const { return toast->model().phase.value(); }
    std::optional<QUuid> shownBatch() const
    {
        const auto& info = toast->model().info.value();
        return info ? std::optional<QUuid>(info->transferID) : std::nullopt;
    }
    // The panel's frame in bottom-left coordinates.
    Rect panelFrame() const { return ScreenGeometry::fromQt(toast->panel()->geometry()); }
    SyncFileToastView* view() const
    {
        return toast->panel() ? static_cast<SyncFileToastView*>(toast->panel()->content()) : nullptr;
    }
    // The pointer entering or leaving the card, as Qt reports it to the view.
    void hover(bool inside)
    {
        ASSERT_TRUE(view());
        if (inside) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QCoreApplication::sendEvent(view(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(view(), &leave);
        }
    }
    void click(const char* button)
    {
        ASSERT_TRUE(view());
        auto* found = view()->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_TRUE(found) << button;
        found->click();
    }
    void advance(double seconds) { sim->clock().advance(seconds); }

    struct Receive {
        RemoteFileInfo info;
        SyncFileToastController::Progress progress;
        SyncFileToastController::Done done;
        CancellationFlag cancelled;
    };

    SimHost::Scope sim;
    std::unique_ptr<LiveSyncFileToastController> toast;
    std::vector<Receive> receives;
    std::vector<QUuid> cancelledTransfers;
};

}  // namespace file_toast
