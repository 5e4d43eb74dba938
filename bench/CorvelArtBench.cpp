// The works tab's art: one backdrop frame at 800 × 560 points and device pixel ratio 2, one emblem
// frame during the inking at 22 and 128 points, and the avatar clip's decode with its envelope
// beside Debian's mpg123 decoding the same file to nothing (both use libmpg123); the ratio is
// printed as a counter.
#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "Works/AuthorMarkArt.h"
#include "Works/SceneCanvas.h"
#include "Works/SoundClip.h"
#include "Works/WarmPalette.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString clipPath()
{
    // The bundle beside the build's bench folder.
    const QString bundle = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Tovrane.app"));
    return AppBundle::at(bundle).resourcePath(QStringLiteral("sounds/AuthorAvatar.mp3"));
}

void BackdropFrame(benchmark::State& state)
{
    QImage image(1600, 1120, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double t = 1000;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SceneCanvas::draw(painter, QSizeF(800, 560), t, WarmPalette::day(), 190);
        painter.end();
        t += 1.0 / 58;
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BackdropFrame)->Unit(benchmark::kMillisecond);

void EmblemFrame(benchmark::State& state)
{
    const double size = double(state.range(0));
    QImage image(int(size * 2), int(size * 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    AuthorMarkArt::pins();  // the tables are built once, before the first frame
    AuthorMarkArt::bend();
    double t = 0.55;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-2 * size / 48, -2 * size / 48);
        AuthorMarkArt::draw(painter, size / 48, t, AuthorMarkArt::warmStartInk);
        painter.end();
        t = t >= 1.05 ? 0.55 : t + 0.01;
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(EmblemFrame)->Arg(22)->Arg(128)->Unit(benchmark::kMicrosecond);

void ClipDecodeVsMpg123(benchmark::State& state)
{
    const QString path = clipPath();
    const QString mpg123 = QStandardPaths::findExecutable(QStringLiteral("mpg123"));
    if (path.isEmpty() || mpg123.isEmpty()) {
        state.SkipWithError("the bundle's clip or mpg123 is missing");
        return;
    }
    double ours = 0, theirs = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto decoded = SoundClip::decode(QUrl::fromLocalFile(path));
        ours += double(timer.nsecsElapsed());
        if (!decoded) {
            state.SkipWithError("the clip did not decode");
            return;
        }
        state.PauseTiming();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        timer.restart();
        process.start(mpg123, {QStringLiteral("-q"), QStringLiteral("-s"), path});
        process.waitForFinished(60000);
        theirs += double(timer.nsecsElapsed());
        ++runs;
        state.ResumeTiming();
    }
    state.counters["ours_ms"] = ours / runs / 1e6;
    state.counters["mpg123_ms"] = theirs / runs / 1e6;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(ClipDecodeVsMpg123)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    SimHost::Scope host;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
