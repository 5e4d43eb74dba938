// Rendering a capture on a 5K photo: the whole selection with 200 marks (caches cold and warm), the
// redraw of the region one moved mark changes as the canvas repaints it, hit tests of one point
// against every mark, and the mosaic tiles against ImageMagick's convert on the same pixels.
#include "Capture/CaptureImage.h"
#include "Capture/CaptureMark.h"
#include "Capture/CaptureMosaic.h"

#include "BenchWords.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr double screenWidth = 2560;
constexpr double screenHeight = 1440;

// The run's seed: the photo's rows, the marks' places and texts come from it.
unsigned runSeed()
{
    static const unsigned seed = benchWords::seed("TOVRANE_CAPTURE_BENCH_SEED", "capture render");
    return seed;
}

// A line of `words` words, Han and Latin in turn.
QString mixedLine(std::mt19937& random, int words)
{
    QStringList line;
    for (int w = 0; w < words; ++w) line.append(w % 2 ? benchWords::latin(random, 3, 8) : benchWords::han(random, 2, 4));
    return line.join(u' ');
}

// Interface-like content at 2 pixels per point: windows with title bars, rows of text, charts.
QImage screenPhoto()
{
    QImage image(int(screenWidth * 2), int(screenHeight * 2), QImage::Format_ARGB32);
    image.fill(QColor(232, 236, 240));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    p.setFont(font);
    std::mt19937 random(runSeed());
    for (int w = 0; w < 6; ++w) {
        const QRectF frame(40 + 410 * w, 60 + 60 * (w % 3), 400, 1200);
        p.fillRect(frame, QColor(250, 250, 252));
        p.fillRect(QRectF(frame.x(), frame.y(), frame.width(), 28), QColor::fromHsv(60 * w, 40, 210));
        p.setPen(QColor(30, 34, 40));
        for (int row = 0; row < 48; ++row)
            p.drawText(
                QPointF(frame.x() + 10, frame.y() + 50 + 24 * row),
                QStringLiteral("%1 %2 — %3 %4").arg(row).arg(mixedLine(random, 2)).arg(w * 100 + row).arg(random() % 9000));
        for (int bar = 0; bar < 8; ++bar)
            p.fillRect(QRectF(frame.x() + 250 + 16 * bar, frame.y() + 1100 - 20.0 * (bar + 1), 12, 20.0 * (bar + 1)),
                       QColor::fromHsv(45 * bar, 170, 220));
    }
    return image;
}

CaptureMark make(CaptureMark::Kind kind, Point start, Point end)
{
    CaptureMark mark;
    mark.kind = kind;
    mark.start = start;
    mark.end = end;
    return mark;
}

