#pragma once

// What the status menu and its icon use of the subsystems built after the shell: the clipboard
// controller, the pinned images, the performance monitor and the updater. Each is a narrow
// interface with the members the menu calls; the running program fills each with a thin adapter
// over the real one (ProgramServices.cpp), tests with fakes.

#include "Base/Geometry.h"
#include "Base/Published.h"
#include "Performance/PerformanceMenuBarImage.h"
#include "Platform/StatusBar.h"
#include "Shared/Config/PerformanceConfig.h"
#include "Shared/Config/PerformanceMetric.h"
#include "Shared/UpdaterLink.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// The clipboard controller: its recording pause and its sharing service.
class ClipboardLink {
public:
    // The sharing service's published state.
    struct Sync {
        Published<bool> isRunning{false};
        Published<bool> isPaused{false};
        // The names of the peers connected now (the menu uses their number).
        Published<std::vector<QString>> connectedPeers;
    };

    virtual ~ClipboardLink() = default;
    virtual bool isRecordingPaused() const = 0;
    virtual void toggleRecordingPause() = 0;
    virtual void toggleSyncPause() = 0;
    virtual Sync& sync() = 0;
};

// One pinned image's window.
class PinWindowLink {
public:
    virtual ~PinWindowLink() = default;
    // Whether clicks pass through the pin to the windows below it.
    virtual bool clickThrough() const = 0;
    virtual void setClickThrough(bool on) = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual double alphaValue() const = 0;
    virtual void setAlphaValue(double alpha) = 0;
    // Shows `text` in the pin's badge for `seconds`.
    virtual void showMessage(const QString& text, double seconds) = 0;
    // Closes the pin (it first cancels its text recognition, editor and save dialog).
    virtual void close() = 0;
};

// The pinned images.
class ScreenPinsLink {
public:
    virtual ~ScreenPinsLink() = default;
    // The open pin windows.
    virtual std::vector<PinWindowLink*> windows() const = 0;
    // Pins the pasteboard's image on the screen under the pointer.
    virtual void showClipboard() = 0;
};

// One reading of the performance monitor, opaque to the shell.
class PerformanceReading {
public:
    virtual ~PerformanceReading() = default;
    // The text of one metric ("37%", "52°C"; a word or a dash when the value is missing).
    virtual QString text(PerformanceMetric metric, bool compact) const = 0;
};
using PerformanceSnapshotRef = std::shared_ptr<const PerformanceReading>;

// The monitor's recent readings, opaque to the shell.
class PerformanceTrend {
public:
    virtual ~PerformanceTrend() = default;
};
using PerformanceHistoryRef = std::shared_ptr<const PerformanceTrend>;

// What a read-out image shows: equal keys mean identical images.
using PerformanceVisualKey = PerformanceMenuBarImage::VisualKey;

// The dashboard shown at the top of the status menu.
class PerformanceDashboardView : public QWidget {
public:
    using QWidget::QWidget;
    using QWidget::update;
    // Shows a new reading; when its number of rows changed, keeps the width and takes the new
    // fitting height.
    virtual void update(const PerformanceSnapshotRef& snapshot) = 0;
};

// The performance monitor and its menu-bar read-out. Main thread.
class PerformanceLink {
public:
    virtual ~PerformanceLink() = default;

    // True while the status menu is open: the monitor then samples every metric.
    bool menuVisible = false;
    // The latest reading; changes with every sample.
    Published<PerformanceSnapshotRef> snapshot;

    virtual void apply(const PerformanceConfig& config) = 0;
    virtual void refreshSampling(bool intervalChanged) = 0;
    virtual PerformanceHistoryRef history() const = 0;
    virtual void stop() = 0;

    // The read-out image: the brand glyph (its attention form when asked) and one column per
    // enabled metric; the plain glyph when none is enabled.
    virtual StatusImage makeImage(const PerformanceSnapshotRef& snapshot, const PerformanceHistoryRef& history,
                                  const PerformanceConfig& configuration, bool needsAttention) const = 0;
    virtual PerformanceVisualKey visualKey(const PerformanceSnapshotRef& snapshot, const PerformanceHistoryRef& history,
                                           const PerformanceConfig& configuration, bool needsAttention, double scale) const = 0;
    // A new dashboard showing `snapshot` (the caller owns it).
    virtual PerformanceDashboardView* makeDashboard(const PerformanceSnapshotRef& snapshot) = 0;

    // The largest backing scale of the displays, at least 2.
    static double backingScale();
};
