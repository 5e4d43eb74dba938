#pragma once

// Fakes of what the status menu uses of later subsystems; each records what it was asked.

#include "App/StatusMenuLinks.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

class FakeClipboardLink final : public ClipboardLink {
public:
    bool recordingPaused = false;
    int recordingToggles = 0;
    int syncToggles = 0;

    bool isRecordingPaused() const override { return recordingPaused; }
    void toggleRecordingPause() override { ++recordingToggles; }
    void toggleSyncPause() override { ++syncToggles; }
    Sync& sync() override { return m_sync; }

private:
    Sync m_sync;
};

class FakePinWindow final : public PinWindowLink {
public:
    bool through = false;
    bool ignoresMouse = false;
    double alpha = 1.0;
    std::vector<std::pair<QString, double>> messages;
    bool closed = false;

    bool clickThrough() const override { return through; }
    void setClickThrough(bool on) override { through = on; }
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouse = ignores; }
    double alphaValue() const override { return alpha; }
    void setAlphaValue(double value) override { alpha = value; }
    void showMessage(const QString& text, double seconds) override { messages.emplace_back(text, seconds); }
    void close() override { closed = true; }
};

class FakeScreenPins final : public ScreenPinsLink {
public:
    std::vector<std::unique_ptr<FakePinWindow>> pins;
    int clipboardPins = 0;

    FakePinWindow& add(bool clickThrough, double alpha = 1.0)
    {
        auto pin = std::make_unique<FakePinWindow>();
        pin->through = clickThrough;
        pin->ignoresMouse = clickThrough;
        pin->alpha = alpha;
        pins.push_back(std::move(pin));
        return *pins.back();
    }
    std::vector<PinWindowLink*> windows() const override
    {
        std::vector<PinWindowLink*> open;
        for (const auto& pin : pins)
            if (!pin->closed) open.push_back(pin.get());
        return open;
    }
    void showClipboard() override { ++clipboardPins; }
};

// A reading with a text per metric; a missing one reads "读取中" (or "-" compact).
class FakeReading final : public PerformanceReading {
public:
    std::map<PerformanceMetric::Case, QString> values;
    QString text(PerformanceMetric metric, bool compact) const override
    {
        auto it = values.find(metric.value());
        if (it != values.end()) return it->second;
        return compact ? QStringLiteral("-") : QStringLiteral("读取中");
    }
};

class FakeDashboard final : public PerformanceDashboardView {
public:
    std::vector<PerformanceSnapshotRef> updates;
    using PerformanceDashboardView::update;
    void update(const PerformanceSnapshotRef& snapshot) override { updates.push_back(snapshot); }
    QSize sizeHint() const override { return {240, 90}; }
};

// The read-out image is 18 points of glyph and 30 points per metric, shaded by what it shows.
class FakePerformance final : public PerformanceLink {
public:
    std::vector<PerformanceConfig> applied;
    // menuVisible at each refreshSampling call, with its argument.
    std::vector<std::pair<bool, bool>> refreshes;
    int imagesMade = 0;
    FakeDashboard* lastDashboard = nullptr;

    FakePerformance() { publish({}); }
    void publish(std::map<PerformanceMetric::Case, QString> values)
    {
        auto reading = std::make_shared<FakeReading>();
        reading->values = std::move(values);
        snapshot.set(reading);
    }

    void apply(const PerformanceConfig& config) override { applied.push_back(config); }
    void refreshSampling(bool intervalChanged) override { refreshes.emplace_back(menuVisible, intervalChanged); }
    PerformanceHistoryRef history() const override { return nullptr; }
    void stop() override { }

    StatusImage makeImage(const PerformanceSnapshotRef& snapshot, const PerformanceHistoryRef&,
                          const PerformanceConfig& configuration, bool needsAttention) const override
    {
        ++const_cast<FakePerformance*>(this)->imagesMade;
        const QString readings = readingsOf(snapshot, configuration);
        StatusImage image;
        image.image = QImage(int(2 * (18 + 30 * configuration.metrics().size())), 36, QImage::Format_ARGB32_Premultiplied);
        image.image.fill(QColor(needsAttention ? 255 : 0, int(qHash(readings) % 256), 0));
        image.image.setDevicePixelRatio(2);
        image.isTemplate = true;
        return image;
    }
    PerformanceVisualKey visualKey(const PerformanceSnapshotRef& snapshot, const PerformanceHistoryRef&,
                                   const PerformanceConfig& configuration, bool needsAttention, double scale) const override
    {
        PerformanceVisualKey key;
        key.visual = configuration.visualSignature();
        key.needsAttention = needsAttention;
        key.scale = std::max(1, int(std::round(scale)));
        for (PerformanceMetric metric : configuration.metrics()) key.texts.push_back(snapshot->text(metric, true));
        return key;
    }
    PerformanceDashboardView* makeDashboard(const PerformanceSnapshotRef&) override
    {
        lastDashboard = new FakeDashboard;
        return lastDashboard;
    }

private:
    static QString readingsOf(const PerformanceSnapshotRef& snapshot, const PerformanceConfig& configuration)
    {
        QStringList texts;
        for (PerformanceMetric metric : configuration.metrics()) texts << snapshot->text(metric, true);
        return texts.join(QLatin1Char('|'));
    }
};

class FakeUpdater final : public UpdaterLink {
public:
    std::optional<UpdateRelease> release;
    QString skippedVersion;
    Activity current = Activity::none;
    std::vector<bool> checks;
    // Each show of the update window: whether it activated, and where.
    std::vector<std::pair<bool, Point>> windowShows;

    std::optional<UpdateRelease> available() const override { return release; }
    Activity activity() const override { return current; }
    bool isSkipped(const UpdateRelease& r) const override { return !skippedVersion.isEmpty() && r.version == skippedVersion; }
    void check(bool manual) override { checks.push_back(manual); }
    void showUpdateWindow(bool activate, Point at) override { windowShows.emplace_back(activate, at); }
    bool isUpdateWindowVisible() const override { return !windowShows.empty(); }
};
