// Controls under the pointer on a real X server: a Qt window of ordinary widgets, frozen with the
// screen, analysed by the visual region detection and asked through the accessibility probe
// (tests/CaptureHarness/CaptureRegionsShot). The outlines found are left in
// build/screenshots/capture/regions-x11.png for a reviewer.
#include "AccessibilityBus.h"
#include "XServerSuite.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace {

struct RegionsShot {
    QStringList lines;
    std::vector<QRectF> regions;  // of the test window
    std::vector<QRectF> controls;  // the probe's answer
    std::optional<QRectF> window;  // the test window as a target
    QString probe;  // "probe ok <ms>" or "probe failed <ms>"
};

QRectF rectOf(const QStringList& parts, int from)
{
    return QRectF(parts[from].toDouble(), parts[from + 1].toDouble(), parts[from + 2].toDouble(), parts[from + 3].toDouble());
}

// Every edge within `tolerance`.
bool near(const QRectF& a, const QRectF& b, double tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
           && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

}  // namespace

class CaptureRegionsOnX11 : public XServerSuite {
protected:
    void TearDown() override
    {
        if (s_server) s_server->endClients();
    }

    // Starts the test window and waits until the frames it reports stay the same (the window
    // manager is done with it): kind → frames in global pixels.
    std::multimap<QString, QRectF> startControls(const QStringList& environment)
    {
        const QString file = m_folder.path() + QStringLiteral("/controls.txt");
        s_server->spawn({QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_qt_client"),
                         QStringLiteral("--controls"), file},
                        environment);
        const auto read = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QString last;
        int steady = 0;
        waitUntil(
            [&] {
                const QString now = read();
                steady = !now.isEmpty() && now == last ? steady + 1 : 0;
                last = now;
                return steady >= 3;
            },
            std::chrono::seconds(30));
        std::multimap<QString, QRectF> frames;
        for (const QString& line : last.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 5) frames.emplace(parts[0], rectOf(parts, 1));
        }
        return frames;
    }

    // Runs the regions shot (with a probe at `probeAt` when given) and reads what it printed about
    // the target whose frame holds `window`'s centre.
    RegionsShot shoot(const QRectF& window, std::optional<QPointF> probeAt, const QStringList& environment)
    {
        const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/capture");
        QDir().mkpath(folder);
        QStringList arguments{folder + QStringLiteral("/regions-x11.png")};
        if (probeAt) arguments << QString::number(probeAt->x()) << QString::number(probeAt->y());
        QProcess shot;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), s_server->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), s_server->sessionBus());
        for (const QString& pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        shot.setProcessEnvironment(env);
        shot.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../CaptureHarness/tovrane_capture_regions_shot"),
                   arguments);
        EXPECT_TRUE(shot.waitForFinished(60'000));
        RegionsShot result;
        result.lines = QString::fromUtf8(shot.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        bool inWindow = false;
        for (const QString& line : result.lines) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts[0] == QLatin1String("window") && parts.size() >= 6) {
                const QRectF frame = rectOf(parts, 2);
                inWindow = frame.contains(window.center());
                if (inWindow) result.window = frame;
            } else if (parts[0] == QLatin1String("region") && parts.size() == 5 && inWindow) {
                result.regions.push_back(rectOf(parts, 1));
            } else if (parts[0] == QLatin1String("control") && parts.size() == 5) {
                result.controls.push_back(rectOf(parts, 1));
            } else if (parts[0] == QLatin1String("probe")) {
                result.probe = line;
            }
        }
        return result;
    }

    TempFolder m_folder;
};

TEST_F(CaptureRegionsOnX11, TheVisualDetectionFindsTheButtonsAndTheLineEdit)
{
    const auto frames = startControls({QStringLiteral("QT_QPA_PLATFORM=xcb")});
    ASSERT_EQ(frames.count(QStringLiteral("button")), 3u);
    const QRectF window = frames.find(QStringLiteral("window"))->second;
    const RegionsShot shot = shoot(window, std::nullopt, {});
    ASSERT_TRUE(shot.window) << shot.lines.join(QLatin1Char('\n')).toStdString();
    const QString found = shot.lines.join(QLatin1Char('\n'));
    for (const auto& [kind, frame] : frames) {
        if (kind != QLatin1String("button") && kind != QLatin1String("field")) continue;
        const bool seen = std::any_of(shot.regions.begin(), shot.regions.end(),
                                      [&](const QRectF& r) { return near(r, frame, 4); });
        EXPECT_TRUE(seen) << kind.toStdString() << " " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                          << frame.height() << "\n"
                          << found.toStdString();
    }
    for (const QRectF& r : shot.regions) {
        EXPECT_LE(r.width(), shot.window->width());
        EXPECT_LE(r.height(), shot.window->height());
    }
}

TEST_F(CaptureRegionsOnX11, TheProbeAnswersWithTheButtonThroughTheAccessibilityBus)
{
    AccessibilityBus bus(m_folder.path(), s_server->display());
    if (bus.accessibilityAddress().isEmpty()) GTEST_SKIP() << bus.why().toStdString();
    const auto frames = startControls(bus.clientEnvironment());
    ASSERT_EQ(frames.count(QStringLiteral("button")), 3u);
    const QRectF window = frames.find(QStringLiteral("window"))->second;
    const QRectF button = frames.find(QStringLiteral("button"))->second;
    // The application joins the accessibility bus shortly after its window shows: ask until the
    // probe finds its controls.
    RegionsShot shot;
    waitUntil(
        [&] {
            shot = shoot(window, button.center(), bus.clientEnvironment());
            return !shot.controls.empty();
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(shot.probe.startsWith(QLatin1String("probe ok"))) << shot.lines.join(QLatin1Char('\n')).toStdString();
    const bool hasButton = std::any_of(shot.controls.begin(), shot.controls.end(),
                                       [&](const QRectF& r) { return near(r, button, 1); });
    EXPECT_TRUE(hasButton) << shot.lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CaptureRegionsOnX11, WithoutTheAccessibilityBusTheProbeIsQuickAndEmptyAndTheButtonsAreStillFound)
{
    const auto frames = startControls({QStringLiteral("QT_QPA_PLATFORM=xcb")});
    ASSERT_EQ(frames.count(QStringLiteral("button")), 3u);
    const QRectF window = frames.find(QStringLiteral("window"))->second;
    const QRectF button = frames.find(QStringLiteral("button"))->second;
    const RegionsShot shot = shoot(window, button.center(), {QStringLiteral("XDG_RUNTIME_DIR=") + m_folder.path()});
    const QStringList probe = shot.probe.split(QLatin1Char(' '));
    ASSERT_EQ(probe.size(), 3) << shot.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(probe[1], QStringLiteral("ok"));
    EXPECT_LE(probe[2].toDouble(), 150);
    EXPECT_TRUE(shot.controls.empty());
    EXPECT_TRUE(std::any_of(shot.regions.begin(), shot.regions.end(), [&](const QRectF& r) { return near(r, button, 4); }));
}