// 200 marks of every kind spread over the screen; `textSuffix` makes the texts new to the cache.
std::vector<CaptureMark> screenMarks(const QString& textSuffix = QString())
{
    using Kind = CaptureMark::Kind;
    std::mt19937 random(runSeed() + 1);
    std::uniform_real_distribution<double> x(100, screenWidth - 400);
    std::uniform_real_distribution<double> y(100, screenHeight - 300);
    const auto colour = [&] { return AnnotationColor::allCases[random() % 6]; };
    const auto width = [&] { return AnnotationStroke::Width::allCases[random() % 4]; };
    std::vector<CaptureMark> marks;
    QStringList lines;
    for (int n = 1; n <= 5; ++n) lines.append(mixedLine(random, n % 3 + 1));
    for (int i = 0; i < 20; ++i) {
        const Point at{x(random), y(random)};
        CaptureMark text = make(Kind::text, at, {at.x + 260, at.y});
        text.text = QStringList(lines.mid(0, 1 + i % 5)).join(u'\n') + textSuffix;
        text.letteringStyle = AnnotationLettering{colour(), AnnotationLettering::Size::allCases[std::size_t(i) % 5]};
        marks.push_back(text);
    }
    for (int i = 0; i < 20; ++i) {
        CaptureMark number = make(Kind::number, {x(random), y(random)}, {});
        number.number = i + 1;
        marks.push_back(number);
    }
    for (int i = 0; i < 10; ++i) {
        const Point at{x(random), y(random)};
        CaptureMark mosaic = make(Kind::mosaic, at, {at.x + 200, at.y + 100});
        mosaic.mosaicStyle = {AnnotationMosaicStyle::Mode::allCases[std::size_t(i) % 2],
                              AnnotationMosaicStyle::Level::allCases[std::size_t(i) % 4]};
        marks.push_back(mosaic);
    }
    for (int i = 0; i < 3; ++i) {
        const Point at{x(random), y(random)};
        marks.push_back(make(Kind::spotlight, at, {at.x + 300, at.y + 200}));
    }
    for (int i = 0; i < 40; ++i) {
        CaptureMark pen = make(i % 4 == 3 ? Kind::highlighter : Kind::pen, {}, {});
        const Point at{x(random), y(random)};
        for (int k = 0; k < 300; ++k) pen.freehandPoints.push_back({at.x + k, at.y + 20 * std::sin(k * 0.05 + i)});
        pen.start = pen.freehandPoints.front();
        pen.end = pen.freehandPoints.back();
        pen.stroke = {colour(), width()};
        marks.push_back(pen);
    }
    for (int i = 0; i < 30; ++i) {
        const Point at{x(random), y(random)};
        CaptureMark polygon = make(i % 2 ? Kind::polygon : Kind::cover, {}, {});
        polygon = polygon.replacingPolygon(
            *CapturePolygon::make({at, {at.x + 120, at.y + 10}, {at.x + 90, at.y + 80}, {at.x + 10, at.y + 60}}));
        polygon.stroke = {colour(), width()};
        marks.push_back(polygon);
    }
    for (int i = 0; i < 45; ++i) {
        const Point at{x(random), y(random)};
        CaptureMark arrow = make(i % 5 == 0 ? Kind::line : Kind::arrow, at, {at.x + 180, at.y + 60});
        arrow.stroke = {colour(), width()};
        if (i % 3 == 1) arrow.lineShape = CaptureLineShape::polyline({{at.x + 60, at.y + 90}, {at.x + 120, at.y}}, false);
        if (i % 3 == 2)
            arrow.lineShape = CaptureLineShape::curve(
                {CaptureBezierSegment{at, {at.x + 40, at.y + 120}, {at.x + 140, at.y - 60}, {at.x + 180, at.y + 60}, 1}}, false);
        arrow.customLineStyle = AnnotationLineStyle{AnnotationLineStyle::Ends::allCases[std::size_t(i) % 4],
                                                    AnnotationLineStyle::Head::allCases[std::size_t(i) % 3]};
        marks.push_back(arrow);
    }
    for (int i = 0; i < 32; ++i) {
        const Point at{x(random), y(random)};
        CaptureMark box = make(i % 2 ? Kind::ellipse : Kind::rectangle, at, {at.x + 150, at.y + 90});
        box.stroke = {colour(), width()};
        marks.push_back(box);
    }
    return marks;
}

const CaptureImage& photo()
{
    static const CaptureImage image{screenPhoto(), {screenWidth, screenHeight}};
    return image;
}

const Rect screen(0, 0, screenWidth, screenHeight);

void BM_RenderScreenWarm(benchmark::State& state)
{
    const std::vector<CaptureMark> marks = screenMarks();
    photo().render(screen, marks, std::nullopt);
    for (auto _ : state) benchmark::DoNotOptimize(photo().render(screen, marks, std::nullopt));
}
BENCHMARK(BM_RenderScreenWarm)->Unit(benchmark::kMillisecond);

void BM_RenderScreenCold(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        // A photo new to the tile cache and texts new to the size cache.
        state.PauseTiming();
        const CaptureImage fresh{photo().image.copy(), photo().size};
        const std::vector<CaptureMark> marks = screenMarks(QStringLiteral(" %1").arg(++round));
        state.ResumeTiming();
        benchmark::DoNotOptimize(fresh.render(screen, marks, std::nullopt));
    }
}
BENCHMARK(BM_RenderScreenCold)->Unit(benchmark::kMillisecond);

// The canvas's redraw after one mark moved by 5 points: the union of its old and new selection
// bounds, in pixels, repainted on the 5K image: the photo, the veil, then only the marks whose
// selection bounds meet the region.
void BM_RedrawMovedMark(benchmark::State& state, CaptureMark::Kind kind)
{
    std::vector<CaptureMark> marks = screenMarks();
    std::size_t index = 0;
    while (marks[index].kind != kind) ++index;
    QImage target(photo().image.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter first(&target);
        first.drawImage(0, 0, photo().image);
    }
    const QTransform toPixels(2, 0, 0, -2, 0, screenHeight * 2);
    // Warm caches.
    photo().render(screen, marks, std::nullopt);
    double dx = 5;
    for (auto _ : state) {
        const CaptureMark old = marks[index];
        marks[index] = old.translated(dx, 0);
        dx = -dx;
        const Rect region = photo().pixelRect(old.selectionBounds().united(marks[index].selectionBounds()));
        const Rect regionPoints(region.minX() / 2, screenHeight - region.maxY() / 2, region.width() / 2, region.height() / 2);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect pixels(int(region.minX()), int(region.minY()), int(region.width()), int(region.height()));
        painter.setClipRect(pixels);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(pixels.topLeft(), photo().image, pixels);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setTransform(toPixels);
        CaptureMosaic::drawSpotlights(marks, screen, painter);
        for (const CaptureMark& mark : marks)
            if (mark.kind != CaptureMark::Kind::spotlight && mark.selectionBounds().intersects(regionPoints))
                mark.draw(painter, &photo());
    }
}
BENCHMARK_CAPTURE(BM_RedrawMovedMark, text, CaptureMark::Kind::text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedrawMovedMark, mosaic, CaptureMark::Kind::mosaic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedrawMovedMark, pen, CaptureMark::Kind::pen)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedrawMovedMark, arrow, CaptureMark::Kind::arrow)->Unit(benchmark::kMillisecond);

void BM_HitAllMarks(benchmark::State& state)
{
    const std::vector<CaptureMark> marks = screenMarks();
    for (const CaptureMark& mark : marks) (void)mark.bounds();
    const Point p{1280, 720};
    for (auto _ : state) {
        int hits = 0;
        for (const CaptureMark& mark : marks) hits += mark.hit(p);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_HitAllMarks)->Unit(benchmark::kMicrosecond);

// Our pixelate (level 10) and blur (level 16) tiles of a 1000 × 500-pixel area stretched back to
// 1000 × 500, against ImageMagick doing the same from the raw RGBA area.
void BM_MosaicAgainstImageMagick(benchmark::State& state, AnnotationMosaicStyle::Mode mode)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const QImage area = photo().image.copy(800, 400, 1000, 500).convertToFormat(QImage::Format_RGBA8888);
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("area.raw"));
    const QString out = dir.filePath(QStringLiteral("out.raw"));
    {
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly)) return state.SkipWithError("cannot write the area");
        file.write(reinterpret_cast<const char*>(area.constBits()), area.sizeInBytes());
    }
    const bool blur = mode == AnnotationMosaicStyle::Mode::blur;
    const AnnotationMosaicStyle style{mode, blur ? AnnotationMosaicStyle::Level::coarse : AnnotationMosaicStyle::Level::medium};
    const double sigma = 16 * 0.24 * 0.75;
    QStringList arguments{QStringLiteral("-size"), QStringLiteral("1000x500"), QStringLiteral("-depth"), QStringLiteral("8"),
                          QStringLiteral("rgba:") + raw};
    if (blur)
        arguments << QStringLiteral("-resize") << QStringLiteral("240x120!") << QStringLiteral("-virtual-pixel")
                  << QStringLiteral("edge") << QStringLiteral("-blur") << QStringLiteral("0x%1").arg(sigma)
                  << QStringLiteral("-resize") << QStringLiteral("1000x500!");
    else
        arguments << QStringLiteral("-scale") << QStringLiteral("10%") << QStringLiteral("-scale") << QStringLiteral("1000x500!");
    arguments << QStringLiteral("rgba:") + out;

    using Clock = std::chrono::steady_clock;
    double ours = 0;
    double theirs = 0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const CaptureImage fresh{area.copy(), {1000, 500}};  // new to the tile cache
        state.ResumeTiming();
        const auto a = Clock::now();
        QImage stretched(1000, 500, QImage::Format_ARGB32_Premultiplied);
        stretched.fill(Qt::transparent);
        {
            QPainter painter(&stretched);
            painter.setTransform(QTransform(1, 0, 0, -1, 0, 500));
            CaptureMark mark = make(CaptureMark::Kind::mosaic, {0, 0}, {1000, 500});
            mark.mosaicStyle = style;
            mark.draw(painter, &fresh);
        }
        benchmark::DoNotOptimize(stretched.constBits());
        const auto b = Clock::now();
        QProcess process;
        process.start(convert, arguments);
        process.waitForFinished(60000);
        const auto c = Clock::now();
        ours += std::chrono::duration<double, std::milli>(b - a).count();
        theirs += std::chrono::duration<double, std::milli>(c - b).count();
        ++rounds;
    }
    state.counters["ours_ms"] = ours / rounds;
    state.counters["imagemagick_ms"] = theirs / rounds;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK_CAPTURE(BM_MosaicAgainstImageMagick, pixelate, AnnotationMosaicStyle::Mode::pixelate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_MosaicAgainstImageMagick, blur, AnnotationMosaicStyle::Mode::blur)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the canvas benchmark shows widgets
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
